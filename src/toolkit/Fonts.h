// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

namespace orvik::fonts {

// The skin's fonts. Each is built once and the same QFont is handed to every control
// that shows it, so the font engine behind it is looked up once. Call from the GUI thread.

// The skin names Windows families (Tahoma, MS Sans Serif, Arial). Where the desktop lacks
// one, this gives its name to the first installed of Liberation Sans and DejaVu Sans, so
// a font of that family is found at once instead of through fontconfig's fallbacks, and
// still says the family the skin gives it. Run once the application object exists (its
// constructor does); the font database is read here, as it would be for the first text.
void nameStandIns();

// `family` at `pixels` pixels, anti-aliased and fully hinted as the main window draws it.
QFont pixelFont(const QString &family, int pixels, bool bold = false);
// MS Sans Serif at 8 points: the font of the dialogs and the playlist window.
QFont dialogFont();

} // namespace orvik::fonts

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orvik {

class SpeedButton;

// The player's pictures, from the SVG sources compiled in under :/skin (assets/skin). A
// source's own width and height are the picture's size in device-independent pixels, the
// size the window layout is made for; it is drawn at the device pixel ratio asked for, so
// on a high-density screen the same layout gets sharp pictures. For ratios 1 and 2 the
// build has rendered them already (:/skin-images), so the start parses no SVG; any other
// ratio or size is drawn from the source, each source parsed once. Call from the GUI thread.
namespace skin {

// The picture assets/skin/NAME.svg; a null pixmap when there is no such picture.
QPixmap picture(const QString &name, qreal devicePixelRatio);
// The same picture stretched to `size` as a drawing, not as pixels: its lines stay one
// device pixel wide at any size (the sliders' ruler, drawn for each slider).
QPixmap picture(const QString &name, QSize size, qreal devicePixelRatio);

// A glyph for a button that keys out the colour of its bottom-left pixel (the magenta
// background of the playlist window's glyphs). Anti-aliasing would blend the drawing's
// edges into that colour and keying would then leave a pink fringe, so here every pixel
// is either exactly the background colour or a solid colour of the drawing: the group
// "glyph" of the source, made solid where it covers at least half a pixel.
QPixmap keyedGlyph(const QString &name, qreal devicePixelRatio);

// The program's icon (assets/skin/icon.svg), drawn for each usual size from 16 to 256.
QIcon icon();

// Gives the playlist window's five tool buttons their glyphs, drawn for the buttons'
// own device pixel ratio.
void setPlaylistGlyphs(SpeedButton *add, SpeedButton *remove, SpeedButton *clear, SpeedButton *load, SpeedButton *save);

} // namespace skin
} // namespace orvik

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

namespace orvik::test {

// What the X server says of a window, asked with its own clients (xprop, xwininfo), as a
// window manager or the user's tools see it.

// What xprop prints for a property of a window (or of the root window for 0).
QString xprop(WId window, const QString &property);
// The window's own place and size on the screen.
QRect placeOnServer(WId window);
// Its outer rectangle: its own place with the frame its window manager declares around it
// (_NET_FRAME_EXTENTS), if any.
QRect outerOnServer(WId window);
// Declares a frame around the window, as a window manager does in _NET_FRAME_EXTENTS.
void declareFrame(WId window, QMargins frame);

} // namespace orvik::test

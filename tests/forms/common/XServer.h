// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvik {
class PlayerWindows;
}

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
// The buttons in the title bar of the frame the window manager drew around the window, left
// to right, on the screen: the frame's mapped square windows in the strip above the window
// (openbox gives each button, and the window's icon, a window of its own).
QList<QRect> titleButtonsOnServer(WId window);
// The columns of the screen's picture of strip where something is drawn over the strip's
// background (read in each row at the strip's left end), as offsets from its left.
QList<int> inkedColumns(const QRect &strip);
// Declares a frame around the window, as a window manager does in _NET_FRAME_EXTENTS.
void declareFrame(WId window, QMargins frame);
// Where the modal box that raise() opens stands on the screen with its frame, once the
// window manager (if any) has framed it; the box is then answered.
QRect boxOnServer(const std::function<void()> &raise);
// Opens one of the player's boxes after moving the player to movedTo (unless null) and making
// the playlist window the active one (if asked), and reads where it stands: empty when it
// stands centred over the player, else what was seen. patience: how long (ms) the window
// system may take to place and activate windows.
QString boxPlacementFault(const orvik::PlayerWindows &windows, QPoint movedTo, bool playlistActive, int patience);
// The rows boxPlacementFault is asked for in a QTest data function: the columns "movedTo"
// (where the player is moved first, if anywhere) and "playlistActive".
void addBoxPlacementRows();

} // namespace orvik::test

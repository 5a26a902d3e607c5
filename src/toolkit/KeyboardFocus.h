// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QKeyEvent;
class QPainter;
class QWidget;

namespace orvik {

// The skin's controls take the keyboard focus from Tab and Shift+Tab only, never from a
// click, so a mouse user's keys (Space, Enter) keep the meaning the command menu gives
// them. Main thread only.

// Whether the widget has the focus and a key moved it there: only then does it show its
// focus mark and take Space and Enter for itself.
bool hasKeyboardFocus(const QWidget *widget);

// Space, Enter or the keypad's Enter without modifiers: the keys that press a control.
bool isPressKey(const QKeyEvent *event);

// The skin's focus mark: a one-pixel yellow frame just inside the widget, in whole pixels,
// drawn while hasKeyboardFocus() holds.
void drawFocusMark(QPainter &painter, const QWidget *widget);

} // namespace orvik

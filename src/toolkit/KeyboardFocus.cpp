// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyboardFocus.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace orvik {

bool hasKeyboardFocus(const QWidget *widget)
{
    // Qt marks a window whose focus a key moved (Tab, Shift+Tab) as its styles draw focus
    // frames by; a click that moves the focus clears it.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool isPressKey(const QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void drawFocusMark(QPainter &painter, const QWidget *widget)
{
    if (!hasKeyboardFocus(widget))
        return;
    // The yellow of the skin's symbols, which stands out on its blues and on the grey
    // of a plain window.
    const QColor yellow(255, 210, 0);
    const int w = widget->width();
    const int h = widget->height();
    painter.fillRect(0, 0, w, 1, yellow);
    painter.fillRect(0, h - 1, w, 1, yellow);
    painter.fillRect(0, 1, 1, h - 2, yellow);
    painter.fillRect(w - 1, 1, 1, h - 2, yellow);
}

} // namespace orvik

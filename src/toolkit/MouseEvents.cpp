// SPDX-License-Identifier: GPL-3.0-or-later
#include "MouseEvents.h"

#include "KeyboardFocus.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QWidget>

namespace orvik {

// Turns a widget's mouse and key events into signals, through an event filter that is a child of
// the widget and goes with it. of() finds that child by its object name before making one, so
// callers share it. Mouse events are reported and still reach the widget, while a key that presses
// it is consumed; leftPressed links a press to the release that may complete a click.
MouseEvents::MouseEvents(QWidget *watched) : QObject(watched), widget(watched)
{
    setObjectName(QStringLiteral("orvik_mouse_events"));
    widget->installEventFilter(this);
}

MouseEvents *MouseEvents::existing(const QWidget *widget)
{
    // Direct children only, or a nested widget's filter could be taken for this one's.
    return widget->findChild<MouseEvents *>(QStringLiteral("orvik_mouse_events"), Qt::FindDirectChildrenOnly);
}

MouseEvents *MouseEvents::of(QWidget *widget)
{
    if (MouseEvents *events = existing(widget))
        return events;
    return new MouseEvents(widget);
}

bool MouseEvents::takesClicks() const { return isSignalConnected(QMetaMethod::fromSignal(&MouseEvents::clicked)); }

bool MouseEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *e = static_cast<QKeyEvent *>(event);
        // With nothing connected to clicked(), the key keeps its other uses.
        if (!isPressKey(e) || !hasKeyboardFocus(widget) || !takesClicks())
            break;
        // Accepting the ShortcutOverride makes Qt send the key on as a KeyPress instead of trying
        // shortcuts; only that KeyPress clicks. Auto-repeats are swallowed, so a held key clicks
        // once.
        e->accept();
        if (event->type() == QEvent::KeyPress && !e->isAutoRepeat())
            emit clicked();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            leftPressed = true;
        emit mouseDown(e->button(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A double click is also a press, as far as a drag is concerned.
        emit mouseDown(e->button(), e->position().toPoint());
        if (e->button() == Qt::LeftButton) {
            leftPressed = false; // no click follows the second release
            emit doubleClicked();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        emit mouseMove(e->buttons(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Worked out before leftPressed is cleared. On a widget 20 wide, a release at x = 19 can
        // click, at x = 20 not.
        const bool click = e->button() == Qt::LeftButton && leftPressed && widget->rect().contains(e->position().toPoint());
        if (e->button() == Qt::LeftButton)
            leftPressed = false;
        emit mouseUp(e->button(), e->position().toPoint());
        if (click)
            emit clicked();
        break;
    }
    default:
        break;
    }
    return false;
}

void passMouseToParent(QWidget *widget, bool pass) { widget->setAttribute(Qt::WA_TransparentForMouseEvents, pass); }

} // namespace orvik

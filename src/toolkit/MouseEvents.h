// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace orvik {

// The mouse events of one widget as signals, in the widget's own coordinates, so a
// window can give any control the handlers it needs (the drag surfaces of the main
// window, a label's click). A widget that is disabled receives no mouse input: it falls
// through to the widget below, as it does for pictures and edges of the skin.
// A widget that takes clicks and the keyboard focus (KeyboardFocus.h) is clicked by
// Space and Enter as well, which then are not the window's shortcuts.
class MouseEvents : public QObject {
    Q_OBJECT
public:
    explicit MouseEvents(QWidget *widget);

    static MouseEvents *of(QWidget *widget); // the one of a widget, made on first use
    // The one of a widget if it has one, without making it.
    static MouseEvents *existing(const QWidget *widget);

    // Whether a handler takes the widget's clicks: the widget acts as a button.
    bool takesClicks() const;
    // A click as the user's, for assistive technology's Press action.
    void click() { emit clicked(); }

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, QPoint pos);
    void mouseUp(Qt::MouseButton button, QPoint pos);
    void clicked();       // left press and release on the widget
    void doubleClicked(); // after the press of a left double click

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *widget;
    bool leftPressed = false;
};

// Makes a widget disabled for mouse input the way the skin's pictures are: it takes no
// presses, and its parent gets them instead.
void passMouseToParent(QWidget *widget, bool pass);

} // namespace orvik

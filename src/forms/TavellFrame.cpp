// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame: it has no caption bar, so it moves when its title strip or
// its bare body is dragged, toggles maximised on a double click on the strip, opens its
// command menu, minimises and closes from its own buttons, and fades in at start.
#include "Tavell.h"

#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/KeyboardFocus.h"
#include "toolkit/Log.h"
#include "toolkit/MouseEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

void TForm1::connectFrame()
{
    const QList<QWidget *> stripSurfaces{ImgBordureHG3, ImgBordureHG4, ImgbordureH, Label3};
    QList<QWidget *> dragSurfaces = stripSurfaces;
    dragSurfaces << JvNavPanelHeader1;
    for (QWidget *surface : dragSurfaces) {
        auto *events = orvik::MouseEvents::of(surface);
        connect(events, &orvik::MouseEvents::mouseDown, this, [this](Qt::MouseButton button, QPoint pos) {
            orvik::ErrorHandler::run([&] { ImgbordureHMouseDown(button, pos); });
        });
        connect(events, &orvik::MouseEvents::mouseMove, this,
                [this](Qt::MouseButtons, QPoint pos) { orvik::ErrorHandler::run([&] { ImgbordureHMouseMove(pos); }); });
        connect(events, &orvik::MouseEvents::mouseUp, this, [this](Qt::MouseButton button, QPoint pos) {
            orvik::ErrorHandler::run([&] { ImgbordureHMouseUp(button, pos); });
        });
    }
    for (QWidget *surface : stripSurfaces)
        connect(orvik::MouseEvents::of(surface), &orvik::MouseEvents::doubleClicked, this,
                orvik::guarded(this, &TForm1::ImgbordureHDblClick));
    connect(orvik::MouseEvents::of(ImgBordureHG2), &orvik::MouseEvents::clicked, this,
            orvik::guarded(this, &TForm1::ImgBordureHG2Click));
    connect(orvik::MouseEvents::of(ImgBordureHD1), &orvik::MouseEvents::clicked, this,
            orvik::guarded(this, &TForm1::ImgBordureHD1Click));
    connect(orvik::MouseEvents::of(ImgBordureHD3), &orvik::MouseEvents::clicked, this,
            orvik::guarded(this, &TForm1::ImgBordureHD3Click));
    // Closed, the menu hands the focus back without telling assistive technology, and a
    // screen reader would stay on its last item: the control that has the focus is named
    // again, once the menu is gone (a command it ran may have opened a dialog by then).
    connect(PopupMenu1, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            QWidget *focused = QApplication::focusWidget();
            if (focused && focused->window() == this && isActiveWindow()) {
                QAccessibleEvent event(focused, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        });
    });
}

void TForm1::ImgbordureHMouseDown(Qt::MouseButton button, QPoint pos)
{
    // A Wayland compositor places windows itself: there the press hands the move to it.
    // It refuses one that no pointer press of its own started.
    if (button == Qt::LeftButton && QGuiApplication::platformName() == QLatin1String("wayland") && windowHandle()) {
        const bool taken = windowHandle()->startSystemMove();
        qCDebug(orvik::lcPlayer) << "the window move goes to the compositor:" << (taken ? "taken" : "refused");
        if (taken)
            return;
    }
    DragActive = true;
    DragStartX = pos.x();
    DragStartY = pos.y();
}

void TForm1::ImgbordureHMouseMove(QPoint pos)
{
    if (!DragActive)
        return;
    move(x() + pos.x() - DragStartX, y());
    move(x(), y() + pos.y() - DragStartY);
}

void TForm1::ImgbordureHMouseUp(Qt::MouseButton, QPoint) { DragActive = false; }

void TForm1::ImgbordureHDblClick()
{
    // The strip's maximise picture shows what the next double click does.
    if (!(windowState() & Qt::WindowMaximized)) {
        showMaximized();
        ImgBordureHD2->setPicture(ImgbordureHD22->picture());
        ImgBordureHD2->setAccessibleName(QStringLiteral("Восстановить"));
    } else {
        showNormal();
        ImgBordureHD2->setPicture(ImgBordureHD21->picture());
        ImgBordureHD2->setAccessibleName(QStringLiteral("Развернуть"));
    }
}

void TForm1::ImgBordureHG2Click()
{
    // 10 right of and 15 below the window's corner, over the button, mapped as Qt places the
    // window: a Wayland compositor places it where it likes (not where the player asked when
    // centring it) and the menu is placed relative to it.
    PopupMenu1->popup(mapToGlobal(QPoint(10, 15)));
    // Opened from the keyboard, the menu starts on its first item, which a screen reader
    // reads out; a click leaves it unlit, as it was.
    if (orvik::hasKeyboardFocus(ImgBordureHG2))
        PopupMenu1->setActiveAction(N1);
}

void TForm1::MenuKeyPress()
{
    PopupMenu1->popup(mapToGlobal(QPoint(10, 15)));
    PopupMenu1->setActiveAction(N1);
}

void TForm1::ImgBordureHD1Click() { orvik::Application::minimize(); }

void TForm1::ImgBordureHD3Click() { close(); }

void TForm1::TimerAlphaBlendTimer()
{
    if (AlphaBlendValue < 240) {
        AlphaBlendValue += 15;
        setWindowOpacity(AlphaBlendValue / 255.0);
        // The X11 platform only queues the new opacity; a repaint sends it to the server
        // with the window's next frame. Nothing else may wake the window until the user
        // moves the pointer over it.
        update();
    } else {
        TimerAlphaBlend->setEnabled(false);
    }
}

bool TForm1::focusNextPrevChild(bool next)
{
    // While the window itself holds the focus, Tab starts at the first control and
    // Shift+Tab at the last; from there the tab order goes round.
    if (QApplication::focusWidget() == this && !focusOrder.isEmpty()) {
        if (next)
            focusOrder.first()->setFocus(Qt::TabFocusReason);
        else
            focusOrder.last()->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDocked();
}

void TForm1::showEvent(QShowEvent *event)
{
    // Centred on the screen the first time it is shown.
    if (!placed) {
        placed = true;
        if (QScreen *screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
        }
        frame->setKeepsPlace(true);
        frame->watch();
        // The skin is drawn for one pixel density: moved to a screen of another, the
        // window draws it again, or its pictures would be scaled and blurred.
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this, [this] {
                if (ImgbordureHG1->picture().devicePixelRatio() != devicePixelRatioF())
                    loadSkin();
            });
    }
    QWidget::showEvent(event);
}

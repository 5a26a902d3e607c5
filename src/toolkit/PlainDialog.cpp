// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainDialog.h"

#include "WindowFrame.h"

#include <QPushButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

namespace orvik {

// Showing the dialog builds its controls if that is still to be done, then centres the frame on
// the primary screen as it opens. ensureControls() can also be called ahead of the show, and a
// flag shared by both ways keeps the building to one run. Enter and Esc are taken here and do not
// reach QDialog, which would press a default button or reject.
PlainDialog::PlainDialog()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint)
{
}

void PlainDialog::ensureControls()
{
    if (built)
        return;
    // Set before the call, so a createControls() that leads back here does not build twice.
    built = true;
    createControls();
}

void PlainDialog::setVisible(bool visible)
{
    if (visible)
        ensureControls();
    QDialog::setVisible(visible);
}

void PlainDialog::showEvent(QShowEvent *event)
{
    // Qt declares a fixed-size dialog resizable to the window manager.
    if (!event->spontaneous())
        declareCloseOnly(this);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A spontaneous show comes from the window system, and then the dialog stays where the user
    // moved it.
    if (!event->spontaneous() && screen) {
        const QRect desktop = screen->availableGeometry();
        const QSize frame = frameGeometry().size();
        move(desktop.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    QDialog::showEvent(event);
}

void PlainDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace orvik

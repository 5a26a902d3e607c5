// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBoxes.h"

#include "Application.h"
#include "WindowFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace orvik {

namespace {

// The window a box is centred over: the player's main window while it is on the screen,
// whatever window is active (a tick raises a box while the playlist window, or another
// program, may be); else the active window.
QWidget *boxParent()
{
    QWidget *player = Application::mainWindow();
    if (player && player->isVisible() && !player->isMinimized())
        return player;
    return QApplication::activeWindow();
}

// A message box centred over its parent once it has its size: QMessageBox takes that only
// as it shows, after Qt has placed it by the size it had before (up to 50 pixels off).
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // A box is a fixed-size dialog too: a title and a close box, as on Windows.
        if (!event->spontaneous())
            declareCloseOnly(this);
        QMessageBox::showEvent(event);
        const QWidget *over = parentWidget();
        if (event->spontaneous() || !over)
            return;
        QPoint corner = outerRect(over).center() - QPoint(width() / 2, height() / 2);
        if (const QScreen *on = over->screen()) {
            const QRect area = on->availableGeometry();
            corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() - width())));
            corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
        move(corner);
    }
};

void showBox(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    CentredBox box(icon, caption, text, QMessageBox::NoButton, boxParent());
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void QtMessageBoxes::defaultError(const QString &text) { showBox(QMessageBox::Critical, Application::title(), text); }

void QtMessageBoxes::message(const QString &text) { showBox(QMessageBox::NoIcon, Application::title(), text); }

void QtMessageBoxes::errorBox(const QString &text) { showBox(QMessageBox::Critical, QStringLiteral("Error"), text); }

} // namespace orvik

// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBoxes.h"

#include "Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace orvik {

namespace {
void showBox(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // The parent is the active window, or null when the program has none, and then the box stands
    // alone.
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Adding the button by hand fixes its label as OK, where a standard button could take a
    // translated text; Enter and Esc both end the box through it.
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
} // namespace

void QtMessageBoxes::defaultError(const QString &text)
{
    showBox(QMessageBox::Critical, Application::title(), text);
}

void QtMessageBoxes::message(const QString &text)
{
    showBox(QMessageBox::NoIcon, Application::title(), text);
}

void QtMessageBoxes::errorBox(const QString &text)
{
    showBox(QMessageBox::Critical, QStringLiteral("Error"), text);
}

} // namespace orvik

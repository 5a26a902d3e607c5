// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the player's start-up and memory: a Qt 6 Widgets program that shows one
// empty top-level window of the main window's size and does nothing else. With --label
// the window holds one text label, so the start pays for the font set-up as well.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(416, 135);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("Orvik Media Player"), &window))->move(10, 10);
    window.show();
    return app.exec();
}

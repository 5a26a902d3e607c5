// The floor for the player's start-up and memory: a Qt 6 Widgets program that shows one
// empty top-level window of the main window's size and does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(416, 135);
    window.show();
    return app.exec();
}

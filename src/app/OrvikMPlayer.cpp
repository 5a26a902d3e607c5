// The program's entry: the application object, the media device, the four windows, the
// event loop.
#include "forms/Forms.h"
#include "forms/Tavell.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/media/AudioDevice.h"

int main(int argc, char **argv)
{
    orvik::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(QStringLiteral(":/skin/icon.svg")));

    auto device = orvik::createAudioDevice();
    orvik::QtMessageBoxes boxes;
    orvik::QtDialogs dialogs;
    createForms({*device, *device, boxes, dialogs});
    // Closing the main window ends the program and its sound.
    QObject::connect(Form1, &TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Form1->show();
    const int result = app.exec();
    destroyForms();
    return result;
}

// The program's entry: the application object, the media device, the four windows, the
// desktop's ways in, the event loop.
#include "desktop/Desktop.h"
#include "desktop/FileDrop.h"
#include "forms/Forms.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/media/AudioDevice.h"

#include <QFileInfo>
#include <QUrl>

namespace {
// Files the desktop hands over ("Open with"): added to the playlist as a drop adds them,
// and the first of them started as the list's play command starts an entry.
void playGivenFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    orvik::ErrorHandler::run([&] {
        const QStringList entries = orvik::desktop::droppedEntries(urls);
        if (entries.isEmpty())
            return;
        auto *list = PlaylistF->ListBox1;
        const int first = list->count();
        list->addMany(entries);
        list->setItemIndex(first);
        PlaylistF->ListBox1DblClick();
    });
}
} // namespace

int main(int argc, char **argv)
{
    orvik::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    auto device = orvik::createAudioDevice();
    orvik::QtMessageBoxes boxes;
    orvik::QtDialogs dialogs;
    createForms({*device, *device, boxes, dialogs});
    // The skin drew the program's icon for the main window; the others show the same.
    app.setWindowIcon(Form1->windowIcon());
    orvik::desktop::install(Form1, PlaylistF);
    // Closing the main window ends the program and its sound.
    QObject::connect(Form1, &TForm1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Form1->show();
    playGivenFiles(app.arguments().mid(1));
    const int result = app.exec();
    destroyForms();
    return result;
}

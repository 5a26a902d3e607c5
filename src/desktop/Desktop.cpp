#include "Desktop.h"

#include "FileDrop.h"
#include "Mpris.h"
#include "formats/Product.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"

#include "toolkit/ErrorHandler.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>

namespace orvik::desktop {

void install(TForm1 *main, TPlaylistF *playlist)
{
    // The desktop matches the windows with the desktop entry, and so with its icon, by
    // this name (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kApplicationId));
    auto *drop = new FileDrop(playlist->ListBox1, main);
    drop->watch(main);
    drop->watch(playlist);
    Mpris::publish(main, playlist, QDBusConnection::sessionBus());
}

void playFiles(TPlaylistF *playlist, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    ErrorHandler::run([&] {
        const QStringList entries = droppedEntries(urls);
        if (entries.isEmpty())
            return;
        PlaylistBox *list = playlist->ListBox1;
        const int first = list->count();
        list->addMany(entries);
        list->setItemIndex(first);
        playlist->ListBox1DblClick();
    });
}

} // namespace orvik::desktop

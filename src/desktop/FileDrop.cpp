// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDrop.h"

#include "DesktopLog.h"

#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/FileSearch.h"
#include "toolkit/FileTypes.h"
#include "toolkit/ListReading.h"
#include "toolkit/PlaylistFiles.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <algorithm>
#include <sys/stat.h>

namespace orvik::desktop {

namespace {

// Turns dropped urls and handed-over paths into playlist entries, and answers drags over the
// watched windows. A url must first become a path of this machine; paths are then sorted by kind
// and expanded in order. The drop itself just queues its urls. Later, from the event loop, they
// wait their turn in the player's ListReading, are expanded there or on its worker thread, and
// reach the player as one list.
enum class Dropped { Nothing, Media, Folder, Playlist };

// The folder test comes first, so a folder named Live.mp3 is a Folder and not Media. A failed stat
// is no error: the name alone decides then, and a missing file with a media name still counts as
// Media.
Dropped kindOf(const QString &path)
{
    struct stat info {};
    if (::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return Dropped::Folder;
    if (isMediaFileName(path))
        return Dropped::Media;
    if (isPlaylistFileName(path))
        return Dropped::Playlist;
    return Dropped::Nothing;
}

QStringList folderEntries(const QString &folder)
{
    const QDir dir(folder);
    QStringList entries;
    for (const QString &name : findFilesWithSuffix(folder, QStringLiteral(".mp3")))
        entries << dir.filePath(name);
    return entries;
}

} // namespace

QString localPathOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // "file://otherhost/..." names a file on another machine.
    QUrl here = url;
    // With localhost cleared, such a url passes the check below like one with no host at all.
    if (here.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        here.setHost(QString());
    if (!here.host().isEmpty())
        return {};
    // The bytes of the name as percent-encoded, so that a name that is not UTF-8 keeps them.
    const QByteArray bytes = QByteArray::fromPercentEncoding(here.path(QUrl::FullyEncoded).toLatin1());
    // A NUL names no file (the open would use the name cut short there) and would cut a
    // saved playlist short: such a url is refused before it reaches the list.
    if (bytes.contains('\0'))
        return {};
    return decodeFileName(bytes);
}

// A path may give no entry, one or many: a media file, a folder with two mp3 files and a text file
// together give three. An exception from a playlist discards the entries gathered so far.
QStringList entriesOf(const QStringList &paths)
{
    QStringList entries;
    for (const QString &path : paths) {
        switch (kindOf(path)) {
        case Dropped::Media:
            entries << path;
            break;
        case Dropped::Folder:
            entries << folderEntries(path);
            break;
        case Dropped::Playlist:
            entries << loadPlaylistFile(path);
            break;
        case Dropped::Nothing:
            qCDebug(lcDesktop) << "neither media nor folder nor playlist, left out:" << path;
            break;
        }
    }
    return entries;
}

void readEntriesOf(ListReading &lists, QObject *context, const QStringList &paths, std::function<void(const QStringList &)> then)
{
    // One playlist to read aside sends the whole set to the worker, so a single entriesOf call
    // still makes the list and the order of the paths holds.
    const bool aside = std::any_of(paths.begin(), paths.end(),
                                   [](const QString &path) { return kindOf(path) == Dropped::Playlist && isReadAside(path); });
    if (!aside) {
        then(entriesOf(paths));
        return;
    }
    lists.read<QStringList>(
        context, [paths] { return entriesOf(paths); }, std::move(then));
}

namespace {

QStringList localPathsOf(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = localPathOf(url);
        if (path.isEmpty())
            qCDebug(lcDesktop) << "not a file of this machine, left out:" << url;
        else
            paths << path;
    }
    return paths;
}

} // namespace

QStringList droppedEntries(const QList<QUrl> &urls) { return entriesOf(localPathsOf(urls)); }

// One usable url is enough; the others are left out at the drop. This runs on drag moves too, and
// any_of stops at the first hit, which saves stat calls.
bool carriesPlaylistEntries(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) {
        const QString path = localPathOf(url);
        return !path.isEmpty() && kindOf(path) != Dropped::Nothing;
    });
}

FileDrop::FileDrop(PlayerControl *control) : QObject(control), player(control) {}

void FileDrop::watch(QWidget *window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if ((drag->possibleActions() & Qt::CopyAction) && carriesPlaylistEntries(drag->mimeData())) {
            // The source may propose a move; accept(), unlike acceptProposedAction(), keeps the
            // copy set here.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        // The mime data is gone once the handler returns, so the queued call below holds its own
        // copy of the urls.
        auto *drop = static_cast<QDropEvent *>(event);
        if (!(drop->possibleActions() & Qt::CopyAction) || !carriesPlaylistEntries(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The files are read once the drop is over: the box of a playlist that cannot be
        // read must not keep the dragging program waiting for the drop to end.
        QMetaObject::invokeMethod(
            this, [this, urls = drop->mimeData()->urls()] { add(urls); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDrop::add(const QList<QUrl> &urls)
{
    if (!player)
        return;
    // The player is checked again at each stage, as the event loop may run while this waits its
    // turn or a list is read aside.
    player->lists().inTurn(this, [this, urls] {
        if (player)
            readEntriesOf(player->lists(), this, localPathsOf(urls), [this](const QStringList &entries) {
                if (player)
                    player->addEntries(entries);
            });
    });
}

} // namespace orvik::desktop

#include "FileDrop.h"

#include "DesktopLog.h"

#include "formats/PlaylistFile.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/FileSearch.h"
#include "toolkit/PlaylistBox.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>
#include <algorithm>

namespace orvik::desktop {

namespace {

// The types the Open and Add commands offer.
const QStringList kMediaSuffixes = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("mid")};
// The types the Load command reads, with the UTF-8 spelling of M3U.
const QStringList kPlaylistSuffixes = {QStringLiteral("orv"), QStringLiteral("m3u"), QStringLiteral("m3u8"),
                                       QStringLiteral("pls")};

enum class Dropped { Nothing, Media, Folder, Playlist };

Dropped kindOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Dropped::Folder;
    if (isMediaFileName(path))
        return Dropped::Media;
    if (kPlaylistSuffixes.contains(info.suffix().toLower()))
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

QStringList playlistEntries(const QString &path)
{
    QStringList entries;
    for (const std::string &entry : formats::loadPlaylist(QFile::encodeName(path).toStdString()))
        entries << QFile::decodeName(QByteArray::fromStdString(entry));
    return entries;
}

} // namespace

QString localPathOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // "file://otherhost/..." names a file on another machine.
    QUrl here = url;
    if (here.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        here.setHost(QString());
    if (!here.host().isEmpty())
        return {};
    return here.toLocalFile();
}

bool isMediaFileName(const QString &name) { return kMediaSuffixes.contains(QFileInfo(name).suffix().toLower()); }

QStringList droppedEntries(const QList<QUrl> &urls)
{
    QStringList entries;
    for (const QUrl &url : urls) {
        const QString path = localPathOf(url);
        if (path.isEmpty()) {
            qCDebug(lcDesktop) << "dropped, not a file of this machine:" << url;
            continue;
        }
        switch (kindOf(path)) {
        case Dropped::Media:
            entries << path;
            break;
        case Dropped::Folder:
            entries << folderEntries(path);
            break;
        case Dropped::Playlist:
            entries << playlistEntries(path);
            break;
        case Dropped::Nothing:
            qCDebug(lcDesktop) << "dropped, neither media nor folder nor playlist:" << path;
            break;
        }
    }
    return entries;
}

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

FileDrop::FileDrop(PlaylistBox *box, QObject *parent) : QObject(parent), playlist(box) {}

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
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if ((drag->possibleActions() & Qt::CopyAction) && carriesPlaylistEntries(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!(drop->possibleActions() & Qt::CopyAction) || !carriesPlaylistEntries(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The files are read once the drop is over: the box of a playlist that cannot be
        // read must not keep the dragging program waiting for the drop to end.
        QMetaObject::invokeMethod(this, [this, urls = drop->mimeData()->urls()] { add(urls); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDrop::add(const QList<QUrl> &urls)
{
    ErrorHandler::run([&] {
        const QStringList entries = droppedEntries(urls);
        if (playlist)
            playlist->addMany(entries);
    });
}

} // namespace orvik::desktop

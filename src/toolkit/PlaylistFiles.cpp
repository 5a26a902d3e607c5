// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistFiles.h"

#include "device/FileName.h"
#include "ListReading.h"
#include "Log.h"
#include "formats/PlaylistFile.h"

#include <sys/stat.h>

namespace orvik {

// Loading decodes the parsed entries into a list in file order, and saving encodes paths the other
// way before the format code writes them. readPlaylistFile() chooses by isReadAside() between
// loading in the calling thread and handing the same loadPlaylistFile() to the worker, so both
// ways give the same entries.
QStringList loadPlaylistFile(const QString &path)
{
    const formats::PlaylistEntries entries = formats::loadPlaylist(encodeFileName(path).toStdString());
    QStringList list;
    list.reserve(qsizetype(entries.size()));
    for (const std::string_view entry : entries)
        list << decodeFileName(QByteArrayView(entry.data(), qsizetype(entry.size())));
    qCDebug(lcPlaylist) << "loaded" << list.size() << "entries from" << path;
    return list;
}

bool isReadAside(const QString &path)
{
    // What is no regular file, or cannot be looked at, is refused by the read itself.
    struct stat info {};
    // Exactly 1048576 bytes is still read on the spot; one byte more goes aside. stat() follows
    // links, so the size is that of the link's target.
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > kReadOnTheSpot;
}

void readPlaylistFile(ListReading &lists, QObject *context, const QString &path, std::function<void(const QStringList &)> then)
{
    if (!isReadAside(path)) {
        then(loadPlaylistFile(path));
        return;
    }
    qCDebug(lcPlaylist) << "reading aside:" << path;
    // The path is captured by value, as the caller's string may be gone when the worker reads.
    lists.read<QStringList>(
        context, [path] { return loadPlaylistFile(path); }, std::move(then));
}

QList<qsizetype> savePlaylistFile(const QString &path, const QStringList &paths)
{
    formats::PlaylistEntries entries;
    entries.reserve(std::size_t(paths.size()), std::size_t(paths.size()) * 64);
    for (const QString &entry : paths) {
        const QByteArray bytes = encodeFileName(entry);
        entries.push_back(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    QList<qsizetype> leftOut;
    // One entry was pushed for each path, in order, so a position in entries is the same position
    // in paths.
    for (const std::size_t at : formats::savePlaylist(encodeFileName(path).toStdString(), entries))
        leftOut << qsizetype(at);
    qCDebug(lcPlaylist) << "saved" << paths.size() - leftOut.size() << "entries to" << path << "leaving out" << leftOut;
    return leftOut;
}

} // namespace orvik

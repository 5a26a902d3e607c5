// SPDX-License-Identifier: GPL-3.0-or-later
// A drop's URI list (text/uri-list, as a file manager or a browser sends it) turned into
// playlist entries. The inputs name files of a small folder made here
// (/tmp/orvik-fuzz-drop: tracks, a sub-folder, playlists of each kind) and anything else.
#include "desktop/FileDrop.h"
#include "formats/PlaylistFile.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString root = QStringLiteral("/tmp/orvik-fuzz-drop");
    QDir().mkpath(root + QStringLiteral("/album x.mp3/inner"));
    for (const char *name : {"a.mp3", "B.MP3", "c.wav", "d.mid", "notes.txt", "album x.mp3/1.mp3", "album x.mp3/inner/2.mp3",
                             "\xcf\xe5\xf1\xed\xff.mp3"})
        write(root + QLatin1Char('/') + QString::fromLocal8Bit(name), "x");
    write(root + QStringLiteral("/list.m3u"), "#EXTM3U\na.mp3\nfile:///tmp/orvik-fuzz-drop/c.wav\n\xcf\xe5.mp3\n");
    write(root + QStringLiteral("/list.pls"), "[playlist]\nFile1=a.mp3\nFile2=/tmp/orvik-fuzz-drop/d.mid\n");
    write(root + QStringLiteral("/list.orv"), "/tmp/orvik-fuzz-drop/a.mp3\r\nrelative.mp3\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QList<QUrl> urls = mime.urls();
    const bool carries = orvik::desktop::carriesPlaylistEntries(&mime);
    for (const QUrl &url : urls) {
        const QString path = orvik::desktop::localPathOf(url);
        if (path.contains(QChar(0)))
            std::abort(); // a NUL would cut the name short at the open
    }
    try {
        const QStringList entries = orvik::desktop::droppedEntries(urls);
        if (!entries.isEmpty() && !carries)
            std::abort(); // a drag refused before the drop would have added something
    } catch (const orvik::formats::PlaylistFileError &) {
    }
    return 0;
}

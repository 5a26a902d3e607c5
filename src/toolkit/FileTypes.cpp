// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileTypes.h"

#include <QFileInfo>

namespace orvik {

// Keeps one static table of file types and answers the other questions from it: which kind a name
// belongs to, which MIME types are opened, and what a dialog's filter string says. Name checks go
// through fileTypeOf, except the MIDI check, which compares name endings itself. Row order
// matters, since openedMimeTypes and dialogFilter both emit their results in it.
const QList<FileType> &fileTypes()
{
    static const QList<FileType> types{
        {QStringLiteral("mp3"), FileKind::Media, QStringLiteral("MP3 файлы"), true, false, {QStringLiteral("audio/mpeg")}},
        {QStringLiteral("wav"),
         FileKind::Media,
         QStringLiteral("WAV файлы"),
         true,
         false,
         {QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"), QStringLiteral("audio/vnd.wave")}},
        {QStringLiteral("mid"),
         FileKind::Media,
         QStringLiteral("MID файлы"),
         true,
         false,
         {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")}},
        // The player's own list type has no MIME type of its own.
        {QStringLiteral("orv"), FileKind::Playlist, QStringLiteral("Плейлист Orvik Media Player"), true, true, {}},
        {QStringLiteral("m3u"),
         FileKind::Playlist,
         QStringLiteral("M3U плейлист"),
         true,
         true,
         {QStringLiteral("audio/x-mpegurl")}},
        {QStringLiteral("pls"), FileKind::Playlist, QString(), true, false, {QStringLiteral("audio/x-scpls")}},
        {QStringLiteral("m3u8"), FileKind::Playlist, QString(), false, false, {}},
    };
    return types;
}

// The pointer leads into the static table, so it stays valid and the caller must not delete it.
const FileType *fileTypeOf(const QString &name)
{
    // Just the part after the last dot counts: "a.b.MP3" gives "mp3". A name without a dot gives
    // an empty suffix, which matches no row.
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const FileType &type : fileTypes())
        if (type.suffix == suffix)
            return &type;
    return nullptr;
}

bool isMediaFileName(const QString &name)
{
    const FileType *type = fileTypeOf(name);
    return type && type->kind == FileKind::Media;
}

bool isPlaylistFileName(const QString &name)
{
    const FileType *type = fileTypeOf(name);
    return type && type->kind == FileKind::Playlist;
}

// Accepts more than the table does: "song.midi" passes here, though isMediaFileName refuses it.
bool isMidiFileName(const QString &name)
{
    // Without QFileInfo: a list of a million entries is looked through as it fills.
    for (const QLatin1StringView suffix : {QLatin1StringView(".mid"), QLatin1StringView(".midi"), QLatin1StringView(".rmi")})
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList openedMimeTypes()
{
    QStringList mimeTypes;
    for (const FileType &type : fileTypes())
        mimeTypes << type.mimeTypes;
    return mimeTypes;
}

QString dialogFilter(FileKind kind, const QString &allCaption, bool savedOnly)
{
    QStringList patterns;
    QStringList rows;
    for (const FileType &type : fileTypes()) {
        if (type.kind != kind || !type.offered || (savedOnly && !type.saved))
            continue;
        const QString pattern = QStringLiteral("*.") + type.suffix;
        patterns << pattern;
        // A type without a caption still adds its pattern to the "all" row: for playlists that row
        // holds "*.orv;*.m3u;*.pls", while pls gets no row of its own.
        if (!type.dialogCaption.isEmpty())
            rows << type.dialogCaption + QLatin1Char('|') + pattern;
    }
    if (!allCaption.isEmpty()) {
        const QString all = patterns.join(QLatin1Char(';'));
        const QString caption = allCaption.contains(QLatin1String("%1")) ? allCaption.arg(all) : allCaption;
        // Put in front, this row takes index 0 and moves each type's own row up by one, which
        // matters to a preselected filterIndex.
        rows.prepend(caption + QLatin1Char('|') + all);
    }
    return rows.join(QLatin1Char('|'));
}

} // namespace orvik

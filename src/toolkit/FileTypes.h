// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvik {

// The kinds of file the player takes, in one list: what the Open, Add, Load and Save
// dialogs offer, what a drop and MPRIS's OpenUri take, and what the desktop entry says
// the player opens.
enum class FileKind { Media, Playlist };

struct FileType {
    QString suffix; // lower case, without the dot
    FileKind kind;
    QString dialogCaption; // the dialogs' row of its own; empty when it has none
    bool offered;          // in the dialogs' "all" row (m3u8 is M3U under another name)
    bool saved;            // the Save dialog offers it
    QStringList mimeTypes; // as freedesktop.org's shared MIME database names it
};

const QList<FileType> &fileTypes();

// The type of a file name by its suffix, in any letter case; nullptr for none of ours.
const FileType *fileTypeOf(const QString &name);
bool isMediaFileName(const QString &name);
bool isPlaylistFileName(const QString &name);
// Whether the name is a MIDI file's: the list's own type, or .midi or .rmi, as lists made
// by other programs name them.
bool isMidiFileName(const QString &name);

// The MIME types of all the kinds the player opens, in the list's order.
QStringList openedMimeTypes();

// A file dialog's filter over the types of one kind, as "caption|patterns|..." pairs:
// first an "all" row (when allCaption is given: "%1" in it stands for the patterns,
// ";"-separated), then each type's own row. savedOnly keeps the types the Save dialog
// offers.
QString dialogFilter(FileKind kind, const QString &allCaption, bool savedOnly = false);

} // namespace orvik

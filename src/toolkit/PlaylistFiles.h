// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace orvik {

class ListReading;

// Playlist files between the list's entries and the file formats (formats/PlaylistFile.h
// says what is read and written). Names travel as the file system's bytes: each entry is
// decoded straight from the file's bytes with decodeFileName, and encoded back with
// encodeFileName, so a name that is not UTF-8 survives a save and a load. Both throw
// formats::PlaylistFileError, whose text is the one the user is shown. Any thread.

// The entries of the playlist file at path.
QStringList loadPlaylistFile(const QString &path);

// A playlist file up to this size is read where it is asked for: the disk gives a MiB in
// a few milliseconds even when nothing of it is cached. A larger one (up to the 64 MiB a
// playlist may have, a million entries, a fifth of a second from a cold disk) is read
// aside (ListReading).
inline constexpr qint64 kReadOnTheSpot = 1024 * 1024;

// Whether the playlist file at path is one to read aside: a regular file larger than
// kReadOnTheSpot.
bool isReadAside(const QString &path);

// loadPlaylistFile() for a command of the windows or the desktop, whose entries go to
// then: at once, or once lists has read the file on its worker thread when it is to be
// read aside (then does not run when context is gone by then). The error of a file read
// on the spot escapes to the caller; one read aside goes to the default error handler.
// Main thread only.
void readPlaylistFile(ListReading &lists, QObject *context, const QString &path, std::function<void(const QStringList &)> then);

// Writes paths, each the path the player would open for an entry, to the playlist file
// at path. Returns the positions in paths of those no line of the file could hold (a
// name with a line end, in the own format), in order.
QList<qsizetype> savePlaylistFile(const QString &path, const QStringList &paths);

} // namespace orvik

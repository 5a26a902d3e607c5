// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMimeData;
class QWidget;

namespace orvik {
class ListReading;
class PlayerControl;
} // namespace orvik

namespace orvik::desktop {

// The playlist entries a drop of urls adds, in the order dropped:
//  - a local media file (fileTypes(), any letter case): its full path;
//  - a local folder: the full paths of its *.mp3 files in name order; sub-folders are
//    not entered;
//  - a local playlist file (fileTypes()): its entries, read as the playlist window's
//    Load command reads them;
//  - any other file, and every url that names no file on this machine: nothing.
// Throws formats::PlaylistFileError when a dropped playlist file cannot be read. Any
// thread: playlist files are read where it is called.
QStringList droppedEntries(const QList<QUrl> &urls);
// The same for local paths.
QStringList entriesOf(const QStringList &paths);
// entriesOf(paths) for a command, handed to then: at once, or, when a playlist among them
// is one to read aside (toolkit/PlaylistFiles.h), once lists has read them all on its
// worker thread (then does not run when context is gone by then; an error goes to the
// default error handler). Main thread only.
void readEntriesOf(ListReading &lists, QObject *context, const QStringList &paths, std::function<void(const QStringList &)> then);

// The path of a url that names a file or folder on this machine, percent-decoded to the
// name's bytes; empty for any other, and for one whose name would hold a NUL byte.
QString localPathOf(const QUrl &url);

// Whether a drag carries anything droppedEntries() takes; looks at names and at whether
// they are folders, and reads no file.
bool carriesPlaylistEntries(const QMimeData *data);

// Takes what is dragged from outside onto the windows it watches into the playlist, at
// its end, as the playlist window's Add command adds a file: nothing is selected
// afterwards and nothing starts playing. A drop is always taken as a copy, so a file
// manager never removes the files it dragged. Main thread only.
class FileDrop : public QObject {
    Q_OBJECT
public:
    explicit FileDrop(PlayerControl *control);

    // The window takes drops from now on; its children, which take none of their own,
    // pass theirs on to it.
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void add(const QList<QUrl> &urls);

    QPointer<PlayerControl> player;
};

} // namespace orvik::desktop

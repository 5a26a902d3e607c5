// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/MediaDevice.h"
#include "toolkit/TagReaders.h"

#include <QObject>
#include <QStringList>

namespace orvik {

class ListReading;

// The player as its remote controls see it (MPRIS, files dropped or handed over by the
// desktop): the commands of the main window's buttons and menu, and what they act on.
//  - Each command is the handler of the button or menu item it stands for, with its
//    boxes and its errors: a command may show a modal box and throw as the button does.
//  - Times are milliseconds; the volume is the volume slider's step, 0..volumeSteps().
//  - The signals come once the handler that made the change is done with it.
// Main thread only.
class PlayerControl : public QObject {
    Q_OBJECT
public:
    PlayerControl(QObject *parent, ListReading &lists) : QObject(parent), reading(lists) {}

    // The long lists the player reads aside: a command from elsewhere runs in its turn
    // (lists().inTurn()), after the list being read.
    ListReading &lists() const { return reading; }

    virtual void playStop() = 0; // the play/stop button
    virtual void play() = 0;     // menu "Воспроизвести": starts the selected entry, also again
    virtual void stop() = 0;     // menu "Остановить"
    virtual void pause() = 0;    // the pause button: pauses, or resumes a paused track
    virtual void previous() = 0;
    virtual void next() = 0;
    virtual void seekTo(qint64 ms) = 0;       // as the seek slider, dragged to ms
    virtual void setVolumeStep(int step) = 0; // as the volume slider, moved to step
    virtual void stepVolume(int steps) = 0;   // as "-" (steps < 0) or "+" clicked |steps| times
    virtual void toggleMute() = 0;            // the mute button
    // Adds entries at the end of the playlist, as the Add command adds a file: nothing is
    // selected afterwards and nothing starts.
    virtual void addEntries(const QStringList &entries) = 0;
    // Adds entries at the end and starts the first of them with the list's play command.
    virtual void playEntries(const QStringList &entries) = 0;
    // The folder command with folder chosen in its dialog, then the list's play command on
    // the first of its files.
    virtual void playFolder(const QString &folder) = 0;
    virtual void raise() = 0; // the main window, shown, restored and brought to the front
    virtual void quit() = 0;  // menu "Выйти": the program ends

    virtual MediaMode mode() const = 0;
    // What plays: the file open on the device (it stays open after a stop); empty with none.
    virtual QString trackFile() const = 0;
    virtual TrackTags trackTags() const = 0; // of trackFile(); empty fields where none
    virtual qint64 trackLength() const = 0;  // 0 with no file open
    virtual qint64 trackPosition() const = 0;
    virtual int volumeStep() const = 0;
    virtual int volumeSteps() const = 0;
    virtual bool isMuted() const = 0;
    virtual int entryCount() const = 0;
    virtual int selectedEntry() const = 0; // -1 with none selected

signals:
    // A track started, failed to start, stopped, paused, resumed or ended.
    void playbackChanged();
    // The user or a command moved the position of the playing track (ms).
    void seeked(qint64 position);
    // The volume step or the mute changed.
    void volumeChanged();
    // Entries were added, removed or the selection moved.
    void playlistChanged();

private:
    ListReading &reading;
};

} // namespace orvik

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <QString>
#include <QtGlobal>

namespace orvik {

// Raised by the media device: a failed open carries its reason, and every operation that
// needs an open file raises kNoDeviceOpen when none is.
class DeviceError : public Error {
public:
    using Error::Error;
};

inline const char kNoDeviceOpen[] = "No MCI device open";

enum class MediaMode { NotOpen, Stopped, Playing, Paused };

// The one playback device: at most one file open at a time. Time is in milliseconds.
//
//   NotOpen --open--> Stopped (at 0) --play--> Playing --pause--> Paused --pause--> Playing
//   Playing --stop--> Stopped (stays open at its position)
//   Playing --reaches the end--> Stopped, position() == length()
//   play() in Stopped starts from where it stands, or from 0 when it stands at the end.
//   setPosition() moves without changing the mode: playing plays on from there.
//
// Main thread only.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    virtual void setFileName(const QString &path) = 0;
    virtual QString fileName() const = 0;

    // Closes the file that is open, then opens fileName(). On failure raises DeviceError
    // with the reason and leaves no file open.
    virtual void open() = 0;
    virtual void close() = 0;

    // Each raises DeviceError(kNoDeviceOpen) when no file is open.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0; // Playing -> Paused, Paused -> Playing, otherwise nothing
    virtual qint64 length() const = 0;
    virtual void setPosition(qint64 ms) = 0; // clamped to 0..length()

    // 0 while no file is open.
    virtual qint64 position() const = 0;
    virtual MediaMode mode() const = 0;
    bool isOpen() const { return mode() != MediaMode::NotOpen; }

    // The file the open one runs into with no gap when it ends (empty: none). A device
    // that plays it says so in filesStarted(); from then on fileName(), length() and
    // position() are the new file's. Any call that changes what plays (open, close,
    // stop, a new next file) drops a next file not yet heard. A device without gapless
    // play ignores it and ends as before.
    virtual void setNextFileName(const QString &path) { (void)path; }
    // How many files the device has run into by itself since it was made.
    virtual quint64 filesStarted() const { return 0; }
    // A MIDI file is in the list, or queued next: a device whose first MIDI file needs a
    // long set-up (a synthesizer and its instruments) may make it now, off the main
    // thread, so that the file starts at once when it plays. A device never told so never
    // pays for MIDI before it opens a MIDI file. Cheap; later calls change nothing.
    virtual void expectMidi() {}
    // The file a play command would start next, as far as the list tells: a device may look
    // at its content off the main thread and make ready for its kind, as expectMidi() does
    // for a MIDI file whose name does not say so. Cheap; the last one told counts.
    virtual void expectFile(const QString &path) { (void)path; }
};

// The output volume of this program's own sound: a 32-bit word whose low word is the
// left channel and high word the right, 0xFFFF full and 0 silence. Unity until the first
// call. Main thread only.
class OutputVolume {
public:
    virtual ~OutputVolume() = default;
    virtual void setVolume(quint32 packedVolume) = 0;
};

} // namespace orvik

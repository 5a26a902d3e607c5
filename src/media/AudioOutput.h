// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace orvik {

// What the device says of the sound it has just rendered: the command it belongs to, the
// position reached (PackedHeard.h) and whether the file played out there. An output that
// holds sound ahead of what is heard hands it back once that sound is heard.
struct PlayedMark {
    quint64 epoch = 0;
    quint64 packedHeard = 0;
    bool known = false; // a file plays: the position means something
    bool ended = false;
};

// Where the audio device's sound goes: SDL's device (PipeWire, ALSA, SDL's file and silent
// drivers), a PulseAudio stream, or a clock that plays nothing.
//
// Threads: made and destroyed on the device's output thread, since both may wait on a sound
// server. In between the main thread attaches it, locks it and looks at it; what it calls
// of the device runs on the output's own thread with its lock held, and never once it is
// detached. The output starts detached: it plays silence, and asks the device for nothing.
class AudioOutput {
public:
    // What the output asks of the device, with its lock held: render for each period it
    // plays. An output that holds sound ahead (PulseAudio) also asks how much of a period
    // the device has to give now (after a command the decoding thread may still be seeking:
    // the output waits rather than queue silence), what the period just rendered reached, and
    // tells what is heard now, about once a request of the server's. lost is called once, as
    // soon as the output's library says that the server or the device has gone (failed()
    // is true from then on); the device answers on its own thread, not in the call.
    struct Client {
        std::function<void(float *stereo, int frames)> render;
        std::function<int(int frames)> ready;
        std::function<PlayedMark()> mark;
        std::function<void(const PlayedMark &)> heard;
        std::function<void()> lost;
    };

    virtual ~AudioOutput() = default;

    // Takes the lock and sets what the output calls from now on; an empty client detaches
    // it. Main thread.
    virtual void attach(Client client) = 0;
    // Starts pulling periods, once attached. Main thread.
    virtual void start() {}
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The server went away or the device failed: nothing it plays from now on is heard.
    // Any thread.
    virtual bool failed() const = 0;
    // Whether the output learns of a lost server or device by itself (and then calls the
    // client's lost); one that does not is lost only when it stops asking for sound.
    virtual bool reportsLoss() const { return true; }
    // Whether it reaches a listener at all (the clock does not).
    virtual bool real() const { return true; }
    // The driver's name, as the log says it.
    virtual QString driver() const = 0;
    // An output that holds more sound ahead of what is heard than a command may wait for.
    // It fades and scales that sound itself; the device renders at unity gain and makes
    // no fade of its own at a command. The calls below need the lock, from the main thread.
    virtual bool holdsAhead() const { return false; }
    // Fades out what is heard now within a few milliseconds and drops what it queued after
    // that: the next period rendered is heard right after the fade. Returns what was heard
    // where the fade begins.
    virtual std::optional<PlayedMark> cutToHeard() { return std::nullopt; }
    // The gains of the left and the right channel from now on, gliding from the last.
    virtual void setGains(float left, float right)
    {
        Q_UNUSED(left);
        Q_UNUSED(right);
    }
    // What is heard now.
    virtual std::optional<PlayedMark> heardNow() const { return std::nullopt; }
    // Names the stream anew for a sound menu, when the output can (with the lock held).
    virtual bool rename(const QString &title)
    {
        Q_UNUSED(title);
        return false;
    }
};

} // namespace orvik

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace orvik {

// Where the audio device's sound goes: SDL's device (PipeWire, ALSA, SDL's file and silent
// drivers), a PulseAudio stream, or a clock that plays nothing.
//
// Threads: made and destroyed on the device's output thread, since both may wait on a sound
// server. In between the main thread attaches it, locks it and looks at it; what it calls
// of the device runs on the output's own thread with its lock held, and never once it is
// detached. The output starts detached: it plays silence, and asks the device for nothing.
class AudioOutput {
public:
    // What the output asks of the device, with its lock held. A pulled output (SDL, the
    // clock) calls render for each period it plays; a pushed one (PulseAudio) calls feed
    // whenever it has room, or a wake-up it was asked for comes. lost is called once, as
    // soon as the output's library says that the server or the device has gone (failed()
    // is true from then on); the device answers on its own thread, not in the call.
    struct Client {
        std::function<void(float *stereo, int frames)> render;
        std::function<void()> feed;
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
};

} // namespace orvik

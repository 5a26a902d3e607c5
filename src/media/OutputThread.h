// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orvik {

// What the device asks for when it wants a real output.
struct OutputRequest {
    int rate = 44100;
    QString title;      // the track, which a desktop's sound menu shows for the stream
    QString lastDriver; // the driver that worked last, tried first
};

// The answer to one request: an output, detached, or why none opened.
struct OpenedOutput {
    std::unique_ptr<AudioOutput> output;
    QString reason;
};

// The audio device's output thread ("orvik-output"): everything that may wait on a sound
// server (connecting, opening, closing, SDL's audio starting and ending) happens here, so
// that a server that is hung, slow or gone never holds up the windows. Requests run one
// after the other, in the order given.
//
// The outputs tried, best first: PipeWire through SDL, a PulseAudio server through libpulse,
// ALSA through SDL; only the one named when SDL_AUDIODRIVER is set. When none opens, the
// reason given is a server's own when one was reached (PulseAudio's "Access denied" rather
// than what ALSA's plugin makes of it), else the last output's.
//
// Threads: the public calls come from the owner's thread, which must run an event loop (or
// deliver posted events): answered is called there, in a queued call, when an open has
// finished; it then calls take(). Never once the destructor has begun.
class OutputThread {
public:
    // open: opens a real output in place of the desktop's (a test's double); empty: the
    // desktop's, in the order above.
    explicit OutputThread(std::function<void()> answered, std::function<OpenedOutput(const OutputRequest &)> open = {});
    // Closes what is queued for closing and ends the thread, waiting for it a few seconds
    // at most: a thread held by a hung server is left to end by itself, and closes what it
    // opens meanwhile.
    ~OutputThread();
    OutputThread(const OutputThread &) = delete;
    OutputThread &operator=(const OutputThread &) = delete;

    // Opens a real output for request; the answer comes through answered and take().
    void open(const OutputRequest &request);
    // Closes an output that was detached. forgetDriver: SDL's audio starts anew for the
    // next open, as a driver may keep its connection to a server that went.
    void close(std::unique_ptr<AudioOutput> output, bool forgetDriver = false);
    // The answer of the last open that has finished, once.
    std::optional<OpenedOutput> take();
    // Loads the module of the output an open tries first (SDL's; libpulse's where
    // SDL_AUDIODRIVER names PulseAudio) a moment later, so that the first open finds it
    // loaded. At the first call only, and never with an opener of the owner's.
    void loadAhead();

private:
    class Answers;
    struct Shared;
    std::unique_ptr<Answers> answers; // the owner's thread's, where the answers arrive
    std::shared_ptr<Shared> shared;
    bool loadedAhead = false; // loadAhead() was called
};

} // namespace orvik

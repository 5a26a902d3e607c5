// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <QString>
#include <memory>

namespace orvik {

// A converter of one file's frames (one or two channels, at the file's rate) to stereo at
// the output's rate. One thread at a time.
class RateConverter {
public:
    virtual ~RateConverter() = default;
    // Takes count frames of the file's channels.
    virtual void put(const float *frames, int count) = 0;
    // Up to count stereo frames into out, 0 when it holds none yet, negative on failure.
    virtual int get(float *out, int count) = 0;
    // Forgets what it holds (after a seek).
    virtual void clear() = 0;
};

// The module "sdl" (Modules.h): SDL2's audio, the player's output where PipeWire, ALSA or
// SDL's file and silent drivers play, and the converter every file not at the output's
// rate goes through. SDL's audio is one per process: the caller holds a lock of its own
// around everything but converter().
struct SdlModule {
    const char *version; // the player's, as every module's table begins
    // Names what the next start and open make, for the desktop's sound menu: the program,
    // and title for the stream.
    void (*nameStreams)(const char *application, const QString &title);
    // Starts SDL's audio with driver (SDL's own choice when null); false when it fails, and
    // then why says SDL's reason. SDL counts its starts: each is ended by one stopAudio().
    bool (*startAudio)(const char *driver, QString *why);
    void (*stopAudio)();
    // The driver SDL's audio runs with.
    const char *(*currentDriver)();
    // SDL's device at rate, in periods of frames, once its audio runs; empty, with SDL's
    // reason in why, when it fails. Made and destroyed on the output thread.
    std::unique_ptr<AudioOutput> (*open)(int rate, int frames, QString *why);
    // A converter from channels at fromRate to stereo at toRate; empty, with SDL's reason in
    // why, when it fails. Any thread.
    std::unique_ptr<RateConverter> (*converter)(int channels, int fromRate, int toRate, QString *why);
};

} // namespace orvik

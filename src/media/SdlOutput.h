// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <memory>

namespace orvik {

// SDL's audio device, pulled by SDL's own thread in periods of stereo floats. SDL's audio
// must be up (SDL_InitSubSystem) with the driver wanted, on the output thread that opens it.
//
// Threads: as AudioOutput. The client is SDL's callback's, under SDL's device lock.
class SdlOutput final : public AudioOutput {
public:
    // The device at rate, periods of frames; empty, with SDL's reason in why, when it fails.
    static std::unique_ptr<SdlOutput> open(int rate, int frames, QString *why);
    ~SdlOutput() override; // waits for a callback under way
    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    void attach(Client client) override;
    void start() override;
    void lock() override;
    void unlock() override;
    bool failed() const override;
    bool reportsLoss() const override;
    QString driver() const override { return driverName; }

private:
    SdlOutput() = default;
    static void callback(void *self, unsigned char *out, int bytes);

    unsigned id = 0; // SDL_AudioDeviceID
    QString driverName;
    Client client;         // under SDL's device lock
    bool lossTold = false; // client.lost was called; under SDL's device lock
};

} // namespace orvik

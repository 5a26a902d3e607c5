// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"
#include "media/AudioOutput.h"

namespace orvik {

// What the tests look at inside an audio device, from the main thread.
struct AudioDeviceProbe {
    // Whether an output is open now (it closes after a while of not playing; a play opens
    // it on the output thread, and it is taken in a queued call once it is open).
    static bool outputOpen(const AudioDevice &device) { return device.output != nullptr; }
    // Whether that output is a real one, not the silent fallback.
    static bool outputReal(const AudioDevice &device) { return device.output && device.output->real(); }
};

} // namespace orvik

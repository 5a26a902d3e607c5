// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PulseOutput.h"

namespace orvik {

// The module "pulse" (Modules.h): a PulseAudio server's stream through libpulse, which
// brings libsndfile and its codecs with it. Only the output thread calls it.
struct PulseModule {
    const char *version; // the player's, as every module's table begins
    // PulseOutput::open(), as an output.
    std::unique_ptr<AudioOutput> (*open)(int rate, const PulseOutput::Names &names, QString *why, bool *reached);
};

} // namespace orvik

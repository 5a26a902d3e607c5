// SPDX-License-Identifier: GPL-3.0-or-later
// The module "pulse": the PulseAudio output.
#include "PulseModule.h"

#include "formats/Version.h"

namespace orvik {
namespace {

std::unique_ptr<AudioOutput> open(int rate, const PulseOutput::Names &names, QString *why, bool *reached)
{
    return PulseOutput::open(rate, names, why, reached);
}

const PulseModule pulseModule{product::kVersion, &open};

} // namespace
} // namespace orvik

extern "C" Q_DECL_EXPORT const orvik::PulseModule *orvik_pulse_module() { return &orvik::pulseModule; }

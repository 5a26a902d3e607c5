// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace orvik {

// The one rule for what may reach any output: a sample that is not a number (a damaged
// float WAV, a decoder's overflow) is silence, and every other one is held to full scale,
// so that an infinity or a 1e30 is as loud as a sample can be and no louder. A sound card
// or server handed either would click, or turn a whole mix silent.
inline float withinFullScale(float sample) { return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f); }

inline void keepWithinFullScale(float *samples, qint64 count)
{
    for (qint64 i = 0; i < count; ++i)
        samples[i] = withinFullScale(samples[i]);
}

} // namespace orvik

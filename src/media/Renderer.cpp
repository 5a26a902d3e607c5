// SPDX-License-Identifier: GPL-3.0-or-later
#include "Renderer.h"

#include "FullScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvik {
namespace {

// Stateless gain arithmetic: the ramp lengths are fixed from the rate, and everything that changes
// sits in the caller's SoundState, so a glide can run on from one call to the next. play() climbs
// from the level 0 a faded tail leaves. rememberPlayed() has to see the old file's last frames
// before join() compares the new file with them, and play() then spends the junction.
// applyVolume() scales in place, so it comes after out has been filled.
constexpr double kRampSeconds = 0.005;

} // namespace

// At 44100 Hz a ramp is int(220.5) = 220 frames; the floor of 1 keeps perLevel finite at tiny
// rates.
Renderer::Renderer(int rate)
    : rampFrames(std::max(1, int(kRampSeconds * rate))), perLevel(1.0f / float(rampFrames)),
      volumeStep(float(1.0 / (kRampSeconds * rate)))
{
}

int Renderer::fadeTail(SoundState &s, const float *tail, float *out, int frames) const
{
    int done = 0;
    if (s.tailPos < s.tailFrames) {
        const float from = float(s.level) * perLevel;
        while (done < frames && s.tailPos < s.tailFrames) {
            // With a tail of 220 frames the factor runs from 220/221 down to 1/221, so the fade
            // starts just below the old level and ends just above silence.
            const float g = from * float(s.tailFrames - s.tailPos) / float(s.tailFrames + 1);
            out[2 * done] = tail[2 * s.tailPos] * g;
            out[2 * done + 1] = tail[2 * s.tailPos + 1] * g;
            ++done;
            ++s.tailPos;
        }
    }
    if (s.tailFrames > 0) {
        s.level = 0;
        if (s.tailPos >= s.tailFrames)
            s.tailFrames = s.tailPos = 0;
    }
    return done;
}

int Renderer::play(SoundState &s, const float *in, float *out, int frames, bool playing) const
{
    const int target = playing ? rampFrames : 0;
    if (s.level == target && s.junctionLeft == 0) {
        std::memcpy(out, in, std::size_t(frames) * 2 * sizeof(float));
        return frames;
    }
    for (int i = 0; i < frames; ++i) {
        const int next = s.level < target ? s.level + 1 : s.level > target ? s.level - 1 : s.level;
        // Returns before frame i is taken: pausing at level 3 plays two frames, at levels 2 and 1,
        // and returns 2.
        if (next <= 0) {
            s.level = 0;
            return i;
        }
        s.level = next;
        // Exactly 1 at the top, as rampFrames * perLevel may round to something else.
        const float g = s.level == rampFrames ? 1.0f : float(s.level) * perLevel;
        float l = in[2 * i], r = in[2 * i + 1];
        if (s.junctionLeft > 0) {
            // The weight starts at about 1, so a file starting at -0.1 after a last sample of 0.5
            // (junction 0.6) opens at 0.5.
            const float k = float(s.junctionLeft) * perLevel;
            l += s.junction[0] * k;
            r += s.junction[1] * k;
            --s.junctionLeft;
        }
        // A junction's glide may overshoot where the new file starts near full scale.
        out[2 * i] = withinFullScale(l) * g;
        out[2 * i + 1] = withinFullScale(r) * g;
    }
    return frames;
}

void Renderer::rememberPlayed(SoundState &s, const float *in, int frames)
{
    if (frames <= 0)
        return;
    for (int c = 0; c < 2; ++c) {
        // Read before lastSample is overwritten: a single frame's step is measured from the
        // previous call's last one.
        const float before = frames > 1 ? in[2 * (frames - 2) + c] : s.lastSample[c];
        s.lastSample[c] = in[2 * (frames - 1) + c];
        s.lastStep[c] = std::abs(s.lastSample[c] - before);
    }
}

void Renderer::join(SoundState &s, const float *first, int frames) const
{
    s.junctionLeft = 0;
    for (int c = 0; c < 2 && frames > 1; ++c) {
        // The larger step of the two sides counts: with 0.02, a jump of 0.03 stays and one of 0.05
        // glides.
        const float own = std::max(s.lastStep[c], std::abs(first[2 + c] - first[c]));
        const float jump = s.lastSample[c] - first[c];
        s.junction[c] = std::abs(jump) > 2 * own ? jump : 0.0f;
        if (s.junction[c] != 0.0f)
            s.junctionLeft = rampFrames;
    }
}

void Renderer::applyVolume(SoundState &s, float *out, int frames, quint32 packedVolume, bool fromSilence) const
{
    const float target[2] = {leftGain(packedVolume), rightGain(packedVolume)};
    if (fromSilence) {
        s.gain[0] = target[0];
        s.gain[1] = target[1];
    }
    for (int channel = 0; channel < 2; ++channel) {
        float g = s.gain[channel];
        if (g == 1.0f && target[channel] == 1.0f)
            continue;
        for (int i = 0; i < frames; ++i) {
            // The clamp lands exactly on the target, which lets a later call at unity skip the
            // channel.
            if (g < target[channel])
                g = std::min(g + volumeStep, target[channel]);
            else if (g > target[channel])
                g = std::max(g - volumeStep, target[channel]);
            out[2 * i + channel] *= g;
        }
        s.gain[channel] = g;
    }
}

} // namespace orvik

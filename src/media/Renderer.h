// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace orvik {

// How the sound stands between two pieces of output: the output keeps it with its place in
// the ring.
struct SoundState {
    int level = 0;      // the transport ramp, 0 silent .. ramp() full
    int tailFrames = 0; // the fade-out of what sounded when a command came
    int tailPos = 0;
    float junction[2] = {0, 0}; // the step at a boundary between files, fading out
    int junctionLeft = 0;
    float lastSample[2] = {0, 0}; // the last frame played, before any gain
    float lastStep[2] = {0, 0};   // and its step from the one before
    float gain[2] = {1.0f, 1.0f}; // the volume's, as it glides to the word's
};

// What the output does to the samples it copies, on plain arrays of interleaved stereo
// floats: start, resume, pause, stop, seek, a boundary between files and a volume change
// glide over about 5 ms, so that no step in the wave makes a click. A sample that plays as
// the ring holds it (the level full, no junction, unity gain) is copied as it is.
//
// Threads: none of its own; the output's, with the output's lock held.
class Renderer {
public:
    explicit Renderer(int rate);

    // Frames of a ramp at the rate.
    int ramp() const { return rampFrames; }
    bool steady(const SoundState &s) const { return s.tailFrames == 0 && s.level == rampFrames && s.junctionLeft == 0; }

    // A command came while tail (s.tailFrames frames) sounded: fades what is left of it out
    // into out, from the level it had. Returns the frames written; once it is out the
    // level is 0, for the command's sound to ramp up from.
    int fadeTail(SoundState &s, const float *tail, float *out, int frames) const;
    // Up to frames frames of in into out, the level gliding toward full while playing and
    // toward silence otherwise, a junction's step gliding out. Returns the frames taken
    // from in: fewer only where the sound faded out, and the frame it stopped at is the
    // first to play at the resume.
    int play(SoundState &s, const float *in, float *out, int frames, bool playing) const;
    // The output has played frames of in: the last frame and step a junction is measured
    // against.
    static void rememberPlayed(SoundState &s, const float *in, int frames);
    // The next file starts with first (frames of it): where it starts at another level,
    // the step from the last frame played glides out over a ramp. A step no larger than
    // twice the sound's own is left as it is: an album cut into tracks plays sample for
    // sample.
    void join(SoundState &s, const float *first, int frames) const;
    // Scales frames of out by the gains of the volume word (low word left, high word right,
    // 0xFFFF full), gliding from the last ones; from silence it starts at them.
    void applyVolume(SoundState &s, float *out, int frames, quint32 packedVolume, bool fromSilence) const;
    static float leftGain(quint32 packedVolume) { return float(packedVolume & 0xFFFF) / 65535.0f; }
    static float rightGain(quint32 packedVolume) { return float(packedVolume >> 16) / 65535.0f; }

private:
    int rampFrames;
    float perLevel;
    float volumeStep;
};

} // namespace orvik

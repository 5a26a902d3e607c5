// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvik::media {

// Converts between ticks and milliseconds by a file's tempo changes. Until the first
// change the tempo is 120 beats a minute (500000 microseconds a quarter note), as the
// Standard MIDI File format says and as FluidSynth plays it.
class MidiTempoMap {
public:
    struct Change {
        std::uint64_t tick;
        std::uint32_t usPerQuarter; // never 0
    };

    MidiTempoMap() = default;
    // changes in the order they take effect; several at one tick: the last one counts.
    MidiTempoMap(int ticksPerQuarter, const std::vector<Change> &changes);

    double msAtTick(std::uint64_t tick) const;
    // The first tick that lies at or after ms.
    std::uint64_t tickAtMs(double ms) const;

private:
    struct Segment {
        std::uint64_t tick;
        double startUs;
        std::uint32_t usPerQuarter;
    };
    double usPerTick(const Segment &s) const { return double(s.usPerQuarter) / division; }

    int division = 480;
    std::vector<Segment> segments{{0, 0.0, 500000}};
};

struct MidiFile {
    int format = 0; // 0, 1 or 2
    int trackCount = 0;
    int ticksPerQuarter = 0;
    std::uint64_t endTick = 0; // the last event (End of Track) of the longest track
    MidiTempoMap tempo;
    // Tempo events that say 0 microseconds a quarter note. The map ignores them and keeps
    // the tempo before; the synth, which would divide by them, must be handed the same
    // bytes: each entry is the offset of the event's three tempo bytes and the tempo to
    // write there.
    std::vector<std::pair<std::size_t, std::uint32_t>> zeroTempoFixes;

    double lengthMs() const { return tempo.msAtTick(endTick); }
};

struct MidiScan {
    bool ok = false;
    std::string error; // why the bytes are not a file we can play, when !ok
    MidiFile file;
};

// Validates a Standard MIDI File as a whole: the MThd header, every MTrk chunk that it
// announces (other chunks are skipped), chunk lengths against the bytes there are, each
// event against its chunk, running status, meta and system exclusive events. Accepts only
// what FluidSynth's player can load, so a file that passes here also plays. Pure: no I/O,
// any input is safe.
MidiScan scanMidiFile(std::span<const std::uint8_t> bytes);

} // namespace orvik::media

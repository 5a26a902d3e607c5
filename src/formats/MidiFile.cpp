// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvik::media {

// Checks a Standard MIDI File from raw bytes and builds the piecewise-linear map that turns ticks
// into milliseconds and back. scanMidiFile checks the header, walks the chunks and gives each MTrk
// body to a TrackScanner, which appends tempo events to one list shared by the tracks. That list
// is then sorted by tick, zero tempos are set aside as byte fixes, and the rest become the
// segments of a MidiTempoMap. Each segment stores its start in ticks and in microseconds, so a
// lookup needs one binary search and one multiplication or division.
MidiTempoMap::MidiTempoMap(int ticksPerQuarter, const std::vector<Change> &changes)
    : division(ticksPerQuarter > 0 ? ticksPerQuarter : 480)
{
    // Ticks must not decrease from one change to the next: the subtraction below is unsigned and
    // would wrap, and both lookups search segments as a sorted list.
    for (const Change &change : changes) {
        if (change.usPerQuarter == 0)
            continue;
        Segment &last = segments.back();
        // A change at tick 0 lands here too and replaces the default 500000 of the first segment,
        // so no two segments share a tick.
        if (change.tick == last.tick) {
            last.usPerQuarter = change.usPerQuarter;
            continue;
        }
        // With 480 ticks a quarter note, a change at tick 960 after the default tempo starts at
        // 960 * 500000 / 480 = 1000000 us.
        const double startUs = last.startUs + double(change.tick - last.tick) * usPerTick(last);
        segments.push_back({change.tick, startUs, change.usPerQuarter});
    }
}

double MidiTempoMap::msAtTick(std::uint64_t tick) const
{
    // Finds the first segment that starts after tick; the one before it applies. The first segment
    // starts at tick 0, so there is one before it for any tick.
    auto after = std::upper_bound(segments.begin(), segments.end(), tick,
                                  [](std::uint64_t t, const Segment &s) { return t < s.tick; });
    const Segment &s = *std::prev(after);
    return (s.startUs + double(tick - s.tick) * usPerTick(s)) / 1000.0;
}

std::uint64_t MidiTempoMap::tickAtMs(double ms) const
{
    const double us = std::max(ms, 0.0) * 1000.0;
    auto after = std::upper_bound(segments.begin(), segments.end(), us, [](double u, const Segment &s) { return u < s.startUs; });
    const Segment &s = *std::prev(after);
    const double ticks = (us - s.startUs) / usPerTick(s);
    // A hair of slack, so that msAtTick(t) converts back to t and not to t + 1.
    const double whole = std::ceil(ticks - 1e-6);
    // Converting a double too large for the integer type is undefined, so the result is capped at
    // 2^32 - 1 ticks past the segment's start.
    if (whole >= double(std::numeric_limits<std::uint32_t>::max()))
        return s.tick + std::numeric_limits<std::uint32_t>::max();
    return s.tick + static_cast<std::uint64_t>(std::max(whole, 0.0));
}

namespace {

// FluidSynth's player keeps at most this many tracks and counts ticks in an int.
constexpr int kMaxTracks = 128;
constexpr std::uint64_t kMaxTick = std::numeric_limits<std::int32_t>::max();

// Text beyond 159 characters is cut off. The arguments go through C varargs, so their types must
// match fmt exactly.
std::string format(const char *fmt, auto... args)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

// Big-endian, as MIDI files store numbers. The caller must have checked that four bytes exist at
// this position.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }

// Unlike MidiTempoMap::Change, this may hold a tempo of 0; offset counts from the start of the
// file, so that such an event can be patched in place.
struct TempoEvent {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
    std::size_t offset;
};

// Reads one track's events in [pos, end). Returns an empty string or the error.
class TrackScanner {
public:
    // file is the whole file, not the track's part, which makes pos an absolute offset in errors
    // and tempo events. begin must not exceed stop, nor stop the file's size.
    TrackScanner(std::span<const std::uint8_t> file, std::size_t begin, std::size_t stop, int index)
        : bytes(file), pos(begin), end(stop), track(index)
    {
    }

    // lastTick is set on success alone, while tempos may already hold events when an error is
    // returned. A track that ends without End of Track is accepted, with the tick of its last
    // event.
    std::string run(std::vector<TempoEvent> &tempos, std::uint64_t &lastTick)
    {
        std::uint64_t tick = 0;
        int running = 0; // the status a data byte continues; 0: none
        while (pos < end) {
            std::uint32_t delta = 0;
            if (!readVarLen(delta))
                return where("bad delta time");
            tick += delta;
            // Checked after every delta, each below 2^28, so the 64-bit sum cannot overflow first.
            if (tick > kMaxTick)
                return where("too long for a MIDI file");
            if (pos >= end)
                return where("event runs past the end of its track");
            int status = bytes[pos];
            // Under running status the byte is already the event's first data byte, so pos stays
            // on it.
            if (status < 0x80) {
                if (running == 0)
                    return where("data byte without a status (running status not in effect)");
                status = running;
            } else {
                ++pos;
            }

            if (status == 0xFF) {
                running = 0;
                if (pos >= end)
                    return where("meta event runs past the end of its track");
                const int type = bytes[pos++];
                std::uint32_t length = 0;
                // Comparing with end - pos, rather than adding length to pos, keeps the test free
                // of overflow.
                if (!readVarLen(length) || length > end - pos)
                    return where("meta event runs past the end of its track");
                // Must come before the tempo is read: it guarantees that a Set Tempo event has the
                // three bytes used below. Bytes 07 A1 20 give 500000.
                if (std::string error = checkMeta(type, length); !error.empty())
                    return where(error.c_str());
                if (type == 0x51)
                    tempos.push_back(
                        {tick, std::uint32_t(bytes[pos]) << 16 | std::uint32_t(bytes[pos + 1]) << 8 | bytes[pos + 2], pos});
                pos += length;
                if (type == 0x2F) // End of Track: whatever follows in the chunk is ignored
                    break;
            } else if (status == 0xF0) {
                running = 0;
                std::uint32_t length = 0;
                if (!readVarLen(length) || length > end - pos)
                    return where("system exclusive event runs past the end of its track");
                pos += length;
            } else if (status > 0xF0) {
                // Covers 0xF1 to 0xFE, 0xF7 included; 0xFF was handled above.
                return where(format("unsupported system event 0x%02X", status).c_str());
            } else {
                running = status;
                // The mask drops the channel and the bit that tells 0xC0 from 0xD0, the two kinds
                // with one data byte: 0xD3 gives 0xC0, hence 1, while 0x93 gives 0x80, hence 2.
                const std::size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (data > end - pos)
                    return where("channel event runs past the end of its track");
                for (std::size_t i = 0; i < data; ++i)
                    if (bytes[pos + i] & 0x80)
                        return where("status byte where a data byte belongs");
                pos += data;
            }
        }
        lastTick = tick;
        return {};
    }

private:
    // Up to four bytes of seven bits each.
    bool readVarLen(std::uint32_t &value)
    {
        // The high bit of a byte says that another follows: 83 60 gives 3 * 128 + 96 = 480. A
        // fourth byte that still has it set is an error.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= end)
                return false;
            const std::uint8_t b = bytes[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }

    // The lengths FluidSynth insists on.
    static std::string checkMeta(int type, std::uint32_t length)
    {
        struct Rule {
            int type;
            std::uint32_t length;
            const char *name;
        };
        static const Rule rules[] = {{0x2F, 0, "End of Track"},
                                     {0x51, 3, "Set Tempo"},
                                     {0x54, 5, "SMPTE Offset"},
                                     {0x58, 4, "Time Signature"},
                                     {0x59, 2, "Key Signature"}};
        // Types without a rule pass with any length and are skipped by it.
        for (const Rule &rule : rules)
            if (rule.type == type && rule.length != length)
                return format("%s event of %u bytes, not %u", rule.name, length, rule.length);
        return {};
    }

    std::string where(const char *what) const { return format("track %d, byte %zu: %s", track + 1, pos, what); }

    std::span<const std::uint8_t> bytes;
    std::size_t pos;
    std::size_t end;
    int track;
};

} // namespace

MidiScan scanMidiFile(std::span<const std::uint8_t> bytes)
{
    MidiScan scan;
    // Returns a copy of scan with ok still false; file may be partly filled by then.
    auto fail = [&scan](std::string error) {
        scan.error = std::move(error);
        return scan;
    };
    if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd"))
        return fail("no MThd header");
    if (bytes.size() < 14)
        return fail("truncated MThd header");
    if (const std::uint32_t length = be32(bytes, 4); length != 6)
        return fail(format("MThd header of %u bytes, not 6", length));

    MidiFile &file = scan.file;
    file.format = int(be16(bytes, 8));
    file.trackCount = int(be16(bytes, 10));
    const std::uint32_t division = be16(bytes, 12);
    if (file.format > 2)
        return fail(format("unknown MIDI file format %d", file.format));
    if (file.trackCount == 0)
        return fail("no tracks");
    if (file.trackCount > kMaxTracks)
        return fail(format("%d tracks, more than %d", file.trackCount, kMaxTracks));
    if (division & 0x8000)
        return fail("SMPTE time division is not supported");
    if (division == 0)
        return fail("time division of 0 ticks a quarter note");
    file.ticksPerQuarter = int(division);

    std::vector<TempoEvent> tempos;
    std::size_t pos = 14;
    // track counts MTrk chunks alone, so skipped chunks do not use up the announced number, and
    // bytes after the last announced track are not looked at.
    for (int track = 0; track < file.trackCount;) {
        // pos never passes the end of bytes, because each chunk's length is checked before pos
        // moves, so this subtraction cannot wrap.
        if (bytes.size() - pos < 8)
            return fail(format("truncated: %d of %d tracks present", track, file.trackCount));
        const auto id = bytes.subspan(pos, 4);
        if (!std::all_of(id.begin(), id.end(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; }))
            return fail(format("corrupt chunk at byte %zu", pos));
        const std::uint32_t length = be32(bytes, pos + 4);
        const std::size_t body = pos + 8;
        if (length > bytes.size() - body)
            return fail(format("truncated: chunk at byte %zu says %u bytes, %zu are there", pos, length, bytes.size() - body));
        // Moved before the chunk's kind is tested, so that continue goes on to the next chunk; for
        // a track it is also the scanner's stop.
        pos = body + length;
        if (!std::equal(id.begin(), id.end(), "MTrk"))
            continue; // a chunk of another kind: skipped
        std::uint64_t lastTick = 0;
        if (std::string error = TrackScanner(bytes, body, pos, track).run(tempos, lastTick); !error.empty())
            return fail(std::move(error));
        file.endTick = std::max(file.endTick, lastTick);
        ++track;
    }

    // In tick order; at one tick, in track order, as the player meets them.
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoEvent &a, const TempoEvent &b) { return a.tick < b.tick; });
    std::vector<MidiTempoMap::Change> changes;
    // The tempo in force, starting from the map's own default. If 600000 at tick 0 is followed by
    // a zero event at tick 480, that event's fix is 600000; a zero before any other tempo gets
    // 500000.
    std::uint32_t current = 500000;
    for (const TempoEvent &event : tempos) {
        if (event.usPerQuarter == 0) {
            file.zeroTempoFixes.emplace_back(event.offset, current);
            continue;
        }
        current = event.usPerQuarter;
        changes.push_back({event.tick, event.usPerQuarter});
    }
    file.tempo = MidiTempoMap(file.ticksPerQuarter, changes);
    scan.ok = true;
    return scan;
}

} // namespace orvik::media

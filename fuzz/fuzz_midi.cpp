// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI scanner as the MIDI decoder runs it: the scan, the tempo fixes written into
// the bytes handed to the synth, the length, and a seek's tick.
#include "formats/MidiFile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const orvik::media::MidiScan scan = orvik::media::scanMidiFile({data, size});
    if (!scan.ok)
        return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (const auto &[offset, usPerQuarter] : scan.file.zeroTempoFixes) {
        bytes.at(offset) = std::uint8_t(usPerQuarter >> 16);
        bytes.at(offset + 1) = std::uint8_t(usPerQuarter >> 8);
        bytes.at(offset + 2) = std::uint8_t(usPerQuarter);
    }
    const double ms = scan.file.lengthMs();
    scan.file.tempo.tickAtMs(ms / 2);
    return 0;
}

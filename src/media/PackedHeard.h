// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <algorithm>

namespace orvik {

// What the output has played, in one atomic word, so that a reader never sees a position
// of one command or file with the number of another: the position in ms, and the low
// twelve bits of the file's serial and of the command's epoch.
inline quint64 packHeard(qint64 ms, quint64 serial, quint64 epoch)
{
    return quint64(std::max<qint64>(ms, 0)) << 24 | (serial & 0xFFF) << 12 | (epoch & 0xFFF);
}
inline qint64 packedMs(quint64 packed) { return qint64(packed >> 24); }
inline quint64 packedSerial(quint64 packed) { return (packed >> 12) & 0xFFF; }
inline quint64 packedEpoch(quint64 packed) { return packed & 0xFFF; }

} // namespace orvik

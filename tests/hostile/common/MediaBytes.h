// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>
#include <cmath>

namespace orvik::test {

// Media files written byte by byte, for the shapes no encoder makes: headers that claim
// more than the file holds, lengths that lie.

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

// A 16-bit PCM WAV of a 440 Hz tone, `ms` long. claimedDataBytes, when not 0, is what
// its header says the data chunk holds instead of the truth.
inline QByteArray wavTone(int ms, int rate = 44100, int channels = 2, quint32 claimedDataBytes = 0)
{
    const int frames = rate * ms / 1000;
    QByteArray data;
    data.reserve(frames * channels * 2);
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        for (int c = 0; c < channels; ++c)
            data += le16(quint16(sample));
    }
    const quint32 dataBytes = claimedDataBytes ? claimedDataBytes : quint32(data.size());
    return "RIFF" + le32(36 + dataBytes) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(quint16(channels)) + le32(quint32(rate))
           + le32(quint32(rate * channels * 2)) + le16(quint16(channels * 2)) + le16(16) + "data" + le32(dataBytes) + data;
}

// A Standard MIDI File of format 0 with one track of `events` (without End of Track).
// claimedTrackBytes, when not 0, is what the track chunk's header says it holds.
inline QByteArray midiFile(const QByteArray &events, quint32 claimedTrackBytes = 0, quint16 division = 480)
{
    const QByteArray track = events + QByteArray("\x00\xff\x2f\x00", 4);
    QByteArray header = QByteArray("MThd", 4) + be32(6) + QByteArray("\x00\x00\x00\x01", 4);
    header += char(division >> 8);
    header += char(division & 0xFF);
    return header + "MTrk" + be32(claimedTrackBytes ? claimedTrackBytes : quint32(track.size())) + track;
}

// A middle C of `ticks` ticks (below 128) on channel 1.
inline QByteArray midiNote(int ticks) { return QByteArray("\x00\x90\x3c\x60", 4) + char(ticks) + QByteArray("\x80\x3c\x00", 3); }

// A Set Tempo event at delta 0.
inline QByteArray midiTempo(quint32 usPerQuarter)
{
    return QByteArray("\x00\xff\x51\x03", 4) + char(usPerQuarter >> 16) + char((usPerQuarter >> 8) & 0xFF)
           + char(usPerQuarter & 0xFF);
}

} // namespace orvik::test

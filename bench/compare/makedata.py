#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the bench's data beside the MP3 and WAV that bench/run.sh encodes:
   makedata.py OUT SMALL_MP3
 - OUT/bench.mid: 30 s of General MIDI, four channels of chords at 120 bpm with a tempo
   change halfway, bytes written here;
 - OUT/tagged/: 10,000 copies of SMALL_MP3 (a short MP3 with ID3v2 and ID3v1 tags);
 - OUT/playlist-10000.orv and OUT/playlist-100000.orv: lines as a music library gives them;
 - OUT/playlist-100000.m3u: SMALL_MP3's path and then 99,999 of those lines.
Existing data is kept, so a second run starts at once."""
import shutil
import struct
import sys
from pathlib import Path


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def midi(seconds=30):
    division = 480
    track = bytearray()
    # Tempo 120 bpm (500,000 us per beat); programs: piano, bass, strings, flute.
    track += var_len(0) + b"\xFF\x51\x03" + (500000).to_bytes(3, "big")
    for channel, program in enumerate((0, 32, 48, 73)):
        track += var_len(0) + bytes((0xC0 | channel, program))
    chords = ((60, 64, 67), (57, 60, 64), (62, 65, 69), (55, 59, 62))
    beats = seconds * 2
    for beat in range(beats):
        if beat == beats // 2:
            # Halfway the tempo goes to 100 bpm: the length is the tempo map's, not the ticks'.
            track += var_len(0) + b"\xFF\x51\x03" + (600000).to_bytes(3, "big")
        chord = chords[(beat // 4) % 4]
        for channel in range(4):
            for note in chord:
                track += var_len(0) + bytes((0x90 | channel, note - 12 * (channel == 1), 90))
        first = True
        for channel in range(4):
            for note in chord:
                track += var_len(division if first else 0) + bytes((0x80 | channel, note - 12 * (channel == 1), 0))
                first = False
    track += var_len(0) + b"\xFF\x2F\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def playlist(count):
    lines = []
    for i in range(count):
        artist, album, track = i // 120, (i // 12) % 10, i % 12 + 1
        lines.append(f"/home/listener/Music/Artist {artist:04d}/Album {album:02d}/{track:02d} - Title {i:06d}.mp3")
    return ("\r\n".join(lines) + "\r\n").encode()


def main():
    out = Path(sys.argv[1])
    small = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    (out / "bench.mid").write_bytes(midi())
    tagged = out / "tagged"
    if not tagged.exists() or len(list(tagged.iterdir())) != 10000:
        shutil.rmtree(tagged, ignore_errors=True)
        tagged.mkdir()
        for i in range(10000):
            shutil.copyfile(small, tagged / f"track{i:05d}.mp3")
    for count in (10000, 100000):
        path = out / f"playlist-{count}.orv"
        if not path.exists():
            path.write_bytes(playlist(count))
    # The start with a long list on the command line: a real file first, which plays.
    m3u = out / "playlist-100000.m3u"
    if not m3u.exists():
        m3u.write_bytes(f"{small.resolve()}\r\n".encode() + playlist(99999))


if __name__ == "__main__":
    main()

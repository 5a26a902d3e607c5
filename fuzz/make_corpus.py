#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small file made for the purpose: a valid example of what the target
reads and a few broken ones of the kinds real files have. Regression inputs of faults
the fuzzers found sit beside them under names starting with "regress-"; this script
leaves those alone.
"""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def tag(major, body, flags=0, size=None):
    return b"ID3" + bytes([major, 0, flags]) + syncsafe(len(body) if size is None else size) + body


def frame23(fid, data, flags=0):
    return fid + struct.pack(">I", len(data)) + struct.pack(">H", flags) + data


def frame24(fid, data, flags=0, plain_size=False):
    size = struct.pack(">I", len(data)) if plain_size else syncsafe(len(data))
    return fid + size + struct.pack(">H", flags) + data


def frame22(fid, data):
    return fid + struct.pack(">I", len(data))[1:] + data


# ID3v2 ---------------------------------------------------------------------------------
v23 = (frame23(b"TIT2", b"\x00\xcf\xe5\xf1\xed\xff")  # Windows-1251 "Песня"
       + frame23(b"TPE1", b"\x01\xff\xfeA\x00r\x00t\x00\x00\x00")
       + frame23(b"TALB", b"\x00Album")
       + frame23(b"TYER", b"\x001999")
       + frame23(b"TCON", b"\x00(17)Rock")
       + frame23(b"TSIZ", b"\x00 12345 "))
put("id3v2", "v23-texts", tag(3, v23 + b"\x00" * 16))
put("id3v2", "v24-utf8", tag(4, frame24(b"TIT2", b"\x03Title\x00Second")
                            + frame24(b"TDRC", b"\x032004-05-06T07:08")
                            + frame24(b"TCON", b"\x0317")))
put("id3v2", "v24-plain-sizes", tag(4, frame24(b"TIT2", b"\x00" + b"t" * 200, plain_size=True)
                                   + frame24(b"TPE1", b"\x00artist", plain_size=True)))
put("id3v2", "v24-frame-flags", tag(4, frame24(b"TIT2", b"\x00\x07\xff\x00x", flags=0x0043)
                                   + frame24(b"TALB", b"\x00zz", flags=0x0008)))
put("id3v2", "v24-unsync-tag", tag(4, frame24(b"TIT2", b"\x00a\xff\x00b"), flags=0x80))
put("id3v2", "v22-texts", tag(2, frame22(b"TT2", b"\x00Title") + frame22(b"TP1", b"\x00Who")
                             + frame22(b"TCO", b"\x00(RX)") + frame22(b"TSI", b"\x0042")))
put("id3v2", "v22-compressed", tag(2, frame22(b"TT2", b"\x00x"), flags=0x40))
put("id3v2", "v23-extended", tag(3, struct.pack(">I", 6) + b"\x00" * 6
                                + frame23(b"TIT2", b"\x02\xfe\xff\x00T\x00i")))
put("id3v2", "v24-extended", tag(4, syncsafe(6) + b"\x01\x00" + frame24(b"TIT2", b"\x00x"), flags=0x40))
put("id3v2", "v23-unsync", tag(3, frame23(b"TIT2", b"\x00\xff\x00\xe0") + frame23(b"TPE1", b"\x00a"), flags=0x80))
put("id3v2", "v23-grouping-compressed", tag(3, frame23(b"TIT2", b"\x07\x00x", flags=0x0020)
                                            + frame23(b"TPE1", b"\x00\x00\x00\x00\x00x", flags=0x0080)))
put("id3v2", "claims-256mb", tag(3, frame23(b"TIT2", b"\x00Big"), size=0x0FFFFFFF))
put("id3v2", "frame-past-end", tag(3, b"TIT2" + struct.pack(">I", 0x7FFFFFFF) + b"\x00\x00\x00abc"))
put("id3v2", "bad-encoding", tag(3, frame23(b"TIT2", b"\x09x") + frame23(b"TIT2", b"\x01\xff")))
put("id3v2", "not-syncsafe", b"ID3\x03\x00\x00\x80\x00\x00\x00TIT2")
put("id3v2", "header-only", b"ID3\x04\x00\x00\x00\x00\x00\x00")

# ID3v1 ---------------------------------------------------------------------------------
def v1(title, artist=b"", album=b"", year=b"", genre=17, comment=b""):
    def pad(b, n):
        return (b + b"\x00" * n)[:n]
    return b"TAG" + pad(title, 30) + pad(artist, 30) + pad(album, 30) + pad(year, 4) + pad(comment, 30)[:29] + bytes([genre])

put("id3v1", "tag-only", v1(b"Title", b"Artist", b"Album", b"2001", 17))
put("id3v1", "after-audio", b"\xff\xfb\x90\x00" + b"\x00" * 60 + v1(b"\xcf\xe5\xf1\xed\xff   ", b"\xc0", genre=147))
put("id3v1", "no-genre", v1(b"x" * 30, b"y" * 30, b"z" * 30, b"1234", 255))
put("id3v1", "genre-200", v1(b"a", genre=200))
put("id3v1", "short", b"TAG" + b"x" * 60)
put("id3v1", "no-tag", b"\x00" * 128)

# Playlists: the first byte is the kind (0 plain, 1 M3U, 2 PLS; +0x80 no base folder) --
put("playlist", "plain-crlf", b"\x00/music/a.mp3\r\n/music/b.mp3\r\nrel.mp3\r\n")
put("playlist", "plain-mixed-ends", b"\x00a\nb\rc\r\n\n\rd")
put("playlist", "plain-nul", b"\x00one\r\ntwo\x00three\r\n")
put("playlist", "m3u-extended", b"\x01\xef\xbb\xbf#EXTM3U\n#EXTINF:123,Artist - Title\nsub/a.mp3\n"
    b"../up/b.mp3\n/abs/c.mp3\nhttp://host/d.mp3\n\n./e.mp3\n")
put("playlist", "m3u-no-base", b"\x81#EXTM3U\r\nrel/a.mp3\r\n")
put("playlist", "pls", b"\x02[playlist]\nFile2=second.mp3\nTitle2=Second\nfile1 = /abs/first.mp3\n"
    b"File1=dup.mp3\nFile10=ten.mp3\nFileX=bad\nFile=none\nFile3=\nNumberOfEntries=3\nVersion=2\n")
put("playlist", "pls-big-number", b"\x02File18446744073709551615=max.mp3\nFile18446744073709551616=over.mp3\n")

# MIDI ----------------------------------------------------------------------------------
def mthd(fmt, ntracks, division=480):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, ntracks, division)


def mtrk(events, length=None):
    return b"MTrk" + struct.pack(">I", len(events) if length is None else length) + events


tempo = b"\x00\xff\x51\x03\x07\xa1\x20"          # 500000 us a quarter
notes = b"\x00\x90\x3c\x40\x83\x60\x80\x3c\x00"  # a note of one quarter
running = b"\x00\x90\x3e\x40\x83\x60\x3e\x00"    # the same with running status
end = b"\x00\xff\x2f\x00"
put("midi", "format0", mthd(0, 1) + mtrk(tempo + notes + running + end))
put("midi", "format1", mthd(1, 2, 96) + mtrk(tempo + b"\x81\x00\xff\x51\x03\x0f\x42\x40" + end)
    + mtrk(b"\x00\xc0\x05" + b"\x00\xf0\x03\x43\x12\xf7" + notes + b"\x00\xff\x58\x04\x04\x02\x18\x08" + end))
put("midi", "tempo-zero", mthd(0, 1) + mtrk(b"\x00\xff\x51\x03\x00\x00\x00" + notes + b"\x60\xff\x51\x03\x00\x00\x00" + end))
put("midi", "other-chunk", mthd(0, 1) + b"XFIH" + struct.pack(">I", 3) + b"abc" + mtrk(notes + end))
put("midi", "chunk-too-long", mthd(0, 1) + mtrk(notes + end, length=0x10000))
put("midi", "chunk-too-short", mthd(0, 1) + mtrk(notes + end, length=3) + notes + end)
put("midi", "missing-track", mthd(1, 3) + mtrk(notes + end))
put("midi", "no-end-of-track", mthd(0, 1) + mtrk(notes))
put("midi", "long-delta", mthd(0, 1) + mtrk(b"\xff\xff\xff\x7f\x90\x3c\x40" + b"\xff\xff\xff\x7f\x80\x3c\x00" + end))
put("midi", "smpte", mthd(0, 1, 0xE728) + mtrk(notes + end))

# Decoder choice: the first byte is the extension (0 mp3, 1 MP3, 2 wav, 3 mid, 4 none) ---
wav = (b"RIFF" + struct.pack("<I", 36 + 8) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
       + b"data" + struct.pack("<I", 8) + b"\x00" * 8)
put("sniff", "wav", b"\x00" + wav)
put("sniff", "midi", b"\x00" + mthd(0, 1) + mtrk(end))
put("sniff", "id3", b"\x02" + tag(3, frame23(b"TIT2", b"\x00x")))
mpeg = b"\xff\xfb\x90\x00" + b"\x00" * 413  # MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes
put("sniff", "mpeg-two-frames", b"\x04" + mpeg + mpeg[:100])
put("sniff", "mpeg-one-frame", b"\x00" + mpeg)
put("sniff", "mpeg-lone-header", b"\x00\xff\xfb\x90\x00junk")
put("sniff", "mpeg2-layer1", b"\x04" + (b"\xff\xf7\x40\x00" + b"\x00" * 100) * 3)
put("sniff", "riff-not-wave", b"\x02RIFF\x10\x00\x00\x00AVI LIST")
put("sniff", "text", b"\x00Just some text named .mp3\n")

# Decoders: the first byte is the extension (0 mp3, 1 wav, 2 mid, 3 none) ---------------
fwav = (b"RIFF" + struct.pack("<I", 36 + 8 + 16) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, 8000, 32000, 4, 32)
        + b"data" + struct.pack("<I", 16) + struct.pack("<4f", 0.5, -0.5, 1e30, float("nan")))
put("decoder", "wav-16bit", b"\x01" + wav)
put("decoder", "wav-float", b"\x01" + fwav)
put("decoder", "mp3-frames", b"\x00" + mpeg * 4)
put("decoder", "mp3-id3", b"\x00" + tag(3, frame23(b"TIT2", b"\x00Title")) + mpeg * 2)
put("decoder", "midi", b"\x02" + mthd(0, 1) + mtrk(tempo + notes + running + end))
put("decoder", "midi-no-name", b"\x03" + mthd(1, 2, 96) + mtrk(tempo + end) + mtrk(b"\x00\xc0\x05" + notes + end))

# File names: any bytes ---------------------------------------------------------------------
put("filename", "ascii", b"/home/user/Music/01 one.mp3")
put("filename", "utf8", "Кино - Группа крови.mp3".encode())
put("filename", "windows-1251", b"\xcf\xe5\xf1\xed\xff.mp3")
put("filename", "bom", b"\xef\xbb\xbfbom.mp3")
put("filename", "mixed", b"\xef\xbb\xbf\xd0\x9f\xff\xf0\x9f\x8e\xb5\xed\xa0\x80\xc0\xaf")

# Text codecs: the first byte is how many code points the prefix keeps ---------------------
put("textcodec", "cp1251", b"\x03\xca\xe8\xed\xee - \xc3\xf0\xf3\xef\xef\xe0")
put("textcodec", "cp1252", b"\x05Caf\xe9 Bj\xf6rk \x93quoted\x94 \x81\x8d")
put("textcodec", "utf16", b"\x02\xff\xfe\x1a\x04\x38\x04\x3d\x04\x00\xd8\x00\xdc\x00\xd8x")

# Playlist files: the first byte is the extension (0 orv, 1 m3u, 2 pls, 3 M3U8), the second
# how the file is made (250-252 filled to the largest size, 253-254 after a longest line) --
put("playlistfile", "orv", b"\x00\x00/music/a.mp3\r\nb.mp3\r\n\r\nc\x00ignored")
put("playlistfile", "m3u", b"\x01\x00#EXTM3U\n#EXTINF:1,x\nsub/a.mp3\nfile:///music/b%20c.mp3\n\xcf\xe5.mp3\n")
put("playlistfile", "pls", b"\x02\x00[playlist]\nFile2=b.mp3\nFile1=a.mp3\nNumberOfEntries=2\n")
put("playlistfile", "m3u-utf16", b"\x03\x00\xff\xfea\x00.\x00m\x00p\x003\x00\n\x00")
put("playlistfile", "below-largest", b"\x01\xfaa.mp3")
put("playlistfile", "largest", b"\x00\xfba.mp3")
put("playlistfile", "over-largest", b"\x02\xfcFile1=a.mp3")
put("playlistfile", "longest-line", b"\x00\xfdnext.mp3\n")
put("playlistfile", "too-long-line", b"\x01\xfenext.mp3\n")

# Dropped URI lists, over the folder fuzz_filedrop makes ------------------------------------
drop = "file:///tmp/orvik-fuzz-drop/"
put("filedrop", "tracks", (drop + "a.mp3\r\n" + drop + "B.MP3\r\n" + drop + "notes.txt\r\n").encode())
put("filedrop", "folder", (drop + "album%20x.mp3\r\n# a comment\r\nhttp://example.com/x.mp3\r\n").encode())
put("filedrop", "playlists", (drop + "list.m3u\r\n" + drop + "list.pls\r\n" + drop + "list.orv\r\n").encode())
put("filedrop", "raw-bytes", (drop + "%CF%E5%F1%ED%FF.mp3\nfile://otherhost/a.mp3\nfile://localhost/tmp/orvik-fuzz-drop/c.wav\n"
                              + drop + "a%00.mp3\n").encode())

# Desktop arguments, NUL between them --------------------------------------------------------
put("arguments", "paths", b"a.mp3\x00/music/b.mp3\x00../c.wav\x00\x00./d e.mid")
put("arguments", "uris", b"file:///music/a%20b.mp3\x00file://localhost/x.m3u\x00file:rel.mp3\x00FILE:///UP.MP3"
                          b"\x00file://otherhost/a.mp3\x00http://example.com/a.mp3\x00file:///a%00b.mp3")
put("arguments", "raw-bytes", b"\xcf\xe5\xf1\xed\xff.mp3\x00file:///%CF%E5.mp3\x00\xef\xbb\xbfbom.mp3")

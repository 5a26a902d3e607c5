#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns a PNG that rsvg-convert wrote (8 bits a channel, RGB or RGBA, not interlaced)
into the bare pixels the player's skin reads without decoding anything:

    width, height   two unsigned 32-bit little-endian numbers
    pixels          height rows of width pixels, 4 bytes each: red, green, blue, alpha,
                    the colour premultiplied by the alpha (Qt's RGBA8888_Premultiplied)

    png-to-pixels.py IN.png OUT.pixels
"""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main(source, target):
    data = open(source, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{source}: not a PNG")
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{source}: only 8-bit RGB or RGBA without interlace")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    step = 4 if colour == 6 else 3
    stride = width * step
    out = bytearray(struct.pack("<II", width, height))
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                corner = previous[i - step] if i >= step else 0
                line[i] = (line[i] + paeth(left, up, corner)) & 0xFF
        previous = line
        for x in range(width):
            r, g, b = line[x * step:x * step + 3]
            a = line[x * step + 3] if step == 4 else 255
            out += bytes((round(r * a / 255), round(g * a / 255), round(b * a / 255), a))
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(*sys.argv[1:3])

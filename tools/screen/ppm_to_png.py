#!/usr/bin/env python3
"""Converts a binary PPM (P6) into a PNG, each pixel enlarged to a square of
SCALE x SCALE pixels so that the glyphs' pixels stay sharp.

    ppm_to_png.py <in.ppm> <out.png> [scale]

Python 3 standard library only.
"""

import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1  # the single blank after the maximum value
    magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maximum != 255:
        raise ValueError("%s: not a binary PPM with 8-bit samples" % path)
    pixels = data[pos : pos + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise ValueError("%s: the image data is short" % path)
    return width, height, pixels


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, width, height, pixels, scale):
    rows = []
    for y in range(height):
        line = pixels[3 * width * y : 3 * width * (y + 1)]
        wide = b"".join(line[3 * x : 3 * x + 3] * scale for x in range(width))
        rows.extend([b"\x00" + wide] * scale)
    header = struct.pack(">IIBBBBB", width * scale, height * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    scale = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    width, height, pixels = read_ppm(sys.argv[1])
    write_png(sys.argv[2], width, height, pixels, scale)


if __name__ == "__main__":
    main()

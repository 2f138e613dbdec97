#!/usr/bin/env python3
"""Compares a shot at a whole-number display scale with a shot at 100 %.

    ppm_blocks.py <scale> <base.ppm> <scaled.ppm>

Every pixel (x, y) of the scaled shot inside the terminal's cells (641 x 397
at 100 %, times the scale) must equal the base shot's pixel (x // scale,
y // scale): each terminal pixel a uniform block, nothing blended. Prints the
number of differing pixels and the first; exits 1 when any differ, 2 on a bad
file.
"""
import sys

CELLS_WIDTH, CELLS_HEIGHT = 641, 397


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(path + ": not a binary 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) < 3 * width * height:
        raise ValueError(path + ": short pixel data")
    return width, height, pixels


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    scale = int(sys.argv[1])
    try:
        bw, bh, base = read_ppm(sys.argv[2])
        sw, sh, scaled = read_ppm(sys.argv[3])
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    width = min(CELLS_WIDTH * scale, sw, bw * scale)
    height = min(CELLS_HEIGHT * scale, sh, bh * scale)
    if width < CELLS_WIDTH * scale or height < CELLS_HEIGHT * scale:
        print("the scaled shot (%d x %d) does not show the cells' %d x %d"
              % (sw, sh, CELLS_WIDTH * scale, CELLS_HEIGHT * scale))
        return 1
    differ = 0
    first = None
    for y in range(height):
        row = 3 * sw * y
        base_row = 3 * bw * (y // scale)
        for x in range(width):
            got = scaled[row + 3 * x:row + 3 * x + 3]
            b = base_row + 3 * (x // scale)
            if got != base[b:b + 3]:
                differ += 1
                if first is None:
                    first = (x, y)
    print("%d pixels differ%s" % (differ, "" if first is None else ", first at %s" % (first,)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())

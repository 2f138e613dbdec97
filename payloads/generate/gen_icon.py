#!/usr/bin/env python3
"""Generates resources/Kxsfupdt.ico, the program icon.

A lighting desk's fader bank on a dark panel, drawn at 32 x 32 and again at
16 x 16, stored as a Windows icon file: 32-bit BGRA bitmaps with their
1-bit AND masks. Deterministic; Python 3 standard library only. Run:
    python3 payloads/generate/gen_icon.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "..", "..", "resources", "Kxsfupdt.ico")

CLEAR = None
PANEL = (0x2B, 0x2E, 0x36)
EDGE = (0x10, 0x11, 0x15)
SLOT = (0x05, 0x05, 0x08)
LIGHT = (0x5A, 0x60, 0x6E)
KNOB_COLOURS = [(0xFF, 0xB0, 0x20), (0xF0, 0xF0, 0xF0), (0x30, 0xC8, 0xFF), (0xFF, 0x40, 0x50)]
LED_ON = (0x40, 0xFF, 0x60)


def draw(size):
    """Returns rows of RGB tuples (or CLEAR), top row first."""
    img = [[CLEAR] * size for _ in range(size)]
    radius = 3 if size == 32 else 2
    for y in range(size):
        for x in range(size):
            # Rounded panel: cut the corners.
            dx = max(radius - x, x - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            if dx * dx + dy * dy > radius * radius:
                continue
            border = x == 0 or y == 0 or x == size - 1 or y == size - 1 or dx * dx + dy * dy > (radius - 1) ** 2
            img[y][x] = EDGE if border else PANEL
    if size == 32:
        faders = [(6, 10), (13, 19), (20, 6), (26, 15)]  # (slot x, knob top)
        slot_top, slot_bottom, knob_h, knob_w = 5, 26, 4, 5
        led_y = 28
    else:
        faders = [(4, 5), (8, 9), (12, 3)]
        slot_top, slot_bottom, knob_h, knob_w = 3, 12, 2, 3
        led_y = 14
    for k, (sx, top) in enumerate(faders):
        for y in range(slot_top, slot_bottom + 1):
            img[y][sx] = SLOT
        colour = KNOB_COLOURS[k % len(KNOB_COLOURS)]
        for y in range(top, top + knob_h):
            for x in range(sx - knob_w // 2, sx + knob_w // 2 + 1):
                img[y][x] = colour
        # A highlight on the knob's top edge.
        for x in range(sx - knob_w // 2, sx + knob_w // 2 + 1):
            img[top][x] = tuple(min(255, c + 0x40) for c in colour)
        img[led_y][sx] = LED_ON if k % 2 == 0 else LIGHT
    return img


def bitmap(img):
    size = len(img)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    mask_row_bytes = ((size + 31) // 32) * 4
    for row in reversed(img):  # bottom-up
        bits = bytearray(mask_row_bytes)
        for x, px in enumerate(row):
            if px is CLEAR:
                pixels += b"\x00\x00\x00\x00"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = px
                pixels += bytes((b, g, r, 0xFF))
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def main():
    images = [bitmap(draw(32)), bitmap(draw(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
    with open(OUTPUT, "wb") as f:
        f.write(out)
    print("wrote %s (%d bytes)" % (os.path.normpath(OUTPUT), len(out)))


if __name__ == "__main__":
    main()

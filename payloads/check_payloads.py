#!/usr/bin/env python3
"""Checks the framing of the payload files before they are embedded.

Usage: check_payloads.py <payload folder>

Refuses (exit code 1, one line per fault naming the file) a console image
whose sum trailer does not match its 562596 bytes, a Remote, Receiver,
Vexpod boot record or Vexpod image whose last two bytes are not the sum of
the bytes before them, a Vinculum file whose 512-byte header is not the
reflash header, and a Vinculum ROM image that differs from the Vinculum
file from byte 512 on, and a Remote or Receiver image with a row that
cannot travel in one peripheral packet. A sum trailer is the 16-bit byte
sum, high byte first. Python 3 standard library only.
"""

import os
import sys

CONSOLE_IMAGE_SIZE = 562596

SIZES = {
    "console_image.bin": CONSOLE_IMAGE_SIZE + 2,
    "language_table.bin": 40685,
    "vinculum_file.bin": 66048,
    "vinculum_rom.bin": 65536,
    "remote_image.bin": 30352,
    "receiver_image.bin": 16466,
    "vexpod_boot.bin": 922,
    "vexpod_image.bin": 2604,
    "terminal_font.bin": 2816,
}
# Images that the peripherals take in 128-byte rows, each in a packet of 136
# bytes whose every 0x80 after the first is doubled on the bus: a row may
# hold at most 119 bytes 0x80 among its 4 address bytes (big-endian) and its
# data (the last row completed with 0xFF), or its packet exceeds 255 bytes.
# Blank rows and the rows of bytes 4096 to 8191 are never sent that way.
PACKET_ROWS = ("remote_image.bin", "receiver_image.bin")
ROW = 128
MAX_80_PER_ROW = 119
TRAILED = ("console_image.bin", "remote_image.bin", "receiver_image.bin", "vexpod_boot.bin", "vexpod_image.bin")


def vinculum_header():
    header = bytearray(512)
    header[0:15] = b"FTDIFT8H64Code\x00"
    header[15:31] = bytes([0xAA, 0x55, 0xFF, 0x00, 0x11, 0x33, 0x77, 0xFF,
                           0xFF, 0x77, 0x33, 0x11, 0x00, 0xFF, 0x55, 0xAA])
    header[31] = 0x01
    header[32:42] = b"03.68VDAPF"
    header[52] = 0x78
    return bytes(header)


def check(folder):
    """Returns the list of faults, each naming its file."""
    faults = []
    data = {}
    for name, size in SIZES.items():
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                data[name] = f.read()
        except OSError as e:
            faults.append("%s: cannot be read (%s)" % (path, e.strerror))
            continue
        if len(data[name]) != size:
            faults.append("%s: has %d bytes, expected %d" % (path, len(data[name]), size))
            del data[name]
    for name in TRAILED:
        if name not in data:
            continue
        body, trailer = data[name][:-2], data[name][-2:]
        total = sum(body) & 0xFFFF
        if trailer != bytes((total >> 8, total & 0xFF)):
            faults.append("%s: wrong sum trailer %02X %02X, the %d bytes before it add up to %02X %02X"
                          % (os.path.join(folder, name), trailer[0], trailer[1], len(body), total >> 8, total & 0xFF))
    for name in PACKET_ROWS:
        if name not in data:
            continue
        image = data[name]
        for address in range(0, len(image), ROW):
            row = image[address:address + ROW]
            row += b"\xff" * (ROW - len(row))
            if 4096 <= address < 8192 or row == b"\xff" * ROW:
                continue
            count = (address.to_bytes(4, "big") + row).count(0x80)
            if count > MAX_80_PER_ROW:
                faults.append("%s: the row at 0x%04X holds %d bytes 0x80 among its address and data, "
                              "at most %d fit one peripheral packet"
                              % (os.path.join(folder, name), address, count, MAX_80_PER_ROW))
    if "vinculum_file.bin" in data:
        header = data["vinculum_file.bin"][:512]
        expected = vinculum_header()
        if header != expected:
            first = next(i for i in range(512) if header[i] != expected[i])
            faults.append("%s: wrong Vinculum file header (first difference at offset %d: %02X, expected %02X)"
                          % (os.path.join(folder, "vinculum_file.bin"), first, header[first], expected[first]))
        if "vinculum_rom.bin" in data and data["vinculum_rom.bin"] != data["vinculum_file.bin"][512:]:
            rom, image = data["vinculum_rom.bin"], data["vinculum_file.bin"][512:]
            first = next(i for i in range(len(rom)) if rom[i] != image[i])
            faults.append("%s: differs from %s after its 512-byte header (first at ROM offset %d)"
                          % (os.path.join(folder, "vinculum_rom.bin"), os.path.join(folder, "vinculum_file.bin"), first))
    return faults


def main(argv):
    if len(argv) != 2:
        print("usage: check_payloads.py <payload folder>", file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print("payload check: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

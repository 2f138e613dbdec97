#!/usr/bin/env python3
"""Generates the firmware payloads in payloads/files/ (all but the font).

THESE ARE SYNTHETIC STAND-INS. We do not have the devices' real firmware.
Each file has the exact size and framing that the updater relies on (sum
trailers, the Vinculum file header, ROM image == file image from byte 512,
the language table layout) and contents that exercise the real update
paths: blank (all 0xFF) kilobytes and blocks inside the images, kilobytes
and blocks that are blank but for one byte, runs of 0x80 bytes (doubled on
the wire), non-blank Remote and Receiver bytes 4096-8191, and content up to
the end of every image so that the short last rows and blocks exist. The
rest is deterministic pseudo-random data shaped like code (instruction
streams, vector and pointer tables, text tables) from a fixed seed.

A build takes real firmware instead with
    cmake -DKX_PAYLOAD_DIR=/path/to/folder ...
where the folder holds the same file names; the build checks sizes and
framing when it configures.

Python 3 standard library only; the output does not depend on the Python
version. Run:  python3 payloads/generate/gen_payloads.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_texts  # noqa: E402

OUT_DIR = os.path.join(HERE, "..", "files")

CONSOLE_SIZE = 562596
LANGUAGE_TABLE_SIZE = 40685
VINCULUM_FILE_SIZE = 66048
VINCULUM_ROM_SIZE = 65536
REMOTE_SIZE = 30352
RECEIVER_SIZE = 16466
VEXPOD_BOOT_SIZE = 922
VEXPOD_IMAGE_SIZE = 2604

MESSAGE_COUNT = 171
LANGUAGE_TOTALS = (9574, 9392, 10368, 11007)  # sum of (length + 1) per language
MAX_TEXT = 161


class XorShift32:
    """Small fixed PRNG so that the bytes never depend on Python's random."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def byte(self):
        return self.next() >> 24


def sum_trailer(data):
    total = sum(data) & 0xFFFF
    return bytes((total >> 8, total & 0xFF))


# ---------------------------------------------------------------------------
# Code-like filler

# Opcodes with their operand byte counts; 0x80 is a frequent one, so escaped
# frames see it often.
OPCODES = [
    (0x80, 1), (0x80, 2), (0x0B, 0), (0x10, 1), (0x11, 1), (0x12, 2), (0x18, 2), (0x1A, 3),
    (0x20, 1), (0x24, 2), (0x30, 1), (0x38, 0), (0x40, 2), (0x46, 1), (0x50, 1), (0x54, 3),
    (0x5E, 3), (0x60, 1), (0x68, 2), (0x6A, 2), (0x70, 0), (0x7A, 3), (0x88, 1), (0x8C, 2),
    (0x90, 0), (0xA0, 1), (0xA8, 2), (0xB0, 3), (0xC4, 1), (0xD8, 2), (0xE0, 1), (0xF3, 0),
]
WORDS = [b"CUE", b"FADER", b"DMX", b"PATCH", b"CHANNEL", b"UNIVERSE", b"GO", b"PAUSE", b"CHASE",
         b"GROUP", b"PALETTE", b"MACRO", b"USB", b"KX-LINK", b"RDM", b"MIDI", b"LEVEL", b"BLIND"]


def code(rng, n, base):
    """n bytes of instruction-like data; branch targets point near base."""
    out = bytearray()
    while len(out) < n:
        op, operands = OPCODES[rng.below(len(OPCODES))]
        out.append(op)
        if operands == 3:  # a branch: 24-bit target inside the image
            target = (base + len(out) + rng.below(4096) - 2048) & 0xFFFFFF
            out += bytes((target >> 16, (target >> 8) & 0xFF, target & 0xFF))
        else:
            for _ in range(operands):
                out.append(rng.below(16) if rng.below(2) else rng.byte())
    return bytes(out[:n])


def pointer_table(rng, n, base):
    out = bytearray()
    address = base
    while len(out) < n:
        address += 4 + rng.below(60)
        out += address.to_bytes(4, "big")
    return bytes(out[:n])


def text_table(rng, n):
    out = bytearray()
    while len(out) < n:
        out += WORDS[rng.below(len(WORDS))] + b" %u" * rng.below(2) + b"\x00"
    return bytes(out[:n])


def firmware(rng, size, base=0):
    """size bytes of code with tables in between."""
    out = bytearray()
    while len(out) < size:
        kind = rng.below(8)
        length = 64 + rng.below(448)
        if kind == 0:
            out += pointer_table(rng, length, base + len(out))
        elif kind == 1:
            out += text_table(rng, length)
        else:
            out += code(rng, length, base + len(out))
    return out[:size]


def fill(image, start, end, value):
    image[start:end] = bytes([value]) * (end - start)


# ---------------------------------------------------------------------------
# Images


def console_image(rng):
    image = firmware(rng, CONSOLE_SIZE)
    # Reset and interrupt vectors.
    vectors = bytearray()
    for k in range(256):
        vectors += (0xFFFFFFFF if k % 7 == 3 else 0x400 + 0x40 * k).to_bytes(4, "big")
    image[0:1024] = vectors
    # Blank kilobytes inside the image: erased flash that the update skips.
    for start, kilobytes in ((0x6000, 4), (0x12000, 1), (0x30000, 32), (0x50000, 2), (0x7F000, 4)):
        fill(image, start, start + kilobytes * 1024, 0xFF)
    # Kilobytes that are blank but for one byte must still be sent.
    fill(image, 0x40000, 0x40400, 0xFF)
    image[0x403FF] = 0x00
    fill(image, 0x44000, 0x44400, 0xFF)
    image[0x44000] = 0x80
    # A kilobyte of 0x80 bytes: every one of them doubles on the wire.
    fill(image, 0x20000, 0x20400, 0x80)
    # The image's last partial kilobyte holds code up to its last byte.
    image[-1] = 0x5A
    assert len(image) == CONSOLE_SIZE
    return bytes(image) + sum_trailer(image)


# A Remote or Receiver row travels in one peripheral packet of 136 bytes whose
# every 0x80 after the first byte is doubled on the bus: at most 119 bytes
# 0x80 among the row's 4 address and 128 data bytes keep it within 255.
PACKET_ROW = 128
MAX_80_PER_ROW = 119


def peripheral_image(rng, size, block, blank_blocks, one_byte_blocks, max_80=None):
    """An image whose last 2 bytes are its sum trailer.

    With max_80, its block of 0x80 bytes holds exactly that many (the rest
    0x00): the most that a packet row can carry."""
    body = firmware(rng, size - 2)
    for start, count in blank_blocks:
        fill(body, start, start + count * block, 0xFF)
    for start, value, at in one_byte_blocks:
        fill(body, start, start + block, 0xFF)
        body[start + at] = value
    # A block of 0x80 bytes.
    first_80 = len(body) // block // 2 * block
    fill(body, first_80, first_80 + block, 0x80)
    if max_80 is not None:
        fill(body, first_80 + max_80, first_80 + block, 0x00)
    body[-1] = 0x80
    return bytes(body) + sum_trailer(body)


def packet_rows_fit(image):
    """True when no row that a packet carries holds more than 119 bytes 0x80."""
    for address in range(0, len(image), PACKET_ROW):
        if 4096 <= address < 8192:
            continue
        row = image[address:address + PACKET_ROW]
        if (row + address.to_bytes(4, "big")).count(0x80) > MAX_80_PER_ROW:
            return False
    return True


def remote_image(rng):
    image = peripheral_image(rng, REMOTE_SIZE, 128,
                             blank_blocks=((0x0C00, 2), (0x2400, 8), (0x6000, 1)),
                             one_byte_blocks=((0x0E00, 0x00, 127), (0x5800, 0x80, 0)),
                             max_80=MAX_80_PER_ROW)
    assert any(b != 0xFF for b in image[4096:8192])
    assert packet_rows_fit(image)
    return image


def receiver_image(rng):
    image = peripheral_image(rng, RECEIVER_SIZE, 128,
                             blank_blocks=((0x0400, 1), (0x2800, 4)),
                             one_byte_blocks=((0x0900, 0x01, 64),),
                             max_80=MAX_80_PER_ROW)
    assert any(b != 0xFF for b in image[4096:8192])
    assert packet_rows_fit(image)
    return image


def vexpod_image(rng):
    return peripheral_image(rng, VEXPOD_IMAGE_SIZE, 64,
                            blank_blocks=((0x0200, 2), (0x0700, 1)),
                            one_byte_blocks=((0x0400, 0x80, 63),))


def vexpod_boot(rng):
    body = bytearray(code(rng, VEXPOD_BOOT_SIZE - 2, 0))
    body[0:4] = b"\x80\x80\x00\x80"  # leading 0x80 bytes right behind the length
    return bytes(body) + sum_trailer(body)


VINCULUM_SIGNATURE = bytes([0xAA, 0x55, 0xFF, 0x00, 0x11, 0x33, 0x77, 0xFF,
                            0xFF, 0x77, 0x33, 0x11, 0x00, 0xFF, 0x55, 0xAA])


def vinculum_header():
    header = bytearray(512)
    header[0:15] = b"FTDIFT8H64Code\x00"
    header[15:31] = VINCULUM_SIGNATURE
    header[31] = 0x01
    version = b"03.68VDAPF"
    header[32 : 32 + len(version)] = version
    header[52] = 0x78
    return bytes(header)


def vinculum_rom(rng):
    rom = firmware(rng, VINCULUM_ROM_SIZE)
    fill(rom, 0xF000, 0xF400, 0xFF)
    fill(rom, 0x8000, 0x8400, 0x80)
    return bytes(rom)


# ---------------------------------------------------------------------------
# Language table


def encode(text):
    data = text.encode("cp437")
    allowed = {0x01, 0x02, 0x0A, 0x1A, 0xF8}
    for b in data:
        assert 0x20 <= b <= 0x7E or 0x80 <= b <= 0xA8 or 0xAB <= b <= 0xAF or b in allowed, (text, b)
    return data


def language_messages():
    messages = [console_texts.LANGUAGE_NAMES, console_texts.FIRST_MESSAGE]
    messages += console_texts.MESSAGES + console_texts.template_messages()
    messages.append(("", "", "", ""))
    assert len(messages) == MESSAGE_COUNT, len(messages)
    texts = [[encode(t) for t in m] for m in messages]
    # Bring every language to its fixed total: a continuation hint on
    # single-line texts, then blanks that clear the rest of a display line.
    for lang in range(4):
        hint = encode(console_texts.HINT_LINES[lang])
        deficit = LANGUAGE_TOTALS[lang] - sum(len(m[lang]) + 1 for m in texts)
        assert deficit >= 0, ("language %d too long by %d" % (lang, -deficit))
        single = [i for i in range(2, MESSAGE_COUNT - 1) if b"\n" not in texts[i][lang]]
        for i in single:
            if deficit >= len(hint) and len(texts[i][lang]) + len(hint) <= MAX_TEXT:
                texts[i][lang] += hint
                deficit -= len(hint)
        for i in range(2, MESSAGE_COUNT - 1):
            if deficit == 0:
                break
            if len(texts[i][lang]) < MAX_TEXT:
                texts[i][lang] += b" "
                deficit -= 1
        assert deficit == 0
    return texts


def language_table():
    texts = language_messages()
    table = bytearray((4).to_bytes(2, "little"))
    body = bytearray()
    position = 2 + 2 * MESSAGE_COUNT
    for message in texts:
        table += (position + len(body)).to_bytes(2, "little")
        for text in message:
            body += text + b"\x00"
    table += body
    # The numbers the console's firmware and the updater rely on.
    assert position == 344 and table[2:4] == (344).to_bytes(2, "little")
    assert texts[0] == [b"CASTELLANO", b"ENGLISH", b"FRANCAIS", b"GERMAN"]
    assert texts[1][3] == b"Warnung. Der Speicher f\x81r Infotexte ist voll"
    assert texts[MESSAGE_COUNT - 1] == [b"", b"", b"", b""]
    for lang in range(4):
        assert sum(len(m[lang]) + 1 for m in texts) == LANGUAGE_TOTALS[lang]
    assert all(len(t) <= MAX_TEXT and b"\x00" not in t for m in texts for t in m)
    assert len(table) == LANGUAGE_TABLE_SIZE == 344 + sum(LANGUAGE_TOTALS)
    return bytes(table)


# ---------------------------------------------------------------------------


def check_trailer(data):
    assert data[-2:] == sum_trailer(data[:-2])


def main():
    rom = vinculum_rom(XorShift32(0x56494E43))
    payloads = {
        "console_image.bin": console_image(XorShift32(0x5A414E54)),
        "language_table.bin": language_table(),
        "vinculum_file.bin": vinculum_header() + rom,
        "vinculum_rom.bin": rom,
        "remote_image.bin": remote_image(XorShift32(0x52454D4F)),
        "receiver_image.bin": receiver_image(XorShift32(0x52435652)),
        "vexpod_boot.bin": vexpod_boot(XorShift32(0x56584254)),
        "vexpod_image.bin": vexpod_image(XorShift32(0x56584947)),
    }
    sizes = {
        "console_image.bin": CONSOLE_SIZE + 2,
        "language_table.bin": LANGUAGE_TABLE_SIZE,
        "vinculum_file.bin": VINCULUM_FILE_SIZE,
        "vinculum_rom.bin": VINCULUM_ROM_SIZE,
        "remote_image.bin": REMOTE_SIZE,
        "receiver_image.bin": RECEIVER_SIZE,
        "vexpod_boot.bin": VEXPOD_BOOT_SIZE,
        "vexpod_image.bin": VEXPOD_IMAGE_SIZE,
    }
    for name, data in payloads.items():
        assert len(data) == sizes[name], name
    for name in ("console_image.bin", "remote_image.bin", "receiver_image.bin",
                 "vexpod_boot.bin", "vexpod_image.bin"):
        check_trailer(payloads[name])
        assert 0x80 in payloads[name], name
    assert payloads["vinculum_file.bin"][512:] == payloads["vinculum_rom.bin"]
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, data in payloads.items():
        with open(os.path.join(OUT_DIR, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (name, len(data)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates payloads/files/terminal_font.bin, the 8 x 11 terminal font.

Output: 256 glyphs of 11 bytes; byte r of a glyph is pixel row r (top to
bottom), bit 7 is the leftmost pixel.

Source of the letters: the "6x10" font of the X.Org misc-fixed family
(font-misc-misc), file /usr/share/fonts/X11/misc/6x10.pcf.gz of the Debian
package xfonts-base. Its licence (font-misc-misc COPYING): "Public domain
font.  Share and enjoy."  Install it with
    apt-get install -y --no-install-recommends xfonts-base

Each source glyph (5 pixels of ink in a 6-pixel cell, 7-pixel capitals on
rows 1-7, descenders on rows 8-9) is widened to 6 pixels by doubling its
middle column where ink joins it sideways and then made bold by adding the
pixel to the right of every ink pixel. The result occupies pixels 1-7 of
the 8-pixel cell, so neighbouring characters keep a 1-pixel gap. "A" is set
to its fixed bytes (00 1C 36 63 63 7F 63 63 00 00 00); a handful of glyphs
whose strokes are too dense for the bold treatment, or too wide for the
cell, are drawn by hand below in the same style, as are all of our own symbols (arrows and pictograms at
0x01-0x1F, marked digits, fader symbols, level bars, small numerals, full
block). The glyphs that the source draws too much alike (l and I, colon
and semicolon, 0 and O, ...) are redrawn, and the accented letters are
their base letter with an accent of our own; check() refuses a font in
which two readable glyphs differ in fewer than 4 pixels.

Code page 437 layout for 0x20-0x7E, 0x80-0xAF and 0xE2-0xFE; the output is
deterministic. Python 3 standard library only. Run from anywhere:
    python3 payloads/generate/gen_font.py
"""

import gzip
import os
import struct
import sys

SOURCE = "/usr/share/fonts/X11/misc/6x10.pcf.gz"
HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "..", "files", "terminal_font.bin")

ROWS = 11
EMPTY = [0x00, 0x20, 0x7F, 0xA9, 0xAA, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xCC]

# ---------------------------------------------------------------------------
# PCF reader (only what a bitmap font of this family needs)

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_BYTE_MASK = 1 << 2
PCF_BIT_MASK = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


class PcfFont:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        self.tables = {}
        for i in range(count):
            ttype, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            self.tables[ttype] = (fmt, offset)
        self.data = data
        self._read_accelerators()
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()

    def _table(self, ttype):
        fmt, offset = self.tables[ttype]
        (fmt,) = struct.unpack_from("<i", self.data, offset)
        order = ">" if fmt & PCF_BYTE_MASK else "<"
        return fmt, order, offset + 4

    def _read_accelerators(self):
        ttype = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, order, pos = self._table(ttype)
        self.ascent, self.descent = struct.unpack_from(order + "ii", self.data, pos + 8)

    def _read_metrics(self):
        fmt, order, pos = self._table(PCF_METRICS)
        self.metrics = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(order + "h", self.data, pos)
            pos += 2
            for i in range(n):
                vals = [b - 0x80 for b in self.data[pos : pos + 5]]
                self.metrics.append(tuple(vals))
                pos += 5
        else:
            (n,) = struct.unpack_from(order + "i", self.data, pos)
            pos += 4
            for i in range(n):
                self.metrics.append(struct.unpack_from(order + "hhhhh", self.data, pos))
                pos += 12

    def _read_bitmaps(self):
        fmt, order, pos = self._table(PCF_BITMAPS)
        self.bitmap_format = fmt
        (n,) = struct.unpack_from(order + "i", self.data, pos)
        pos += 4
        self.offsets = struct.unpack_from(order + "%di" % n, self.data, pos)
        pos += 4 * n + 16
        self.bitmap_start = pos

    def _read_encodings(self):
        fmt, order, pos = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(order + "hhhhh", self.data, pos)
        pos += 10
        cols = max2 - min2 + 1
        total = cols * (max1 - min1 + 1)
        indices = struct.unpack_from(order + "%dH" % total, self.data, pos)
        self.encoding = {}
        for k, index in enumerate(indices):
            if index != 0xFFFF:
                self.encoding[((k // cols + min1) << 8) | (k % cols + min2)] = index

    def glyph(self, code):
        """Returns {(row, col): 1} in cell coordinates, row 0 = top of the cell."""
        index = self.encoding[code]
        lsb, rsb, _width, ascent, descent = self.metrics[index]
        fmt = self.bitmap_format
        pad = 1 << (fmt & 3)
        unit = 1 << ((fmt >> 4) & 3)
        width = rsb - lsb
        row_bytes = (width + pad * 8 - 1) // (pad * 8) * pad
        start = self.bitmap_start + self.offsets[index]
        pixels = set()
        for y in range(ascent + descent):
            raw = bytearray(self.data[start + y * row_bytes : start + (y + 1) * row_bytes])
            if unit > 1 and bool(fmt & PCF_BYTE_MASK) != bool(fmt & PCF_BIT_MASK):
                for u in range(0, row_bytes, unit):
                    raw[u : u + unit] = raw[u : u + unit][::-1]
            for x in range(width):
                byte = raw[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if fmt & PCF_BIT_MASK else (byte >> (x % 8)) & 1
                if bit:
                    pixels.add((self.ascent - ascent + y, lsb + x))
        return pixels


# ---------------------------------------------------------------------------
# From the 6-pixel source cell to the bold 8-pixel cell


def convert(pixels):
    """Widens one source glyph to 6 pixels and emboldens it to 7."""
    src = [0] * ROWS
    for r, c in pixels:
        if not 0 <= r < 10 or not 0 <= c < 5:
            raise ValueError("ink outside the expected source cell at %d,%d" % (r, c))
        src[r] |= 0x10 >> c
    bold = []
    for s in src:
        thin = 0
        for c, pixel in enumerate((1, 2, 3, 5, 6)):
            if s & (0x10 >> c):
                thin |= 0x80 >> pixel
        # The middle column widens with its row only where ink joins it
        # sideways; a lone middle pixel (a stem) stays one pixel thin.
        if s & 0x04 and s & 0x0A:
            thin |= 0x80 >> 4
        bold.append(thin | (thin >> 1))
    return bold


def art(*lines):
    """A hand-drawn glyph: up to 11 rows of 8 characters, '#' is ink."""
    if len(lines) > ROWS:
        raise ValueError("too many rows")
    out = []
    for line in lines:
        if len(line) > 8:
            raise ValueError("row wider than 8 pixels: %r" % line)
        value = 0
        for k, ch in enumerate(line):
            if ch == "#":
                value |= 0x80 >> k
        out.append(value)
    return out + [0] * (ROWS - len(out))


# Letters and signs whose source strokes lie too close for the bold
# treatment; drawn in the same style by hand (rows 1-7 body, 8-9 descender).
HAND_DRAWN = {
    ord("A"): [0x00, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0x00, 0x00, 0x00],
    ord("#"): art("", " ##  ## ", " ##  ## ", "########", " ##  ## ", "########", " ##  ## ", " ##  ## "),
    ord("$"): art("   ##   ", "  ######", " ## ##  ", "  ##### ", "   ## ##", "   ## ##", " ###### ", "   ##   "),
    ord("%"): art("", " ##   ##", " ##  ## ", "    ##  ", "   ##   ", "  ##    ", " ##  ## ", "##   ## "),
    ord("&"): art("", "  ###   ", " ## ##  ", "  ###   ", " ### ## ", "## ###  ", "##  ##  ", " ### ## "),
    ord("@"): art("", "  ##### ", " ##   ##", " ## ####", " ## ## #", " ## ####", " ##     ", "  ##### "),
    ord("M"): art("", " ##   ##", " ### ###", " #######", " ## # ##", " ##   ##", " ##   ##", " ##   ##"),
    ord("N"): art("", " ##   ##", " ###  ##", " #### ##", " ## ####", " ##  ###", " ##   ##", " ##   ##"),
    ord("W"): art("", " ##   ##", " ##   ##", " ##   ##", " ## # ##", " #######", " ### ###", " ##   ##"),
    ord("m"): art("", "", "", " ### ## ", " #######", " ## # ##", " ## # ##", " ##   ##"),
    ord("w"): art("", "", "", " ##   ##", " ##   ##", " ## # ##", " #######", "  ## ## "),
    ord("*"): art("", "", "  ## ## ", "   ###  ", " #######", "   ###  ", "  ## ## "),
    # Theta is the round oval with a bar (the source's was the 8 with its
    # waist filled in), sigma a narrow bowl under a long bar (it was an o).
    0xE9: art("", "   ###  ", "  ## ## ", " ##   ##", " #######", " ##   ##", "  ## ## ", "   ###  "),
    0xE5: art("", "", "", "  ######", " ##  ## ", " ##  ## ", " ##  ## ", "  ####  "),
    ord("{"): art("", "    ### ", "   ##   ", "   ##   ", " ###    ", "   ##   ", "   ##   ", "    ### "),
    ord("}"): art("", " ###    ", "   ##   ", "   ##   ", "    ### ", "   ##   ", "   ##   ", " ###    "),
    ord("<"): art("", "     ## ", "    ##  ", "   ##   ", "  ##    ", "   ##   ", "    ##  ", "     ## "),
    ord(">"): art("", "  ##    ", "   ##   ", "    ##  ", "     ## ", "    ##  ", "   ##   ", "  ##    "),
    ord("9"): art("", "  ####  ", " ##  ## ", " ##  ## ", "  ##### ", "     ## ", "    ##  ", "  ###   "),
    ord("j"): art("", "     ## ", "", "    ### ", "     ## ", "     ## ", "     ## ", "     ## ", " ##  ## ", "  ####  "),
    # Six-pixel-wide signs of the source, drawn for the 8-pixel cell.
    0x91: art("", "", "", " ### ## ", "   ## ##", " #######", "## ##   ", " ### ###"),
    0x92: art("", "  ######", " ## ##  ", "##  ##  ", "####### ", "##  ##  ", "##  ##  ", "##  ####"),
    0x9E: art("", "####    ", "##  ##  ", "##  ##  ", "####### ", "##  ##  ", "##  ### ", "##   ## "),
    0xAB: art("##      ", "##   ## ", "##  ##  ", "   ##   ", "  ## ###", " ##    #", "##    # ", "     ###"),
    0xAC: art("##      ", "##   ## ", "##  ##  ", "   ##   ", "  ##  # ", " ##  ## ", "##  ####", "      # "),
    0xAE: art("", "", "  ## ## ", " ## ##  ", "## ##   ", " ## ##  ", "  ## ## "),
    0xAF: art("", "", "## ##   ", " ## ##  ", "  ## ## ", " ## ##  ", "## ##   "),
    0xFB: art("", "    ####", "    ##  ", "    ##  ", "##  ##  ", " ## ##  ", "  ####  ", "   ###  "),
    ord("~"): art("", "  ### ##", " ## ### ", "", "", "", "", ""),
}

# Glyphs redrawn so that no two of them read alike on the terminal. In the
# source the l is the I with a shorter top bar, the 0 an O with bevelled
# corners, the c an o with a one-row gap, the G a C with one pixel more, the
# D a B without its waist, ) a > with a straight middle, ! a | with a gap,
# and the full stop, colon, comma and semicolon are small crosses whose lower
# part runs into the descender rows. Here dots are 2 x 2 like the strokes and
# only comma and semicolon reach below the baseline; parentheses reach row 8.
DISTINCT = {
    # l: a flag at the top left and a tail at the bottom right (I has bars on
    # both sides, 1 a slanted flag and a foot, | runs into the descender).
    ord("l"): art("", "  ###   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "    ### "),
    ord("|"): art("", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   "),
    ord("!"): art("", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "", "   ##   ", "   ##   "),
    # The inverted exclamation mark hangs below the baseline; in the source
    # it was an i without serifs.
    0xAD: art("", "", "", "   ##   ", "   ##   ", "", "   ##   ", "   ##   ", "   ##   ", "   ##   "),
    # 0: slashed (O stays open).
    ord("0"): art("", "  ##### ", " ##   ##", " ##  ###", " ## ####", " #### ##", " ###  ##", "  ##### "),
    ord("."): art("", "", "", "", "", "", "   ##   ", "   ##   "),
    ord(","): art("", "", "", "", "", "", "   ##   ", "   ##   ", "   ##   ", "  ##    "),
    ord(":"): art("", "", "   ##   ", "   ##   ", "", "", "   ##   ", "   ##   "),
    ord(";"): art("", "", "   ##   ", "   ##   ", "", "", "   ##   ", "   ##   ", "   ##   ", "  ##    "),
    ord("c"): art("", "", "", "  ##### ", " ##     ", " ##     ", " ##     ", "  ##### "),
    ord("G"): art("", "  ##### ", " ##   ##", " ##     ", " ## ####", " ##   ##", " ##   ##", "  ##### "),
    ord("D"): art("", " #####  ", "  ## ## ", "  ##  ##", "  ##  ##", "  ##  ##", "  ## ## ", " #####  "),
    ord("("): art("", "    ##  ", "   ##   ", "  ##    ", "  ##    ", "  ##    ", "  ##    ", "   ##   ", "    ##  "),
    ord(")"): art("", "  ##    ", "   ##   ", "    ##  ", "    ##  ", "    ##  ", "    ##  ", "   ##   ", "  ##    "),
}

# Accents over the lowercase letters, whose bodies take rows 3-7: acute,
# grave, circumflex and tilde on rows 0-1, the diaeresis on row 1 alone and
# wider than the circumflex's foot, so that no two accents share their lower
# row. Over the dotless i the grave moves left, clear of where the dot was.
ACUTE = ["     ## ", "    ##  "]
GRAVE = ["  ##    ", "   ##   "]
GRAVE_I = [" ##     ", "  ##    "]
CIRCUMFLEX = ["   ###  ", "  ## ## "]
DIAERESIS = ["", " ##   ##"]
TILDE = ["  ### ##", " ## ### "]
DOTLESS_I = "dotless i"

ACCENTED = {
    0x81: ("u", DIAERESIS),
    0x82: ("e", ACUTE),
    0x83: ("a", CIRCUMFLEX),
    0x84: ("a", DIAERESIS),
    0x85: ("a", GRAVE),
    0x88: ("e", CIRCUMFLEX),
    0x89: ("e", DIAERESIS),
    0x8A: ("e", GRAVE),
    0x8B: (DOTLESS_I, DIAERESIS),
    0x8C: (DOTLESS_I, CIRCUMFLEX),
    0x8D: (DOTLESS_I, GRAVE_I),
    0x93: ("o", CIRCUMFLEX),
    0x94: ("o", DIAERESIS),
    0x95: ("o", GRAVE),
    0x96: ("u", CIRCUMFLEX),
    0x97: ("u", GRAVE),
    0x98: ("y", DIAERESIS),
    0xA0: ("a", ACUTE),
    0xA1: (DOTLESS_I, ACUTE),
    0xA2: ("o", ACUTE),
    0xA3: ("u", ACUTE),
    0xA4: ("n", TILDE),
}

# Accented letters drawn whole: the capital E with its acute is a row shorter
# (rows 2-7) under it, and the ring of the a is hollow, so that it never
# reads as the circumflex.
ACCENTED_WHOLE = {
    0x86: art("   ##   ", "  #  #  ", "   ##   ", "  ##### ", "      ##", "  ######", " ##   ##", "  ######"),
    0x90: art("     ## ", "    ##  ", " #######", " ##     ", " ###### ", " ##     ", " ##     ", " #######"),
}


def accented(glyphs, base, accent):
    if base == DOTLESS_I:
        body = list(glyphs[ord("i")])
        body[1] = 0  # the dot
    else:
        body = list(glyphs[ord(base)])
    assert not any(body[0:3]), "accent over a body that reaches row %d" % next(r for r in range(3) if body[r])
    mark = art(*accent)
    return [b | m for b, m in zip(body, mark)]


# Our own symbols. 0x01 and 0x02 are the desk's "fader down" and "fader up"
# marks used in the console texts and in the Remote's key names (s37 with
# 0x01 is the key with the down arrow); 0x1A is the right arrow.
OWN = {
    0x01: art("", " ###### ", " ###### ", "   ##   ", "   ##   ", " ###### ", "  ####  ", "   ##   "),
    0x02: art("", "   ##   ", "  ####  ", " ###### ", "   ##   ", "   ##   ", " ###### ", " ###### "),
    0x03: art("", " ## ##  ", "####### ", "####### ", " #####  ", "  ###   ", "   #    "),
    0x04: art("", "   #    ", "  ###   ", " #####  ", "####### ", " #####  ", "  ###   ", "   #    "),
    0x05: art("", "  ###   ", "  ###   ", "## # ## ", "####### ", "## # ## ", "   #    ", "  ###   "),
    0x06: art("", "   #    ", "  ###   ", " #####  ", "####### ", "####### ", "   #    ", "  ###   "),
    0x07: art("", "", "", "  ####  ", " ###### ", " ###### ", "  ####  "),
    0x08: art("########", "########", "########", "##    ##", "#      #", "#      #", "##    ##", "########", "########", "########", "########"),
    0x09: art("", "", "  ####  ", " ##  ## ", " #    # ", " #    # ", " ##  ## ", "  ####  "),
    0x0A: art("########", "########", "##    ##", "# #### #", "# #### #", "# #### #", "# #### #", "##    ##", "########", "########", "########"),
    0x0B: art("", "   #### ", "     ## ", "    # # ", "  ###   ", " ## ##  ", " ## ##  ", "  ###   "),
    0x0C: art("", "  ####  ", " ##  ## ", " ##  ## ", "  ####  ", "   ##   ", " ###### ", "   ##   "),
    0x0D: art("", "  ######", "  ##  ##", "  ######", "  ##    ", "  ##    ", " ###    ", "####    "),
    0x0E: art("", " #######", " ##   ##", " #######", " ##   ##", " ##  ###", "### ####", "##   ## "),
    0x0F: art("", "   ##   ", "## ## ##", " ###### ", "###  ###", " ###### ", "## ## ##", "   ##   "),
    0x10: art("", " #      ", " ###    ", " #####  ", " ###### ", " #####  ", " ###    ", " #      "),
    0x11: art("", "      # ", "    ### ", "  ##### ", " ###### ", "  ##### ", "    ### ", "      # "),
    0x12: art("", "   ##   ", "  ####  ", " ###### ", "   ##   ", " ###### ", "  ####  ", "   ##   "),
    0x13: art("", " ## ##  ", " ## ##  ", " ## ##  ", " ## ##  ", " ## ##  ", "", " ## ##  "),
    0x14: art("", "  ######", " ## ## #", " ## ## #", "  #### #", "    ## #", "    ## #", "    ## #"),
    0x15: art("", "  ##### ", " ##     ", "  ####  ", " ##  ## ", "  ####  ", "     ## ", " #####  "),
    0x16: art("", "", "", "", "", " ###### ", " ###### ", " ###### "),
    0x17: art("", "   ##   ", "  ####  ", " ###### ", "   ##   ", " ###### ", "  ####  ", "   ##   ", " ###### "),
    0x18: art("", "   ##   ", "  ####  ", " ###### ", "   ##   ", "   ##   ", "   ##   ", "   ##   "),
    0x19: art("", "   ##   ", "   ##   ", "   ##   ", "   ##   ", " ###### ", "  ####  ", "   ##   "),
    0x1A: art("", "", "    ##  ", "     ## ", " #######", "     ## ", "    ##  "),
    0x1B: art("", "", "  ##    ", " ##     ", "####### ", " ##     ", "  ##    "),
    0x1C: art("", "", "", " ##     ", " ##     ", " ##     ", " #######"),
    0x1D: art("", "", "  #  #  ", " ##  ## ", "########", " ##  ## ", "  #  #  "),
    0x1E: art("", "", "   #    ", "  ###   ", " #####  ", "####### ", "####### "),
    0x1F: art("", "", "####### ", "####### ", " #####  ", "  ###   ", "   #    "),
    # A fader with its knob and a "go" triangle.
    0xBA: art("   ##   ", "   ##   ", "   ##   ", " ###### ", " ###### ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   "),
    0xBB: art("", " ##     ", " ####   ", " ###### ", " #######", " ###### ", " ####   ", " ##     "),
    0xFF: [0xFF] * ROWS,
}

# Small numerals 0 to 20 at 0xCD-0xE1, 3 x 5 digits on rows 1-5.
SMALL_DIGITS = [
    ["###", "# #", "# #", "# #", "###"],
    [" # ", "## ", " # ", " # ", "###"],
    ["###", "  #", "###", "#  ", "###"],
    ["###", "  #", " ##", "  #", "###"],
    ["# #", "# #", "###", "  #", "  #"],
    ["###", "#  ", "###", "  #", "###"],
    ["###", "#  ", "###", "# #", "###"],
    ["###", "  #", " # ", " # ", " # "],
    ["###", "# #", "###", "# #", "###"],
    ["###", "# #", "###", "  #", "###"],
]


def small_numeral(n):
    digits = [int(d) for d in str(n)]
    if len(digits) == 1:
        lines = ["  " + SMALL_DIGITS[n][r] for r in range(5)]
    else:
        lines = [SMALL_DIGITS[digits[0]][r] + " " + SMALL_DIGITS[digits[1]][r] for r in range(5)]
    return art("", *lines)


def build(font):
    glyphs = [[0] * ROWS for _ in range(256)]

    def from_source(code):
        char = bytes([code]).decode("cp437")
        return convert(font.glyph(ord(char)))

    for code in list(range(0x21, 0x7F)) + list(range(0x80, 0xB0)) + list(range(0xE2, 0xFF)):
        if code in (0xA9, 0xAA):
            continue
        glyphs[code] = HAND_DRAWN.get(code) or from_source(code)
    for code, glyph in DISTINCT.items():
        glyphs[code] = glyph
    for code, (base, accent) in ACCENTED.items():
        glyphs[code] = accented(glyphs, base, accent)
    for code, glyph in ACCENTED_WHOLE.items():
        glyphs[code] = glyph
    # The small square sits on the baseline like a bullet of the desk.
    glyphs[0xFE] = art("", "", "", "  ##### ", "  ##### ", "  ##### ", "  ##### ", "  ##### ")
    for code, glyph in OWN.items():
        glyphs[code] = glyph
    # Digits with a mark at their lower left.
    for d in range(10):
        glyph = list(glyphs[0x30 + d])
        glyph[8] |= 0x80
        glyph[9] |= 0xC0
        glyphs[0xB0 + d] = glyph
    # Level bars: glyph 0xC0 + n fills the bottom n rows.
    for n in range(1, 12):
        glyphs[0xC0 + n] = [0] * (ROWS - n) + [0xFF] * n
    for n in range(21):
        glyphs[0xCD + n] = small_numeral(n)
    return glyphs


def check(glyphs):
    assert bytes(glyphs[0x41]) == bytes([0x00, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0, 0, 0])
    for code in range(256):
        assert len(glyphs[code]) == ROWS and all(0 <= b <= 0xFF for b in glyphs[code])
        empty = not any(glyphs[code])
        assert empty == (code in EMPTY), "glyph %02X" % code
    # Glyphs a reader must tell apart differ in at least a 2 x 2 dot's worth
    # of pixels; only a marked digit is drawn like its digit on purpose.
    readable = [c for c in list(range(0x21, 0x7F)) + list(range(0x80, 0xBA)) + list(range(0xE2, 0xFF)) if c not in EMPTY]
    for i, a in enumerate(readable):
        for b in readable[i + 1 :]:
            if 0x30 <= a <= 0x39 and b == a + 0x80:
                continue
            apart = sum(bin(x ^ y).count("1") for x, y in zip(glyphs[a], glyphs[b]))
            assert apart >= 4, "glyphs %02X and %02X differ in %d pixels" % (a, b, apart)
    for n in range(1, 12):
        assert glyphs[0xC0 + n] == [0] * (ROWS - n) + [0xFF] * n
    assert glyphs[0xFF] == [0xFF] * ROWS
    # Row 10 stays free below every letter and sign of the source font.
    for code in list(range(0x21, 0x7F)) + list(range(0x80, 0xB0)):
        assert glyphs[code][10] == 0, "glyph %02X" % code


def show(glyphs, codes):
    for code in codes:
        print("%02X %r" % (code, bytes([code]).decode("cp437")))
        for b in glyphs[code]:
            print("  |" + "".join("#" if b & (0x80 >> k) else "." for k in range(8)) + "|")


def main():
    with gzip.open(SOURCE, "rb") as f:
        font = PcfFont(f.read())
    glyphs = build(font)
    check(glyphs)
    data = b"".join(bytes(g) for g in glyphs)
    assert len(data) == 2816
    if len(sys.argv) > 1 and sys.argv[1] == "--show":
        show(glyphs, range(256))
        return
    os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
    with open(OUTPUT, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (os.path.normpath(OUTPUT), len(data)))


if __name__ == "__main__":
    main()

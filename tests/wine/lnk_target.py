#!/usr/bin/env python3
"""Prints the target path and the arguments of a Windows shortcut (.lnk), as
its Shell Link format (MS-SHLLINK) stores them, one per line:

    tests/wine/lnk_target.py <file.lnk>

The target is the LinkInfo's local base path; exits 1 when the file is no
shortcut or has no such path.
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, IS_UNICODE = 0x10, 0x20, 0x80


def read(path):
    data = open(path, "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("no shell link header")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & HAS_LINK_INFO:
        size = struct.unpack_from("<I", data, at)[0]
        base = struct.unpack_from("<I", data, at + 16)[0]
        if base:
            end = data.index(b"\0", at + base)
            target = data[at + base:end].decode("mbcs" if sys.platform == "win32" else "latin-1")
        at += size
    strings = []
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS):
        if not flags & flag:
            strings.append("")
            continue
        count = struct.unpack_from("<H", data, at)[0]
        width = 2 if flags & IS_UNICODE else 1
        raw = data[at + 2:at + 2 + count * width]
        # Wine counts the terminating NUL too.
        strings.append(raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0"))
        at += 2 + count * width
    return target, strings[3]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    target, arguments = read(sys.argv[1])
    if not target:
        sys.exit(1)
    print(target)
    print(arguments)

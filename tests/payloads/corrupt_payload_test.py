#!/usr/bin/env python3
"""A payload folder with one damaged file is refused, and the refusal names it.

Usage: corrupt_payload_test.py <source dir> <payload dir> <work dir> <cmake>

Every kind of damage goes through the framing check directly; three of
them also through a real configure of the project (configure only, tests
off), which must fail with a message naming the file.
"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys

SOURCE, PAYLOADS, WORK, CMAKE = sys.argv[1:5]

found = importlib.util.spec_from_file_location("check_payloads", os.path.join(SOURCE, "payloads", "check_payloads.py"))
check_payloads = importlib.util.module_from_spec(found)
found.loader.exec_module(check_payloads)


def flip(offset):
    def damage(data):
        data[offset] ^= 0x01
    return damage


def eighty_row(address, count):
    """count bytes 0x80 in the row at address, the sum trailer made right again."""
    def damage(data):
        data[address:address + count] = b"\x80" * count
        total = sum(data[:-2]) & 0xFFFF
        data[-2:] = bytes((total >> 8, total & 0xFF))
    return damage


# (case, file, damage): each must be refused with a message naming the file.
CASES = [
    ("console byte", "console_image.bin", flip(1000)),
    ("console trailer", "console_image.bin", flip(-1)),
    ("remote trailer", "remote_image.bin", flip(-2)),
    ("receiver byte", "receiver_image.bin", flip(4096)),
    ("vexpod boot byte", "vexpod_boot.bin", flip(0)),
    ("vexpod image trailer", "vexpod_image.bin", flip(-1)),
    ("vinculum header name", "vinculum_file.bin", flip(3)),
    ("vinculum header version", "vinculum_file.bin", flip(52)),
    ("vinculum header padding", "vinculum_file.bin", flip(300)),
    ("vinculum rom differs", "vinculum_rom.bin", flip(65535)),
    ("vinculum file body differs", "vinculum_file.bin", flip(512)),
    ("remote one byte short", "remote_image.bin", lambda data: data.pop()),
    ("remote row of 120 0x80", "remote_image.bin", eighty_row(0x0080, 120)),
    ("receiver row of 120 0x80", "receiver_image.bin", eighty_row(0x2000 + 0x80, 120)),
]
CONFIGURED = ("console trailer", "vinculum rom differs", "remote one byte short", "remote row of 120 0x80")


def damaged_copy(case, name, damage):
    folder = os.path.join(WORK, case.replace(" ", "_"))
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(PAYLOADS, folder)
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    damage(data)
    with open(path, "wb") as f:
        f.write(data)
    return folder, path


def main():
    failures = []
    if check_payloads.check(PAYLOADS):
        failures.append("the shipped payloads are refused: %s" % check_payloads.check(PAYLOADS))
    build = os.path.join(WORK, "build")
    for case, name, damage in CASES:
        folder, path = damaged_copy(case, name, damage)
        faults = check_payloads.check(folder)
        if len(faults) != 1 or path not in faults[0]:
            failures.append("%s: check gave %r" % (case, faults))
        if case in CONFIGURED:
            run = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-DKX_TESTS=OFF", "-DKX_PAYLOAD_DIR=" + folder],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            output = " ".join(run.stdout.split())
            if run.returncode == 0 or not re.search(r"\s%s[:\s]" % re.escape(path), output):
                failures.append("%s: configure returned %d without naming %s:\n%s"
                                % (case, run.returncode, path, run.stdout[-3000:]))
    for failure in failures:
        print("FAIL " + failure)
    print("%d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

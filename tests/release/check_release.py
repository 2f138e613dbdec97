#!/usr/bin/env python3
"""Checks a release package made by scripts/release.sh against the Windows
build it came from:

    tests/release/check_release.py <package.zip> <Windows build folder> [--ca CERT]

The zip holds, in one folder named after Kxsfupdt's version, exactly the three
programs (byte for byte those of the build; with --ca, signed by a
certificate that CERT vouches for, and the build's bytes once the signature
is taken off again; without it, unsigned), the guide (Windows line ends,
the version filled in, every command of the service menu explained, the
failure records and how kxlog reads them) and the sums file (whose sums are
those of the programs in the zip); every entry carries the same fixed date. Prints what is wrong and exits 1, else 0.
"""
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

PROGRAMS = ("Kxsfupdt.exe", "kxclean.exe", "kxlog.exe")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def version():
    text = open(os.path.join(ROOT, "resources", "version.h")).read()
    return re.search(r'#define KX_UPDATER_VERSION_TEXT "([^"]+)"', text).group(1)


def service_menu_commands():
    """The texts of the service menu's commands, as the File menu shows them."""
    text = open(os.path.join(ROOT, "resources", "Kxsfupdt.rc")).read()
    menu = text[text.index("MenuST MENU"):]
    menu = menu[:menu.index("\nEND")]
    return [t.replace("&", "") for t in re.findall(r'MENUITEM "([^"]+)"', menu)]


def signature_size(pe):
    """The size of the Authenticode signature in a PE file; 0 without one."""
    header = struct.unpack_from("<I", pe, 0x3C)[0]
    optional = header + 24
    magic = struct.unpack_from("<H", pe, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    return struct.unpack_from("<I", pe, directories + 4 * 8 + 4)[0]


def without_checksum(pe):
    """The file with its header's checksum blanked (signing sets it anew)."""
    data = bytearray(pe)
    checksum = struct.unpack_from("<I", pe, 0x3C)[0] + 24 + 64
    data[checksum:checksum + 4] = b"\0\0\0\0"
    return bytes(data)


def unsigned(pe):
    """The file as it was before signing, its checksum blanked: osslsigncode
    takes the signature off (the padding to 8 bytes that signing added
    stays)."""
    with tempfile.TemporaryDirectory() as folder:
        signed, bare = os.path.join(folder, "in.exe"), os.path.join(folder, "out.exe")
        open(signed, "wb").write(pe)
        subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", bare],
                       check=True, capture_output=True)
        return without_checksum(open(bare, "rb").read())


def verified(path_or_bytes, ca):
    """True when osslsigncode finds a signature that CERT vouches for."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "file")
        open(path, "wb").write(path_or_bytes)
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path],
                             capture_output=True, text=True)
    return run.returncode == 0 and "Signature verification: ok" in run.stdout


def main(zip_path, build, ca=None):
    problems = []
    folder = f"Kxsfupdt-{version()}"
    if os.path.basename(zip_path) != folder + ".zip":
        problems.append(f"the package is not named {folder}.zip")
    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        want = [f"{folder}/{n}" for n in PROGRAMS + ("Guide.txt", "SHA256SUMS.txt")]
        if names != want:
            problems.append(f"entries {names}, expected {want}")
            return problems
        if len({i.date_time for i in infos}) != 1:
            problems.append("the entries carry different dates")
        files = {n.split("/", 1)[1]: z.read(n) for n in names}

    for exe in PROGRAMS:
        with open(os.path.join(build, exe), "rb") as f:
            built = f.read()
        packed = files[exe]
        if ca is None:
            if signature_size(packed) != 0:
                problems.append(f"{exe} in the package is signed, and no certificate was given")
            elif packed != built:
                problems.append(f"{exe} in the package is not the build's")
            continue
        if signature_size(packed) == 0:
            problems.append(f"{exe} in the package is not signed")
            continue
        if not verified(packed, ca):
            problems.append(f"{exe}'s signature does not verify against {ca}")
        bare, built = unsigned(packed), without_checksum(built)
        if bare[:len(built)] != built or bare[len(built):].strip(b"\0") or len(bare) - len(built) > 7:
            problems.append(f"{exe} in the package, its signature taken off, is not the build's")

    sums = files["SHA256SUMS.txt"].decode("ascii").splitlines()
    want_sums = [f"{hashlib.sha256(files[e]).hexdigest()}  {e}" for e in PROGRAMS]
    if sums != want_sums:
        problems.append(f"SHA256SUMS.txt says {sums}, the programs give {want_sums}")

    guide = files["Guide.txt"]
    if guide.count(b"\n") == 0 or guide.count(b"\n") != guide.count(b"\r\n"):
        problems.append("Guide.txt does not end every line with CR LF")
    text = guide.decode("ascii")
    if "@VERSION@" in text or version() not in text.splitlines()[0]:
        problems.append("Guide.txt's first line does not name the version")
    for command in service_menu_commands():
        if command not in text:
            problems.append(f"Guide.txt does not explain {command!r}")
    for needed in ("ST", "TEMP\\log.txt", "kxclean", "VaDiz.sys", "Kx-Glow",
                   "C:\\ProgramData\\Kxsfupdt", "kxlog --summary"):
        if needed not in text:
            problems.append(f"Guide.txt does not mention {needed}")
    return problems


if __name__ == "__main__":
    args = sys.argv[1:]
    ca = None
    if len(args) == 4 and args[2] == "--ca":
        ca = args[3]
        args = args[:2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    found = main(args[0], args[1], ca)
    for p in found:
        print("release package:", p)
    sys.exit(1 if found else 0)

#!/usr/bin/env python3
"""Checks a release package made by scripts/release.sh against the Windows
build it came from:

    tests/release/check_release.py <package.zip> <Windows build folder>

The zip holds, in one folder named after Kxsfupdt's version, exactly the three
programs (byte for byte those of the build), the guide (Windows line ends,
the version filled in, every command of the service menu explained, the
failure records and how kxlog reads them) and the sums file (whose sums are
those of the programs in the zip); every entry carries the same fixed date. Prints what is wrong and exits 1, else 0.
"""
import hashlib
import os
import re
import sys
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


def main(zip_path, build):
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
            if files[exe] != f.read():
                problems.append(f"{exe} in the package is not the build's")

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
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    found = main(sys.argv[1], sys.argv[2])
    for p in found:
        print("release package:", p)
    sys.exit(1 if found else 0)

#!/usr/bin/env python3
"""Checks the Windows Installer package made by scripts/release.sh against
the zip made with it, through msitools (msiinfo, msiextract):

    tests/release/check_msi.py <package.msi> <package.zip> [--ca CERT]

- the files: exactly Kxsfupdt.exe, kxclean.exe, kxlog.exe and Guide.txt,
  the zip's bytes, 64-bit components in C:\\Program Files\\ZANTIKO\\Kxsfupdt;
  per machine (ALLUSERS 1, template x64);
- the Start-menu folder ZANTIKO: its four shortcuts, their targets and
  arguments (ST for service mode, --latest for kxlog);
- Apps & features: name, publisher, version, size (ARPSIZE, in KB, the four
  files');
- the upgrade rule: one upgrade code for every version, the product code
  derived from the version, an older version found and removed, a newer one
  refused with a message;
- the per-machine folder and MACBLOCK: the action DLL's entries, MACBLOCK
  checked before anything changes (a secure property, so that it reaches
  the elevated side), the folder prepared as the system after
  the files are in, from "[CommonAppDataFolder]Kxsfupdt|[MACBLOCK]", and no
  component that owns the folder (so that removing the package leaves it);
- the signature: with --ca, one that CERT vouches for; without it, none.

Prints what is wrong and exits 1, else 0.
"""
import os
import re
import subprocess
import sys
import tempfile
import uuid
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UPGRADE_CODE = "{EB5FECCD-C830-4F1B-BFD7-F2E92B4ED737}"
FILES = ("Kxsfupdt.exe", "kxclean.exe", "kxlog.exe", "Guide.txt")
# Name, target, arguments.
SHORTCUTS = {
    ("Kxsfupdt", "[INSTALLDIR]Kxsfupdt.exe", ""),
    ("Kxsfupdt (service mode)", "[INSTALLDIR]Kxsfupdt.exe", "ST"),
    ("Newest failure record", "[INSTALLDIR]kxlog.exe", "--latest"),
    ("Service history", "[INSTALLDIR]kxlog.exe", "--history"),
    ("Technician guide", "[INSTALLDIR]Guide.txt", ""),
}
# Custom action types: a DLL from the Binary table (1), deferred (1024),
# as the system (2048); a property set from a formatted text (51).
DLL_ACTION, DEFERRED, NO_IMPERSONATE, SET_PROPERTY = 1, 1024, 2048, 51


def version():
    text = open(os.path.join(ROOT, "resources", "version.h")).read()
    return re.search(r'#define KX_UPDATER_VERSION_TEXT "([^"]+)"', text).group(1)


def table(msi, name):
    """The rows of a table as dicts by column name. msiinfo writes the
    streams of a binary column into the current folder: a folder of its own."""
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name], check=True,
                             capture_output=True, text=True, cwd=folder).stdout.splitlines()
    columns = out[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in out[3:]]


def summary(msi):
    out = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                         text=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def check(msi, zip_path, ca=None):
    problems = []
    want_version = version()
    if os.path.basename(msi) != f"Kxsfupdt-{want_version}.msi":
        problems.append(f"the package is not named Kxsfupdt-{want_version}.msi")
    with zipfile.ZipFile(zip_path) as z:
        zipped = {n.split("/", 1)[1]: z.read(n) for n in z.namelist()}

    # The files, their place and their bytes.
    directories = {r["Directory"]: r for r in table(msi, "Directory")}

    components = {r["Component"]: r for r in table(msi, "Component")}
    files = table(msi, "File")
    if sorted(r["FileName"] for r in files) != sorted(FILES):
        problems.append(f"files {[r['FileName'] for r in files]}, expected {list(FILES)}")
    for r in files:
        component = components[r["Component_"]]
        if component["Directory_"] != "INSTALLDIR" or \
                (directories["INSTALLDIR"]["Directory_Parent"], directories["INSTALLDIR"]["DefaultDir"]) != \
                ("ZantikoFolder", "Kxsfupdt") or \
                (directories["ZantikoFolder"]["Directory_Parent"], directories["ZantikoFolder"]["DefaultDir"]) != \
                ("ProgramFiles64Folder", "ZANTIKO"):
            problems.append(f"{r['FileName']} is not in ProgramFiles64Folder\\ZANTIKO\\Kxsfupdt")
        if not int(component["Attributes"]) & 256:
            problems.append(f"the component of {r['FileName']} is not 64-bit")
        if int(r["FileSize"]) != len(zipped.get(r["FileName"], b"")):
            problems.append(f"{r['FileName']}'s size in the File table is not the zip's")
    with tempfile.TemporaryDirectory() as folder:
        # msiextract puts the Binary table beside it, wherever -C says.
        subprocess.run(["msiextract", "-C", folder, os.path.abspath(msi)], check=True,
                       capture_output=True, cwd=folder)
        for name in FILES:
            path = os.path.join(folder, "ZANTIKO", "Kxsfupdt", name)
            if not os.path.exists(path) or open(path, "rb").read() != zipped[name]:
                problems.append(f"{name} in the package is not the zip's")

    # Per machine, 64-bit, Apps & features.
    properties = {r["Property"]: r["Value"] for r in table(msi, "Property")}
    info = summary(msi)
    if info.get("Template") != "x64;1033":
        problems.append(f"the package's template is {info.get('Template')}, not x64;1033")
    want_product = "{" + str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), "Kxsfupdt " + want_version)).upper() + "}"
    size_kb = -(-sum(len(zipped[n]) for n in FILES) // 1024)
    for name, want in (("ALLUSERS", "1"), ("Manufacturer", "ZANTIKO"),
                       ("ProductName", f"Kxsfupdt {want_version}"),
                       ("ProductVersion", want_version), ("UpgradeCode", UPGRADE_CODE),
                       ("ProductCode", want_product), ("ARPSIZE", str(size_kb)),
                       ("SecureCustomProperties",
                        "MACBLOCK;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED")):
        if properties.get(name) != want:
            problems.append(f"property {name} is {properties.get(name)!r}, expected {want!r}")

    # The Start menu.
    shortcuts = table(msi, "Shortcut")
    got = {(r["Name"], r["Target"], r["Arguments"]) for r in shortcuts}
    if got != SHORTCUTS or len(shortcuts) != len(SHORTCUTS):
        problems.append(f"shortcuts {sorted(got)}, expected {sorted(SHORTCUTS)}")
    for r in shortcuts:
        if r["Directory_"] != "ZantikoMenu" or directories["ZantikoMenu"]["DefaultDir"] != "ZANTIKO" \
                or directories["ZantikoMenu"]["Directory_Parent"] != "ProgramMenuFolder":
            problems.append(f"shortcut {r['Name']} is not in the Start menu's ZANTIKO folder")
    if not any(r["DirProperty"] == "ZantikoMenu" and r["InstallMode"] == "2"
               for r in table(msi, "RemoveFile")):
        problems.append("the Start menu's ZANTIKO folder is not removed with the package")

    # The upgrade rule.
    upgrades = {(r["VersionMin"], r["VersionMax"], int(r["Attributes"]), r["ActionProperty"])
                for r in table(msi, "Upgrade") if r["UpgradeCode"] == UPGRADE_CODE}
    # Older (up to this version, not included) removed; newer (from this
    # version, not included) only detected.
    want_upgrades = {("", want_version, 1, "WIX_UPGRADE_DETECTED"),
                     (want_version, "", 2, "WIX_DOWNGRADE_DETECTED")}
    if upgrades != want_upgrades:
        problems.append(f"upgrade rows {sorted(upgrades)}, expected {sorted(want_upgrades)}")
    conditions = {r["Condition"]: r["Description"] for r in table(msi, "LaunchCondition")}
    if "A newer Kxsfupdt is already installed" not in conditions.get("NOT WIX_DOWNGRADE_DETECTED", ""):
        problems.append("an older package is not refused with a message")
    execute = {r["Action"]: r for r in table(msi, "InstallExecuteSequence")}
    ui = {r["Action"]: r for r in table(msi, "InstallUISequence")}
    if "RemoveExistingProducts" not in execute:
        problems.append("a newer package does not remove the older one")

    # The per-machine folder and MACBLOCK.
    actions = {r["Action"]: r for r in table(msi, "CustomAction")}
    binaries = {r["Name"] for r in table(msi, "Binary")}

    def sequence(steps, action):
        return int(steps[action]["Sequence"]) if action in steps else -1

    for steps, where in ((execute, "InstallExecuteSequence"), (ui, "InstallUISequence")):
        at = sequence(steps, "CheckMacBlock")
        if not 0 < at < sequence(steps, "CostInitialize") or steps["CheckMacBlock"]["Condition"] != "NOT REMOVE":
            problems.append(f"MACBLOCK is not checked before anything changes in {where}")
    def kind(action):  # the base type and whether it is deferred
        kind = int(action.get("Type", "-1"))
        return kind & 0x3F, bool(kind & DEFERRED)

    check_action = actions.get("CheckMacBlock", {})
    if (kind(check_action), check_action.get("Source"), check_action.get("Target")) != \
            ((DLL_ACTION, False), "KxSetup", "CheckMacBlock"):
        problems.append(f"CheckMacBlock is {check_action}, not the DLL's, immediate")
    prepare = actions.get("PrepareMachineFolder", {})
    if (prepare.get("Type"), prepare.get("Source"), prepare.get("Target")) != \
            (str(DLL_ACTION | DEFERRED | NO_IMPERSONATE), "KxSetup", "PrepareMachineFolder"):
        problems.append(f"PrepareMachineFolder is {prepare}, not the DLL's, deferred, as the system")
    data = actions.get("SetPrepareMachineFolder", {})
    if (kind(data), data.get("Source"), data.get("Target")) != \
            ((SET_PROPERTY, False), "PrepareMachineFolder", "[CommonAppDataFolder]Kxsfupdt|[MACBLOCK]"):
        problems.append(f"the folder's action gets {data}")
    if not sequence(execute, "InstallFiles") < sequence(execute, "SetPrepareMachineFolder") < \
            sequence(execute, "PrepareMachineFolder") < sequence(execute, "InstallFinalize") or \
            execute.get("PrepareMachineFolder", {}).get("Condition") != "NOT REMOVE":
        problems.append("the per-machine folder is not prepared between InstallFiles and InstallFinalize")
    if "KxSetup" not in binaries:
        problems.append("the action DLL is not in the Binary table")
    for r in directories.values():
        if r["Directory_Parent"] == "CommonAppDataFolder" or r["Directory"] == "CommonAppDataFolder":
            problems.append("a component owns the per-machine folder: removing the package would take it")

    # The signature.
    streams = subprocess.run(["msiinfo", "streams", msi], check=True, capture_output=True,
                             text=True).stdout.split()
    signed = "\x05DigitalSignature" in streams
    if ca is None and signed:
        problems.append("the package is signed, and no certificate was given")
    if ca is not None:
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", msi],
                             capture_output=True, text=True)
        if not signed or run.returncode != 0 or "Signature verification: ok" not in run.stdout:
            problems.append(f"the package's signature does not verify against {ca}")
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
    found = check(args[0], args[1], ca)
    for p in found:
        print("installer package:", p)
    sys.exit(1 if found else 0)

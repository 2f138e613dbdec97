#!/usr/bin/env python3
"""The demo's tours (no keyboard): a tour of every option of the demo's
table, each ending in its success or its named fault within a time limit;
the default bench, on which each of the eleven commands succeeds; both
languages; the held close in every update tour; records of two runs into one
folder that stay apart. Every option and every choice that `kxdemo --help`
lists must have a tour here.

    demo_tours_test.py <kxdemo> [<payloads/files folder>]

KX_JOBS sets how many tours run at once (default 4).
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

KXDEMO = os.path.abspath(sys.argv[1])
PAYLOADS = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "payloads", "files")
TIME_LIMIT = 120  # seconds of real time for one tour
failures = []

OK = "exit code 0"
# The texts that mark each command's success on the default bench.
SUCCESS = {
    101: ["ZANTIKO Updated"],
    102: ["[key E]"],  # the stick's folder is checked for the whole file
    103: ["Vinculum Updated"],
    104: ["New: 00-1F-19- [000001_]", "was already given on"],
    105: ["Remote update? [ENTER] yes", "...OK..."],
    106: ["Receiver update? [ENTER] yes", "...OK..."],
    107: ["idTX: 3  Fn: s1  St: 1", "idTX: 3  Fn: s1  St: 0"],
    108: ["idRX: 5  idTX: 1  signalLevel: 3c  Fn: s1  St: 1", "idTX: 1  signalLevel: 3c  Fn: s1  St: 0"],
    109: ["Vexpod Updated"],
    110: ["Id=7   Smpte"],
    111: [],
}
FAILED = ["No Remote connection", "No Receiver connection", "No Vexpod connection", "...ERROR",
          "Failure record:", "Error USB-Stick", "cannot answer"]

# (name, arguments, texts that must show, texts that must not, exit code, records left)
TOURS = []
for command, texts in SUCCESS.items():
    TOURS.append(("default bench %d" % command, ["--service", "--tour=%d" % command], texts + [OK],
                  FAILED, 0, 0))
TOURS += [
    ("default bench, the normal menu",
     ["--tour=101,102,103,105,106"],
     SUCCESS[101] + SUCCESS[102] + SUCCESS[103] + SUCCESS[105] + SUCCESS[106] + [OK], FAILED, 0, 0),
    ("Spanish, every command",
     ["--spanish", "--service", "--tour=101,102,103,104,105,106,107,108,109,110"],
     ["Proceso:", "ZANTIKO Actualizado", "Vinculum Actualizado",
      "New: 00-1F-19- [000001_]", "Actualizar Remote? [ENTER] si", "Actualizar Receiver? [ENTER] si",
      "idTX: 3  Fn: s1  St: 1", "idRX: 5  idTX: 1  signalLevel: 3c", "Vexpod Actualizado",
      "Id=7   Smpte", OK],
     ["Ningun", "...ERROR", "Failure record:", "cannot answer"], 0, 0),
    ("Spanish, Exit alone", ["--spanish", "--tour=111"], ["Proceso:", OK], ["cannot answer"], 0, 0),
    ("Spanish, a busy desk", ["--spanish", "--busy-desk", "--desks=2", "--tour=101"],
     ["en uso por otro programa?", "[key 2]", "ZANTIKO Actualizado", OK], ["cannot answer"], 0, 0),
    ("Spanish, a stalled desk", ["--spanish", "--desk=stalls", "--tour=101"],
     ["...ERROR...", "Failure record:", OK], ["ZANTIKO Actualizado"], 0, 1),
    ("--admin", ["--admin", "--tour=104"], SUCCESS[104] + [OK], FAILED, 0, 0),
    ("--desk=app", ["--desk=app", "--tour=101"], SUCCESS[101] + [OK], FAILED, 0, 0),
    ("--desk=boot", ["--desk=boot", "--tour=101"], ["ZANTIKO Updated", OK], ["...ERROR"], 0, 0),
    ("--desk=none", ["--desk=none", "--tour=101,103"], ["ZANTIKO not found", OK],
     ["Updated", "...ERROR"], 0, 0),
    ("--desk=stalls", ["--desk=stalls", "--tour=101"], ["...ERROR...", "Failure record:", OK],
     ["ZANTIKO Updated"], 0, 1),
    ("--desks=1", ["--desks=1", "--tour=101"], SUCCESS[101] + [OK], ["desks are connected"], 0, 0),
    ("--desks=2", ["--desks=2", "--tour=101,103"],
     ["2 ZANTIKO desks are connected:", "[key 1]", "ZANTIKO Updated", "Vinculum Updated", OK],
     FAILED, 0, 0),
    ("--desks=3", ["--desks=3", "--service", "--tour=104,105"],
     ["3 ZANTIKO desks are connected:", "[key 1]"] + SUCCESS[104] + SUCCESS[105] + [OK],
     FAILED, 0, 0),
    ("--busy-desk", ["--busy-desk", "--tour=101"],
     ["in use by another program?", "[key 2]", "ZANTIKO Updated", OK], FAILED, 0, 0),
    ("--remote=app", ["--remote=app", "--tour=105"], SUCCESS[105] + [OK], FAILED, 0, 0),
    ("--remote=boot", ["--remote=boot", "--tour=105"],
     ["No Remote connection to KX-LINK?", "Remote TECHNICAL SERVICE update?", "Remote Updated", OK],
     ["...ERROR"], 0, 0),
    ("--remote=none", ["--remote=none", "--tour=105"],
     ["No Remote connection to KX-LINK?", "It has not been received 0x00", OK],
     ["Remote Updated"], 0, 1),
    ("--remote=mute", ["--remote=mute", "--tour=105"], ["...ERROR...", "Failure record:", OK],
     ["...OK..."], 0, 1),
    ("--remote=mute leaves the live test alone", ["--remote=mute", "--service", "--tour=107"],
     ["idTX: 3  Fn: s1  St: 1", OK], ["No Remote connection"], 0, 0),
    ("--remote=flawed", ["--remote=flawed", "--service", "--tour=107"],
     ["idTX: 3  Fn: s1  St: 1", OK], ["St: 0", "No Remote connection"], 0, 0),
    ("--receiver=app", ["--receiver=app", "--tour=106"], SUCCESS[106] + [OK], FAILED, 0, 0),
    ("--receiver=boot", ["--receiver=boot", "--tour=106"],
     ["No Receiver connection to KX-LINK?", "Receiver Updated", OK], ["...ERROR"], 0, 0),
    ("--receiver=none", ["--receiver=none", "--tour=106"],
     ["No Receiver connection to KX-LINK?", "It has not been received 0x00", OK],
     ["Receiver Updated"], 0, 1),
    ("--receiver=mute", ["--receiver=mute", "--tour=106"], ["...ERROR...", "Failure record:", OK],
     ["...OK..."], 0, 1),
    ("--receiver=flawed", ["--receiver=flawed", "--service", "--tour=108"],
     ["idRX: 5  idTX: 1  signalLevel: 3c  Fn: s1  St: 1", OK], ["St: 0", "No Receiver"], 0, 0),
    ("--vexpod=boot", ["--vexpod=boot", "--tour=109"], SUCCESS[109] + [OK], FAILED, 0, 0),
    ("--vexpod=app", ["--vexpod=app", "--tour=110,109"],
     ["Id=7   Smpte", "...ERROR It has not been received 0x00", OK], ["Vexpod Updated"], 0, 1),
    ("--vexpod=none", ["--vexpod=none", "--tour=109,110"],
     ["...ERROR It has not been received 0x00", "No Vexpod connection to KX-LINK?", OK],
     ["Vexpod Updated", "Smpte"], 0, 1),
    ("--vexpod=badecho", ["--vexpod=badecho", "--tour=109"], ["...ERROR BOOT DATA...", OK],
     ["Vexpod Updated"], 0, 1),
    ("--vexpod=silent", ["--vexpod=silent", "--tour=109"],
     ["...ERROR It has not been received 0x00", OK], ["Vexpod Updated"], 0, 1),
    ("--vexpod=noack", ["--vexpod=noack", "--tour=109"], ["...ERROR UPDATATE", OK],
     ["Vexpod Updated", "...ERROR BOOT DATA"], 0, 1),
    ("--mac=ignore", ["--mac=ignore", "--tour=104"],
     ["[OK]", "Current: 00-1F-19- 001234", OK], ["[000001_]"], 0, 0),
    ("--mac=late", ["--mac=late", "--tour=104"], SUCCESS[104] + [OK], [], 0, 0),
    ("--mac=badsum", ["--mac=badsum", "--tour=104"], ["[OK]", "Current: 00-00-00- 000000", OK],
     ["Current: 00-1F-19-", "[000001_]"], 0, 0),
    ("--mac=silent", ["--mac=silent", "--tour=104"], ["[OK]", "Current: 00-00-00- 000000", OK],
     ["Current: 00-1F-19-", "[000001_]"], 0, 0),
    ("--mac=unsaved", ["--mac=unsaved", "--tour=104"], ["was NOT sent", OK], ["[000001_]"], 0, 0),
    ("--mac-block", ["--mac-block=100000-17FFFF", "--tour=104"],
     ["New: 00-1F-19- [100000_]", "New: 00-1F-19- [100001_]", OK], ["[000001_]"], 0, 0),
    ("--mac-block, malformed", ["--mac-block=17FFFF-100000", "--tour=104"],
     ["mac_block.txt cannot be read", OK], ["[000001_]", "[100000_]"], 0, 0),
    ("--mac=busy", ["--mac=busy", "--tour=104"], ["already open in another Kxsfupdt", OK],
     ["[dialog MAC Address]"], 0, 0),
    ("--stick=ok", ["--stick=ok", "--tour=102"], SUCCESS[102] + [OK], FAILED, 0, 0),
    ("--stick=protected", ["--stick=protected", "--tour=102"],
     ["(protected)", "Error USB-Stick.  Try again", "Failure record:", OK], [], 0, 1),
    ("--stick=full", ["--stick=full", "--tour=102"],
     ["(full)", "Error USB-Stick.  Try again", OK], [], 0, 1),
    ("--stick=cut", ["--stick=cut", "--tour=102"], ["(cut)", "Error USB-Stick.  Try again", OK],
     [], 0, 1),
    ("--stick=none", ["--stick=none", "--tour=102"],
     ["drive E: missing", "Error USB-Stick.  Try again", OK], [], 0, 1),
    ("--vinculum=ok", ["--vinculum=ok", "--tour=103"], SUCCESS[103] + [OK], FAILED, 0, 0),
    ("--vinculum=retry", ["--vinculum=retry", "--tour=103"], SUCCESS[103] + [OK], FAILED, 0, 0),
    ("--vinculum=refuse", ["--vinculum=refuse", "--tour=103"], ["...ERROR...", OK],
     ["Vinculum Updated"], 0, 1),
    ("--vinculum=forget", ["--vinculum=forget", "--tour=103"], ["...ERROR...", OK],
     ["Vinculum Updated"], 0, 1),
    ("--vinculum=silent", ["--vinculum=silent", "--tour=103"], ["...ERROR...", OK],
     ["Vinculum Updated"], 0, 1),
    ("--vinculum=drop", ["--vinculum=drop", "--tour=103"], ["...ERROR...", OK],
     ["Vinculum Updated"], 0, 1),
    ("--vinculum=late", ["--vinculum=late", "--tour=103"], ["...ERROR...", OK],
     ["Vinculum Updated"], 0, 1),
    ("a service-mode command without --service", ["--tour=101,104"],
     ["104 (Set MAC Address) is in the menu only in service mode: add --service"], ["Process:"], 2,
     0),
]
# The held close in every update: asked once programming begins, the title
# says so, the update ends, then exit code 1 and one record.
for command, extra in ((101, []), (101, ["--desk=boot"]), (103, []), (105, []), (106, []),
                       (105, ["--remote=boot"]), (109, ["--service"])):
    TOURS.append(("--close-while-programming %d %s" % (command, " ".join(extra)),
                  ["--close-while-programming", "--tour=%d" % command] + extra,
                  ["[another program asks the window to close]", " - closes after programming",
                   "exit code 1", "Failure record:"], ["cannot answer", "exit code 0"], 0, 1))


def run(tour):
    name, args, must, must_not, code, record_count = tour
    with tempfile.TemporaryDirectory() as temp:
        records = os.path.join(temp, "records")
        stick = os.path.join(temp, "stick")
        started = time.time()
        try:
            done = subprocess.run([KXDEMO, "--records=" + records, "--stick-folder=" + stick] + args,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT,
                                  cwd=temp, env=dict(os.environ, TMPDIR=temp))
        except subprocess.TimeoutExpired:
            return name, ["did not end within %d s" % TIME_LIMIT]
        out = (done.stdout + done.stderr).decode("utf-8", "replace")
        problems = []
        if done.returncode != code:
            problems.append("exit code %d, not %d" % (done.returncode, code))
        problems += ["does not show %r" % t for t in must if t not in out]
        problems += ["shows %r" % t for t in must_not if t in out]
        kept = [n for n in os.listdir(records) if n.endswith(".log")] if os.path.isdir(records) else []
        if len(kept) != record_count:
            problems.append("%d records copied out, not %d: %s" % (len(kept), record_count, kept))
        if "--stick=ok" in args or args == ["--service", "--tour=102"]:
            written = os.path.join(stick, "FTRFB.FTD")
            expected = open(os.path.join(PAYLOADS, "vinculum_file.bin"), "rb").read()
            if not os.path.exists(written) or open(written, "rb").read() != expected:
                problems.append("the stick's folder does not hold the whole FTRFB.FTD")
        if problems:
            problems.append("took %.1f s; last lines:\n%s" %
                            (time.time() - started, "\n".join(out.rstrip().split("\n")[-12:])))
        return name, problems


def options_of_the_demo():
    """Every option and choice that the demo's usage text lists."""
    usage = subprocess.run([KXDEMO, "--help"], capture_output=True, text=True, timeout=30).stdout
    found = []
    for line in usage.split("\n"):
        m = re.match(r"^  (--[a-z-]+)(?:=(\S+))?$", line)
        if not m:
            continue
        name, values = m.group(1), m.group(2)
        if values and "|" in values:
            found += ["%s=%s" % (name, v) for v in values.split("|")]
        else:
            found.append(name)
    return found


def check(name, problems):
    print(("PASS: " if not problems else "FAIL: ") + name)
    for p in problems:
        print("    " + p.replace("\n", "\n    "))
    if problems:
        failures.append(name)


# Every option and choice of the demo's table has a tour (--help is the
# terminal test's; the flags and DIR options need only their name).
used = set()
for _, args, *_ in TOURS:
    for a in args:
        used.add(a)
        used.add(a.split("=")[0])
for option in options_of_the_demo():
    if option != "--help":
        check("a tour of " + option, [] if option in used or option.split("=")[0] in ("--tour",
              "--records", "--stick-folder") else ["no tour uses it"])

jobs = int(os.environ.get("KX_JOBS", "4") or "4")
started = time.time()
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for name, problems in pool.map(run, TOURS):
        check("tour: " + name, problems)

# Two failing runs into one folder: two records, both dated today, neither
# replacing the other.
with tempfile.TemporaryDirectory() as temp:
    records = os.path.join(temp, "records")
    for _ in range(2):
        subprocess.run([KXDEMO, "--records=" + records, "--desk=stalls", "--tour=101"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT,
                       env=dict(os.environ, TMPDIR=temp))
    kept = sorted(os.listdir(records)) if os.path.isdir(records) else []
    today = time.strftime("%Y-%m-%d")
    check("two failing runs into one folder leave two records",
          [] if len(kept) == 2 and all(n.endswith(".log") for n in kept) else [str(kept)])
    check("both records are dated today",
          [] if len(kept) == 2 and all(n.startswith(today) for n in kept) else [str(kept), today])

print("(%d tours in %.0f s)" % (len(TOURS), time.time() - started))
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

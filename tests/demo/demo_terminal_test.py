#!/usr/bin/env python3
"""The demo's command line, and the demo in a real pseudo-terminal: it
refuses a terminal too small for its screen and says what it needs; in one
large enough it runs, and however it ends (Ctrl+C, a signal from outside)
the terminal is back in cooked mode with its cursor shown and no temporary
PC folder is left behind; the screen's text copied from the menu line
outlives the demo. Keys reach the program as Windows shows them (a key typed
during a transfer is gone by the next prompt), Ctrl+C during programming is
a held close, and the File menu's line fits 80 columns.

    demo_terminal_test.py <kxdemo>
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

KXDEMO = sys.argv[1]
failures = []


def check(name, ok, detail=""):
    print(("PASS: " if ok else "FAIL: ") + name + ("" if ok else "  " + detail))
    if not ok:
        failures.append(name)


def start(columns, lines, temp):
    """kxdemo on a new pseudo-terminal of the given size; returns (pid, fd)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TMPDIR"] = temp
        os.execv(KXDEMO, [KXDEMO, "--records=" + os.path.join(temp, "records")])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
    return pid, fd


def read_until(fd, needle, seconds):
    """Output of the terminal until `needle` appears, the child ends or time runs out."""
    out = b""
    end = time.time() + seconds
    while time.time() < end and needle not in out:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    return out


def finish(pid, fd, seconds=20):
    """The rest of the output and the exit status of the child."""
    out = b""
    end = time.time() + seconds
    status = None
    while time.time() < end:
        out += read_until(fd, b"\0never\0", 0.3)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            out += read_until(fd, b"\0never\0", 0.3)
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    return out, status


def cooked(fd):
    lflag = termios.tcgetattr(fd)[3]
    return bool(lflag & termios.ECHO) and bool(lflag & termios.ICANON) and bool(lflag & termios.ISIG)


def left_behind(temp):
    return [n for n in os.listdir(temp) if n.startswith("kxpc.")]


# The command line alone, no terminal needed: --help is no error, a wrong
# option names itself.
for args, code, says in ((["--help"], 0, "--tour="), (["-h"], 0, "--tour="),
                         (["--tour=abc"], 2, "--tour: 'abc' is not a menu command"),
                         (["--nonsense"], 2, "--nonsense")):
    run = subprocess.run([KXDEMO] + args, capture_output=True, text=True, timeout=30)
    check(" ".join(args) + ": exit code %d" % code, run.returncode == code, str(run.returncode))
    check(" ".join(args) + ": says " + says, says in run.stdout + run.stderr,
          (run.stdout + run.stderr)[-200:])

# A terminal of 80 x 24: refused, with what the demo needs.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start(80, 24, temp)
    out, status = finish(pid, fd)
    check("80 x 24: the demo says what it needs",
          b"at least 82 columns x 46 lines; this one has 80 x 24" in out, repr(out[-300:]))
    check("80 x 24: exit code 1", status is not None and os.WEXITSTATUS(status) == 1, str(status))
    check("80 x 24: no PC folder made", not left_behind(temp), str(left_behind(temp)))

# Ended with Ctrl+C, and ended by SIGTERM from outside.
for how in ("ctrl-c", "sigterm", "sigsegv"):
    with tempfile.TemporaryDirectory() as temp:
        pid, fd = start(82, 48, temp)
        screen = read_until(fd, b"Process", 30)
        check(how + ": the program's screen is drawn", b"Process" in screen, repr(screen[-300:]))
        check(how + ": the terminal is raw while the demo runs", not cooked(fd))
        check(how + ": the cursor is hidden", b"\x1b[?25l" in screen)
        if how == "ctrl-c":
            os.write(fd, b"\x03")
        else:
            os.kill(pid, signal.SIGTERM if how == "sigterm" else signal.SIGSEGV)
        out, status = finish(pid, fd)
        code = os.WEXITSTATUS(status) if status is not None and os.WIFEXITED(status) else None
        if how == "ctrl-c":
            check(how + ": the program ends with exit code 0",
                  b"Kxsfupdt ended with exit code 0" in out, repr(out[-300:]))
            check(how + ": the demo's exit code is 0", code == 0, str(status))
        elif how == "sigterm":
            check(how + ": the demo's exit code tells the signal", code == 128 + signal.SIGTERM,
                  str(status))
        else:  # a crash: the demo still dies of it, after putting the terminal back
            check(how + ": the demo dies of the signal",
                  status is not None and os.WIFSIGNALED(status) and
                  os.WTERMSIG(status) == signal.SIGSEGV, str(status))
        check(how + ": the terminal is cooked again", cooked(fd))
        check(how + ": the cursor is shown again", b"\x1b[?25h" in out, repr(out[-300:]))
        if how != "sigsegv":
            check(how + ": no PC folder left behind", not left_behind(temp),
                  str(left_behind(temp)))
        os.close(fd)

# The window's Copy screen text from the menu line (Tab, then c): the text
# goes beside the copied records and outlives the PC's folder.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start(82, 48, temp)
    screen = read_until(fd, b"Process", 30)
    os.write(fd, b"\t")
    read_until(fd, b"Copy screen text", 10)
    os.write(fd, b"c")
    copied_file = os.path.join(temp, "records", "screen.txt")
    news = read_until(fd, b"Screen text copied to", 20)
    check("copy: the demo says where the screen's text went",
          ("Screen text copied to " + copied_file).encode() in news + read_until(fd, b"\0never\0", 0.5),
          repr(news[-300:]))
    os.write(fd, b"\x03")
    out, status = finish(pid, fd)
    text = open(copied_file, encoding="utf-8", newline="").read() if os.path.exists(copied_file) else ""
    check("copy: the file outlives the demo and holds the screen",
          text.startswith("Process:\r\n1. Connect USB cable"), repr(text[:80]))
    os.close(fd)


def start_with(temp, args, columns=82, lines=48):
    """kxdemo with extra arguments on a new pseudo-terminal; returns (pid, fd)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TMPDIR"] = temp
        os.execv(KXDEMO, [KXDEMO, "--records=" + os.path.join(temp, "records")] + args)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
    return pid, fd


def update_console(fd):
    """Tab, 1 (Update Console), ENTER for the languages dialog; the output
    until the first kilobyte is programmed."""
    out = read_until(fd, b"Process", 30)
    os.write(fd, b"\t")
    out += read_until(fd, b"File:", 10)
    os.write(fd, b"1")
    out += read_until(fd, b"Select Languages", 20)
    os.write(fd, b"\r")
    return out + read_until(fd, b"Programing address", 30)


def records(temp):
    folder = os.path.join(temp, "records")
    return sorted(n for n in os.listdir(folder) if n.endswith(".log")) if os.path.isdir(folder) else []


ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def terminal_lines(out):
    """The lines the demo drew, escape sequences left out."""
    return [ESCAPES.sub(b"", line).decode("utf-8", "replace").rstrip("\r")
            for line in out.split(b"\r\n")]


# Ctrl+C while the desk is programmed: the close waits for the programming's
# end, the status line and the title say so; then the program ends with
# exit code 1 and its record is copied out.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start_with(temp, [])
    out = update_console(fd)
    check("held Ctrl+C: the update programs", b"Programing address" in out, repr(out[-300:]))
    os.write(fd, b"\x03")
    news = read_until(fd, b"Kxsfupdt closes when the programming has ended", 10)
    check("held Ctrl+C: the status line says the close waits",
          b"Ctrl+C: Kxsfupdt closes when the programming has ended" in news, repr(news[-300:]))
    rest, status = finish(pid, fd, 60)
    check("held Ctrl+C: the title says the window closes after programming",
          b"closes after programming" in news + rest, repr((news + rest)[-300:]))
    check("held Ctrl+C: the program ends with exit code 1",
          b"Kxsfupdt ended with exit code 1" in rest, repr(rest[-300:]))
    check("held Ctrl+C: one failure record copied out", len(records(temp)) == 1, str(records(temp)))
    os.close(fd)

# Copy screen text (Tab, c) while the update transfers: the text is written
# while the command still runs.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start_with(temp, [])
    update_console(fd)
    os.write(fd, b"\t")
    read_until(fd, b"Copy screen text", 10)
    os.write(fd, b"c")
    copied = read_until(fd, b"Screen text copied to", 10)
    check("copy during an update: done while the update runs",
          b"Screen text copied to" in copied and b"ZANTIKO Updated" not in copied,
          repr(copied[-300:]))
    text = open(os.path.join(temp, "records", "screen.txt"), encoding="utf-8").read() \
        if os.path.exists(os.path.join(temp, "records", "screen.txt")) else ""
    check("copy during an update: the text shows the transfer", "Programing address" in text,
          repr(text[-200:]))
    os.write(fd, b"\x03")
    finish(pid, fd, 60)
    os.close(fd)

# Keys as Windows sees them: ENTER pressed and released while the program
# transfers (and does not look at the keys) is gone; the "...ERROR..." screen
# and its closing prompt stay.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start_with(temp, ["--desk=stalls"])
    out = update_console(fd)
    os.write(fd, b"\r")
    time.sleep(0.4)
    os.write(fd, b"\r")
    error = read_until(fd, b"...ERROR...", 30)
    error += read_until(fd, b"\0never\0", 2)
    os.write(fd, b"\t")
    read_until(fd, b"Copy screen text", 10)
    os.write(fd, b"c")
    read_until(fd, b"Screen text copied to", 10)
    copied_file = os.path.join(temp, "records", "screen.txt")
    text = open(copied_file, encoding="utf-8", newline="").read() if os.path.exists(copied_file) else ""
    check("stalled transfer: the ...ERROR... screen is still there",
          "...ERROR..." in text and not text.startswith("Process:"), repr(text[-300:]))
    check("stalled transfer: its closing prompt still waits",
          text.rstrip().endswith("Push [ENTER] on PC-Keyboard to continue"), repr(text[-300:]))
    # Ctrl+C at a prompt closes at once; the failed update's record is kept.
    os.write(fd, b"\x03")
    rest, status = finish(pid, fd, 30)
    check("stalled transfer: Ctrl+C at the prompt ends the program",
          b"Kxsfupdt ended with exit code" in rest, repr(rest[-300:]))
    check("stalled transfer: its failure record is copied out", len(records(temp)) == 1,
          str(records(temp)))
    os.close(fd)

# The bench in the terminal follows the prompts as on the tours: with no
# options Update Remote finds the Remote alone on the bus and updates it.
# The menu's r names the folder the records are copied to.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start_with(temp, [])
    read_until(fd, b"Process", 30)
    os.write(fd, b"\t")
    read_until(fd, b"File:", 10)
    os.write(fd, b"4")
    connect = read_until(fd, b"Initialization of Remote", 20)
    time.sleep(0.3)
    os.write(fd, b"\r")
    question = read_until(fd, b"Remote update? [ENTER] yes", 20)
    check("terminal bench: Update Remote finds the Remote alone", connect and question)
    time.sleep(0.3)
    os.write(fd, b"\r")
    check("terminal bench: the Remote is updated", read_until(fd, b"...OK...", 60))
    read_until(fd, b"PC-Keyboard to continue", 20)
    os.write(fd, b"\t")
    read_until(fd, b"Open records folder", 10)
    os.write(fd, b"r")
    folder = os.path.join(temp, "records")
    news = read_until(fd, b"Records folder:", 20) + read_until(fd, b"\0never\0", 0.5)
    check("records folder: r names the folder the records are copied to",
          ("Records folder: " + folder + " (").encode() in news, repr(news[-300:]))
    os.write(fd, b"\x03")
    finish(pid, fd)
    os.close(fd)

# The File menu of service mode in 82 columns: its lines fit the screen's 80
# columns and every command's name is whole on one line.
with tempfile.TemporaryDirectory() as temp:
    pid, fd = start_with(temp, ["--service"])
    read_until(fd, b"Process", 30)
    os.write(fd, b"\t")
    out = read_until(fd, b"System:", 10) + read_until(fd, b"\0never\0", 0.5)
    lines = terminal_lines(out[out.rfind(b"File:") - 200:])
    menu = []
    for line in lines:
        if line.startswith("File:") or (menu and line.startswith("     ") and ")" in line):
            menu.append(line)
        elif menu:
            break
    check("menu line: drawn on more than one line", len(menu) > 1, repr(menu))
    check("menu line: no line longer than 80 columns", all(len(l) <= 80 for l in menu),
          repr([len(l) for l in menu]))
    for name in ("1)Update Console", "4)Set MAC Address", "2)Update Vinculum by USB-Stick",
                 "0)Test Vexpod", "x)Exit"):
        check("menu line: " + name + " whole", any(name in l for l in menu), repr(menu))
    os.write(fd, b"\x03")
    finish(pid, fd)
    os.close(fd)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""How long the desk took to answer each KX-LINK bridge listen, read from the
program's traffic log (TEMP\\log.txt).

The program waits for the 0x07 answer to an 80 06 listen frame for the
listening window plus 30 000 us, in real time. Under Wine a busy machine can
hold up a pipe for longer than that; the late answer is then thrown away and
the byte it carried is lost, which is the machine's fault, not the program's.
The Wine checks use this to tell the two apart: an update that failed while
an answer came late is run again, one that failed with every answer in time
is a real failure.

    answer_times.py <traffic log>

The program's own stamps show a stall of the program too: after a bridge
transmit (80 05) the program pauses 100 us per byte and 30 000 us, then
listens. A listen that went out more than HELD_UP_MICROS past that pause was
held up by the machine, and a peripheral's answer may have come on the bus
before the bridge listened for it.

    answer_times.py --listens <traffic log>

prints only how many listens the log holds (a file test for the Wine checks
while the program runs).

Prints one summary line and one line per late or missing answer and per
held-up listen. Exit status: 0 when every answer came within its wait and
no listen was held up, 1 when at least one answer came late or not at all
while the program logged, or a listen was held up, 2 when the log cannot be
read. The simulated desk answers every listen, so an answer missing from
the log came after the program had given up and closed the link.
"""

import re
import sys

GRACE_MICROS = 30000
TRANSMIT_MICROS_PER_BYTE = 100
HELD_UP_MICROS = 30000
ENTRY = re.compile(r"^Time:([0-9a-f]{8}) (Mesa<-|->PC) Nbytes:(\d+) ((?:[0-9a-f]{2} )*)$")


class Frames:
    """The console frame rule: 0x80 opens a frame, 0x80 0x80 inside a frame is
    one data byte 0x80."""

    def __init__(self):
        self.frame = None
        self.escape = False
        self.any_kind = False

    def feed(self, byte):
        """Returns the frame that this byte closes, if it is a whole one."""
        if self.escape:
            self.escape = False
            if byte == 0x80:
                if self.frame is not None:
                    self.frame.append(0x80)
                return self.whole()
            self.frame = [0x80, byte]
            return self.whole()
        if byte == 0x80:
            self.escape = True
            return None
        if self.frame is not None:
            self.frame.append(byte)
        return self.whole()

    def feed_any(self, byte):
        """As feed, for the program's frames: 04, 05, 06 and 08 as well."""
        self.any_kind = True
        try:
            return self.feed(byte)
        finally:
            self.any_kind = False

    def whole(self):
        frame = self.frame
        if frame is None or len(frame) < 2:
            return None
        if frame[1] == 0x06:
            needed = 8
        elif frame[1] in (0x05, 0x07) and len(frame) >= 3 and (frame[1] == 0x07 or self.any_kind):
            needed = frame[2] + 4
        elif frame[1] == 0x04 and self.any_kind:
            needed = 7
        elif frame[1] == 0x08 and self.any_kind:
            needed = 3
        else:
            return None
        if len(frame) < needed:
            return None
        self.frame = None
        return frame if sum(frame) % 256 == 0 else None


def entries(lines):
    for line in lines:
        match = ENTRY.match(line.rstrip("\r\n"))
        if match:
            time, direction, count, data = match.groups()
            data = [int(b, 16) for b in data.split()]
            if len(data) != int(count):
                raise ValueError(f"an entry lists {len(data)} bytes but says {count}: {line!r}")
            yield int(time, 16), direction == "Mesa<-", data


def answer_times(lines):
    """[(listen time, window, answer delay or None)] in the order sent. A
    listen that is the program's last frame and has no answer yet is still
    waiting for it (a log read while the program runs) and is left out."""
    sent, received = Frames(), Frames()
    listens, answered = [], 0
    last_sent_is_listen = False
    for time, to_desk, data in entries(lines):
        frames = sent if to_desk else received
        if to_desk:
            last_sent_is_listen = False  # until this write turns out to be a listen
        for byte in data:
            frame = frames.feed(byte)
            if frame is None:
                continue
            if to_desk and frame[1] == 0x06:
                last_sent_is_listen = True
                window = int.from_bytes(bytes(frame[3:7]), "little")
                listens.append([time, window, None])
            elif not to_desk and frame[1] == 0x07 and answered < len(listens):
                # The desk answers every listen once, in order.
                listen = listens[answered]
                listen[2] = (time - listen[0]) % (1 << 32)
                answered += 1
    if last_sent_is_listen and listens[-1][2] is None:
        listens.pop()
    return listens


def held_up(lines):
    """[(listen time, pause, gap)] for each listen that went out more than
    HELD_UP_MICROS past the pause after the bridge transmit just before it."""
    sent = Frames()
    found = []
    transmit = None  # (time, its pause) of the last sent frame, if a transmit
    for time, to_desk, data in entries(lines):
        if not to_desk:
            continue
        for byte in data:
            frame = sent.feed_any(byte)
            if frame is None:
                continue
            if frame[1] == 0x06 and transmit is not None:
                gap = (time - transmit[0]) % (1 << 32)
                if gap > transmit[1] + HELD_UP_MICROS:
                    found.append((time, transmit[1], gap))
            transmit = None
            if frame[1] == 0x05 and len(frame) >= 3:
                transmit = (time, frame[2] * TRANSMIT_MICROS_PER_BYTE + GRACE_MICROS)
    return found


def main(argv):
    count_only = len(argv) == 3 and argv[1] == "--listens"
    if len(argv) != 2 and not count_only:
        print("usage: answer_times.py [--listens] <traffic log>", file=sys.stderr)
        return 2
    try:
        with open(argv[-1], encoding="ascii", errors="replace") as log:
            lines = log.readlines()
        listens = answer_times(lines)
        held = held_up(lines)
    except (OSError, ValueError) as error:
        print(f"answer times: {error}", file=sys.stderr)
        return 2
    if count_only:
        print(len(listens))
        return 0
    answered = [(t, w, d) for t, w, d in listens if d is not None]
    late = [(t, w, d) for t, w, d in answered if d > w + GRACE_MICROS]
    unanswered = len(listens) - len(answered)
    summary = f"bridge answers: {len(listens)} listens, {len(late)} late, {unanswered} unanswered"
    if answered:
        # The answer that left its wait the least time to spare.
        _, window, delay = min(answered, key=lambda a: a[1] + GRACE_MICROS - a[2])
        summary += (f"; the closest came {delay} us after its listen, of a wait of"
                    f" {window + GRACE_MICROS} us")
    print(summary)
    for time, window, delay in late:
        print(f"late: the answer to the listen at Time:{time:08x} (window {window} us) "
              f"came {delay} us after it, past its {window + GRACE_MICROS} us wait")
    for time, window, delay in listens:
        if delay is None:
            print(f"unanswered: the listen at Time:{time:08x} (window {window} us) has no answer"
                  " in the log, though the simulated desk answers every listen")
    for time, pause, gap in held:
        print(f"held up: the listen at Time:{time:08x} went out {gap} us after its transmit,"
              f" past the {pause} us pause and {HELD_UP_MICROS} us more")
    return 1 if late or unanswered or held else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

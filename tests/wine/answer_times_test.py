#!/usr/bin/env python3
"""Tests of answer_times.py on small traffic logs written the way the program
writes them."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import answer_times  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def sent(time, hex_bytes):
    return f"Time:{time:08x} Mesa<- Nbytes:{len(hex_bytes.split())} {hex_bytes} \r\n"


def received(time, hex_bytes):
    return f"Time:{time:08x} ->PC Nbytes:{len(hex_bytes.split())} {hex_bytes} \r\n"


LISTEN_10MS = "80 06 01 10 27 00 00 42"  # at most 1 byte, 10 000 us
LISTEN_32MS = "80 06 ff 00 7d 00 00 fe"  # at most 255 bytes, 32 000 us
ANSWER_06 = "80 07 01 06 72"
ANSWER_EMPTY = "80 07 00 79"


class AnswerTimes(unittest.TestCase):
    def delays(self, lines):
        return [(w, d) for _, w, d in answer_times.answer_times(lines)]

    def test_each_listen_is_paired_with_the_next_answer_in_order(self):
        lines = [
            "-----Receiver Update-----\r\n",
            sent(1000, "80 05 01 55 25"),
            sent(2000, LISTEN_10MS),
            received(14000, ANSWER_06),
            sent(20000, LISTEN_32MS),
            received(52500, ANSWER_EMPTY),
        ]
        self.assertEqual(self.delays(lines), [(10000, 12000), (32000, 32500)])

    def test_an_answer_split_over_reads_counts_from_the_read_that_completes_it(self):
        lines = [sent(0, LISTEN_10MS), received(5000, "80 07"), received(45001, "01 06 72")]
        self.assertEqual(self.delays(lines), [(10000, 45001)])

    def test_a_late_answer_is_paired_with_its_own_listen_not_the_next(self):
        # The program gave up at 40 000 us and listened again; the first
        # answer then came late, the second in time.
        lines = [
            sent(0, LISTEN_10MS),
            sent(41000, LISTEN_10MS),
            received(60000, ANSWER_06),
            received(62000, ANSWER_EMPTY),
        ]
        self.assertEqual(self.delays(lines), [(10000, 60000), (10000, 21000)])

    def test_escaped_bytes_and_a_window_holding_0x80(self):
        # A window of 0x8080 us is sent with each 0x80 doubled, and the answer
        # carries the byte 0x80 doubled.
        listen = [0x80, 0x06, 0x01, 0x80, 0x80, 0x00, 0x00]
        listen.append((-sum(listen)) % 256)
        escaped = " ".join(f"{b:02x}" for b in listen[:3]) + " 80 80 80 80 00 00 " + f"{listen[-1]:02x}"
        answer = [0x80, 0x07, 0x01, 0x80]
        answer.append((-sum(answer)) % 256)
        lines = [sent(0, escaped), received(3000, f"80 07 01 80 80 {answer[-1]:02x}")]
        self.assertEqual(self.delays(lines), [(0x8080, 3000)])

    def test_a_frame_with_a_bad_checksum_answers_nothing(self):
        lines = [sent(0, LISTEN_10MS), received(1000, "80 07 01 06 73"), received(2000, ANSWER_06)]
        self.assertEqual(self.delays(lines), [(10000, 2000)])

    def test_the_clock_wraps_at_32_bits(self):
        lines = [sent(0xFFFFF000, LISTEN_10MS), received(0x00001000, ANSWER_06)]
        self.assertEqual(self.delays(lines), [(10000, 0x2000)])

    def test_a_listen_without_answer_stays_unanswered(self):
        lines = [sent(0, LISTEN_10MS), received(1000, ANSWER_06), sent(2000, LISTEN_10MS),
                 sent(42100, "80 08 78")]
        self.assertEqual(self.delays(lines), [(10000, 1000), (10000, None)])

    def test_the_last_frame_still_waiting_for_its_answer_is_left_out(self):
        # A log read while the program runs: its last listen is in flight.
        lines = [sent(0, LISTEN_10MS), received(1000, ANSWER_06), sent(2000, LISTEN_10MS)]
        self.assertEqual(self.delays(lines), [(10000, 1000)])

    def test_an_entry_whose_count_disagrees_is_refused(self):
        with self.assertRaises(ValueError):
            answer_times.answer_times(["Time:00000000 ->PC Nbytes:3 80 07 \r\n"])


class ExitStatus(unittest.TestCase):
    def run_on(self, lines):
        with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as log:
            log.writelines(lines)
        try:
            return subprocess.run([sys.executable, os.path.join(HERE, "answer_times.py"), log.name],
                                  capture_output=True, text=True)
        finally:
            os.unlink(log.name)

    def test_the_wait_is_window_plus_30000_us_on_both_sides(self):
        cases = [("just inside", 40000, 0), ("just outside", 40001, 1)]
        for name, delay, status in cases:
            with self.subTest(name):
                result = self.run_on([sent(0, LISTEN_10MS), received(delay, ANSWER_06)])
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(f"{status} late", result.stdout)

    def test_a_late_answer_is_named(self):
        result = self.run_on([sent(0x100, LISTEN_10MS), received(0x100 + 52000, ANSWER_06)])
        self.assertIn("late: the answer to the listen at Time:00000100 (window 10000 us) came 52000 us",
                      result.stdout)

    def test_a_listen_the_log_never_answers_counts_as_a_stall(self):
        # The program gave up and closed the link before the answer came.
        result = self.run_on([sent(0, LISTEN_10MS), received(1000, ANSWER_06), sent(2000, LISTEN_10MS),
                              sent(42100, "80 08 78")])
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("unanswered: the listen at Time:000007d0", result.stdout)

    def test_a_listen_held_up_past_its_transmits_pause_counts_as_a_stall_on_both_sides(self):
        # One byte sent: 100 us and the 30 000 us pause, then at most
        # 30 000 us more before the listen.
        cases = [("just inside", 60100, 0), ("just outside", 60101, 1)]
        for name, gap, status in cases:
            with self.subTest(name):
                result = self.run_on([sent(0, "80 05 01 55 25"), sent(gap, LISTEN_10MS),
                                      received(gap + 1000, ANSWER_06)])
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertEqual("held up: the listen at" in result.stdout, status == 1, result.stdout)

    def test_a_listen_after_another_frame_is_not_held_up(self):
        result = self.run_on([sent(0, "80 05 01 55 25"), sent(100, "80 08 78"),
                              sent(900000, LISTEN_10MS), received(901000, ANSWER_06)])
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_listens_counts_the_listens_sent(self):
        with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as log:
            log.writelines([sent(0, LISTEN_10MS), received(1000, ANSWER_06), sent(2000, LISTEN_32MS)])
        try:
            result = subprocess.run([sys.executable, os.path.join(HERE, "answer_times.py"), "--listens",
                                     log.name], capture_output=True, text=True)
        finally:
            os.unlink(log.name)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "1\n")  # the last, still waiting, is left out

    def test_a_missing_log_is_an_error_not_a_stall(self):
        result = subprocess.run([sys.executable, os.path.join(HERE, "answer_times.py"), "/nonexistent/log.txt"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()

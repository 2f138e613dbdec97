#!/bin/bash
# Test Remote and Test Receiver of the real Kxsfupdt.exe in service mode under
# Wine against kxsim.exe's desk with one peripheral on its KX-LINK bus
# (kinds kxlink-remote and kxlink-receiver), which gives a fixed sequence of
# key events from the first poll on: s1 pressed and released, s37 down-arrow
# (the byte 0x01), one event with a bad checksum, ENTER, and code 400, which
# has no name. The screen must show one line per good event, in order; ENTER
# ends the test; and the peripheral must have received the text of each line
# in a text packet, in the same order.
#
#   tests/wine/remote_test_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin remote-test-wine "$@"

start_sim() {
  rm -f "$run/peripheral.texts"
  kx_start_sim "$run" "$win/kxsim.exe" "$@"
}
# kxscreen shows the byte 0x01, the font's down arrow, as U+2193.
down=$(printf '\xe2\x86\x93')

# The texts of the scripted key events as the peripheral must receive them.
texts_expected="$work/texts.expected"
printf 'Fn: s1  St: 1\nFn: s1  St: 0\nFn: s37\001  St: 1\nFn: ENTER  St: 1\nFn: code 400  St: 0\n' \
  >"$texts_expected"
texts_complete() { cmp -s "$run/peripheral.texts" "$texts_expected"; }

# One run of the test up to its last scripted event: the Receiver's RemoteID
# is 5. While keys are polled, nothing but file tests: every screen shot
# starts a Wine process, and a burst of them can hold up the pipes past the
# protocol's real-time waits. The screen goes to screen.txt, its lines that
# begin with the line prefix's first field to lines.shown.
live_attempt() {  # live_attempt <command> <name> <kxsim device> <line prefix>
  start_sim "$3" || fail "$2: kxsim serves the desk"
  start_program ST || { fail "$2: window appears"; return; }
  kx_until 50 screen_has "Process:"
  drive menu "$1"
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  if [ "$1" = 108 ]; then
    kx_until 100 screen_has "(RemoteID number 1-12)" && kx_key 5
  fi
  kx_until 150 texts_complete
  kx_until 50 screen_has "Fn: code 400  St: 0"  # the last line follows its text packet
  screen_text >"$work/screen.txt"
  grep "^${4%%:*}:" "$work/screen.txt" | sed "s/ *$//" >"$work/lines.shown"
}
lines_as_expected() { cmp -s "$work/lines.shown" "$work/lines.expected"; }
test_as_expected() { lines_as_expected && texts_complete; }
# kxlog must find the peripheral's one event with a bad checksum, which is
# on the wire on purpose, and nothing else.
planted='^bad Checksum7 in test traffic .* from '
attempt_counts() { kx_ok_and_kxlog_finds_only "$planted" lines_as_expected; }

live_test() {  # live_test <command> <name> <kxsim device> <prefix> <level before> <level after>
  local command=$1 name=$2 device=$3 prefix=$4 before=$5 after=$6
  printf '%s\n' "${prefix}${before}Fn: s1  St: 1" "${prefix}${before}Fn: s1  St: 0" \
    "${prefix}${before}Fn: s37$down  St: 1" "${prefix}${after}Fn: ENTER  St: 1" \
    "${prefix}${after}Fn: code 400  St: 0" >"$work/lines.expected"
  live_attempt "$command" "$name" "$device" "$prefix"
  if kx_stalled "$name" attempt_counts; then
    kx_key Return
    kx_until 50 screen_has "Disconnecting..."
    abandon_run
    live_attempt "$command" "$name" "$device" "$prefix"
    kx_answers_late "$name, again"
  fi
  check "$name: the exit prompt" grep -qF "Push [ENTER] on PC-Keyboard to exit" "$work/screen.txt"
  check "$name: one line per good key event, in order" lines_as_expected
  lines_as_expected ||
    diff "$work/lines.expected" "$work/lines.shown" | sed 's/^/  | /'
  check "$name: the peripheral received each line's text" texts_complete
  kx_key Return
  check "$name: ENTER ends the test" kx_until 50 screen_has "Disconnecting..."
  kx_kxlog_planted remote_test "$name" 0 "one key event with a bad checksum on purpose" \
    "$planted" test_as_expected
  kx_key Return
  drive menu 111
  check "$name: exit code 0" test "$(exit_code)" = 0
  stop_sim
}

live_test 107 "Test Remote" kxlink-remote:1d2b:0003:SIM0001 "idTX: 3  " "" ""
live_test 108 "Test Receiver" kxlink-receiver:1d2b:0003:SIM0002 "idRX: 5  idTX: 5  " "signalLevel: 42  " "signalLevel: 9a  "

[ "$failures" -eq 0 ]

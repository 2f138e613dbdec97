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
stop_sim() { kx_stop_sim; }
start_program() {
  (cd "$run" && LANG=en_US.UTF-8 wine "$win/Kxsfupdt.exe" ST >/dev/null 2>&1; echo $? >"$work/exit") &
  rm -f "$work/exit"
  drive wait 15000
}
exit_code() { kx_until 100 test -s "$work/exit" && cat "$work/exit"; }
screen_text() { drive shot "$work/shot.ppm" && "$host/kxscreen" read "$work/shot.ppm"; }
screen_has() { screen_text | grep -qF "$1"; }
# kxscreen shows the byte 0x01, the font's down arrow, as U+2193.
down=$(printf '\xe2\x86\x93')

# live_test <command> <name> <line prefix> <level before> <level after>
live_test() {
  local command=$1 name=$2 prefix=$3 before=$4 after=$5
  start_program || { fail "$name: window appears"; return; }
  kx_until 50 screen_has "Process:"
  drive menu "$command"
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  if [ "$command" = 108 ]; then
    kx_until 100 screen_has "(RemoteID number 1-12)" && kx_key 5
  fi
  check "$name: the exit prompt" kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to exit"
  kx_until 100 screen_has "Fn: code 400  St: 0"
  printf '%s\n' "${prefix}${before}Fn: s1  St: 1" "${prefix}${before}Fn: s1  St: 0" \
    "${prefix}${before}Fn: s37$down  St: 1" "${prefix}${after}Fn: ENTER  St: 1" \
    "${prefix}${after}Fn: code 400  St: 0" >"$work/lines.expected"
  screen_text | grep "^${prefix%%:*}:" | sed "s/ *$//" >"$work/lines.shown"
  check "$name: one line per good key event, in order" cmp -s "$work/lines.shown" "$work/lines.expected"
  cmp -s "$work/lines.shown" "$work/lines.expected" ||
    diff "$work/lines.expected" "$work/lines.shown" | sed 's/^/  | /'
  kx_key Return
  check "$name: ENTER ends the test" kx_until 50 screen_has "Disconnecting..."
  printf 'Fn: s1  St: 1\nFn: s1  St: 0\nFn: s37\001  St: 1\nFn: ENTER  St: 1\nFn: code 400  St: 0\n' \
    >"$work/texts.expected"
  check "$name: the peripheral received each line's text" cmp -s "$run/peripheral.texts" "$work/texts.expected"
  kx_key Return
  drive menu 111
  check "$name: exit code 0" test "$(exit_code)" = 0
}

start_sim kxlink-remote:1d2b:0003:SIM0001 || fail "kxsim serves the desk with a Remote"
live_test 107 "Test Remote" "idTX: 3  " "" ""
stop_sim

start_sim kxlink-receiver:1d2b:0003:SIM0002 || fail "kxsim serves the desk with a Receiver"
live_test 108 "Test Receiver" "idRX: 5  idTX: 5  " "signalLevel: 42  " "signalLevel: 9a  "
stop_sim

[ "$failures" -eq 0 ]

#!/bin/bash
# Update Console of the real Kxsfupdt.exe under Wine with two simulated desks
# of one identity, served by one kxsim.exe. The terminal must list both by
# their instance ids and wait for a digit: the desk chosen is updated (its
# flash equals the host build's) and the other one is never written. The
# right arrow instead ends the search as "not found" does, and neither desk
# is written.
#
#   tests/wine/two_desks_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin two-desks-wine "$@"

# The host build's flash for the default languages.
if ! "$host/tests/console_update/update_console_flash" "" "$work/host.flash" >/dev/null 2>&1; then
  echo "FAIL: the host build computes no flash"
  exit 1
fi

first=SIM0001
second=SIM0002
desks=("desk-quick:1d2b:0003:$first" "desk-quick:1d2b:0003:$second")
# kxsim saves each desk's flash under its own instance once an update ended.
flash_of() { echo "$run/desk-$1.flash"; }
instance_id() { echo "USB\\VID_1D2B&PID_0003\\$1"; }
# kxsim prints a "received <instance> ..." line for every write of the PC.
received_nothing() { ! grep -q "^received $1 " "$work/sim.raw"; }
# The digit the list gives a desk: its line "  <n>  <instance id>".
list_digit() {
  screen_text | tr -d '\r' | sed -n "s/^ *\([1-9]\)  $(instance_id "$1" | sed 's/[\\&]/\\&/g') *\$/\1/p" |
    head -1
}

# Confirms "IdiomaDialog": ENTER presses its default button, OK.
confirm_languages() {
  sleep 1
  kx_key Return
}

# Starts the program with both desks served and Update Console at its list.
reach_list() {  # reach_list <part>
  start_sim "${desks[@]}" || fail "$1: kxsim serves both desks"
  start_program || fail "$1: window appears"
  kx_until 50 screen_has "Process:"
  drive menu 101
  confirm_languages
  check "$1: the list's head line" kx_until 300 screen_has "2 ZANTIKO desks are connected:"
  check "$1: the prompt for a digit" \
    screen_has "Press the number of the desk to use, or the right arrow to cancel."
}

# ---- a desk chosen by its digit
reach_list choice
digit_first=$(list_digit "$first")
digit_second=$(list_digit "$second")
check "choice: $first is listed with a digit (got '$digit_first')" test -n "$digit_first"
check "choice: $second is listed with a digit (got '$digit_second')" test -n "$digit_second"
check "choice: the two desks have different digits" test "$digit_first" != "$digit_second"
keep_shot two_desks_list
# Nothing is sent before the choice: no desk's flash, no update under way.
check "choice: no desk is written while the list waits" \
  test ! -e "$(flash_of "$first")" -a ! -e "$(flash_of "$second")"
check "choice: neither desk received a byte before the choice" \
  bash -c "! grep -q '^received ' '$work/sim.raw'"
kx_key "${digit_second:-2}"
kx_until 1200 test -s "$(flash_of "$second")" # no screen shots meanwhile
check "choice: ZANTIKO Updated" kx_until 50 screen_has "ZANTIKO Updated"
check "choice: the desk acknowledged every step up to the end" screen_has "End..."
keep_shot two_desks_updated
check "choice: $second's flash equals the host build's" \
  kx_until 50 cmp -s "$(flash_of "$second")" "$work/host.flash"
check "choice: $first is untouched" test ! -e "$(flash_of "$first")"
check "choice: $first received not a byte" received_nothing "$first"
check "choice: the traffic log names the chosen desk" \
  grep -qF "Desk $(instance_id "$second")" "$run/TEMP/log.txt"
kx_kxlog two_desks "choice" screen_has "ZANTIKO Updated"
kx_key Return
drive menu 111
check "choice: exit code 0" test "$(exit_code)" = 0
stop_sim
rm -f "$run"/desk*.flash

# ---- the right arrow cancels: "not found", then the BOOT-jumper prompt
reach_list cancel
kx_key Right
check "cancel: not found, then the BOOT-jumper prompt" \
  kx_until 300 screen_has "Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."
check "cancel: ZANTIKO not found" screen_has "ZANTIKO not found"
keep_shot two_desks_cancel
check "cancel: neither desk is written" \
  test ! -e "$(flash_of "$first")" -a ! -e "$(flash_of "$second")" -a ! -e "$run/desk.flash"
check "cancel: $first received not a byte" received_nothing "$first"
check "cancel: $second received not a byte" received_nothing "$second"
# The log is written on its first line only: absent, or without a desk.
check "cancel: the traffic log names no desk" \
  bash -c "test -d '$run/TEMP' && ! grep -qs 'Desk USB' '$run/TEMP/log.txt'"
drive menu 111
exit_code >/dev/null
stop_sim

[ "$failures" -eq 0 ]

#!/bin/bash
# Update Vinculum of the real Kxsfupdt.exe under Wine: by USB-Stick to a
# Wine drive letter that leads to a folder of the check (the file must equal
# the Vinculum file image; a letter that is not mapped gives the failure
# text), and by cable to the desk that kxsim.exe serves (its Vinculum's flash
# must equal the Vinculum ROM image). A write-protected or full stick is left
# to the host tests: the checks run as root, whom file permissions do not
# stop.
#
#   tests/wine/vinculum_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin vinculum-wine "$@"

# The payload files the Windows build embedded.
payloads=$(sed -n 's/^KX_PAYLOAD_DIR:[A-Z]*=//p' "$win/CMakeCache.txt")
[ -n "$payloads" ] || payloads="$(dirname "$0")/../../payloads/files"

stick="$work/stick"
mkdir -p "$run" "$stick"

# Answers the common ending and waits for the instructions.
back_to_instructions() {
  kx_key Return
  kx_until 50 screen_has "Process:"
}

# Drive K: is the stick's folder; Q: is no drive at all.
ln -s "$stick" "$WINEPREFIX/dosdevices/k:"
rm -f "$WINEPREFIX/dosdevices/q:"

# ---- by USB-Stick
start_program || fail "window appears"
kx_until 50 screen_has "Process:"
drive menu 102
check "stick: the drive-letter prompt" kx_until 50 screen_has "[->] no USB-Stick"
kx_key k
check "stick: the success text" kx_until 100 screen_has "Switch on Console.    Insert USB-Stick to Console"
keep_shot vinculum_stick
check "stick: FTRFB.FTD in the root of K:, nothing else" test "$(ls "$stick")" = "FTRFB.FTD"
check "stick: the file equals the Vinculum file image" cmp -s "$stick/FTRFB.FTD" "$payloads/vinculum_file.bin"
back_to_instructions
drive menu 102
kx_until 50 screen_has "[->] no USB-Stick"
kx_key q
check "stick: a letter that is no drive gives the failure text" kx_until 100 screen_has "Error USB-Stick.  Try again"
check "stick: the first stick keeps its file" cmp -s "$stick/FTRFB.FTD" "$payloads/vinculum_file.bin"
back_to_instructions

# ---- by cable
start_sim desk-quick:1d2b:0003:SIM0001 || fail "kxsim serves the desk"
# The program run did the stick's commands before: kxlog judges this one's
# part of the traffic log.
from=$(kx_log_size)
drive menu 103
check "cable: Vinculum Updated" kx_until 600 screen_has "Vinculum Updated"
check "cable: the end was acknowledged" screen_has "End..."
keep_shot vinculum_cable
check "cable: the Vinculum's flash equals the Vinculum ROM image" \
  kx_until 50 cmp -s "$run/vinculum.flash" "$payloads/vinculum_rom.bin"
kx_kxlog_since "$from" vinculum "cable" screen_has "Vinculum Updated"
back_to_instructions
stop_sim

# ---- by cable, a Vinculum that answers one kilobyte late and never
# acknowledges one verification: the late answer must not stand in for a
# later request, so the update fails at that verification.
rm -f "$run/vinculum.flash"
start_sim desk-vinculum-late:1d2b:0003:SIM0001 || fail "kxsim serves the late desk"
from=$(kx_log_size)
drive menu 103
late_update_ended() { screen_has "...ERROR..." || screen_has "Vinculum Updated"; }
not_updated() { ! screen_has "Vinculum Updated"; }
# At least 2.3 s for the late kilobyte, 2 s for its resend's window and five
# 2 s waits at kilobyte 0x5000: no screen shots meanwhile.
sleep 14
kx_until 900 late_update_ended
check "late: the error line" screen_has "...ERROR..."
check "late: not claimed updated" not_updated
check "late: the update failed at kilobyte 0x5000's verification" screen_has "Verifing address 00005000"
keep_shot vinculum_cable_late
check "late: the desk was never sent the end frame" test ! -e "$run/vinculum.flash"
kx_kxlog_since "$from" vinculum "late" screen_has "Vinculum Updated"
# The verdict must rest on the wire, not on the failure mark alone.
check "late: kxlog finds the late kilobyte's resend" \
  grep -qF "no answer to Vinculum program kilobyte 00001000 before the next request" "$kxlog_file.summary"
check "late: kxlog finds the unanswered verification of kilobyte 0x5000" \
  grep -qF "no answer to Vinculum verify kilobyte 00005000" "$kxlog_file.summary"
back_to_instructions
stop_sim
drive menu 111
check "exit code 0" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

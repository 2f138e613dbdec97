#!/bin/bash
# Update Vexpod and Test Vexpod of the real Kxsfupdt.exe (service mode) under
# Wine against kxsim.exe's desk with a Vexpod on its KX-LINK bus that answers
# at once. Update Vexpod: the Vexpod in boot mode takes the boot record byte
# by byte (the bridge's prescribed pauses make this stage last about 30 s),
# then the image through its loader; its flash must then hold the image,
# 0xFF beyond it. Test Vexpod: the Vexpod running its firmware goes through
# three statuses after an all-zero one; each shows as one line, and ENTER
# ends the read-out.
#
#   tests/wine/vexpod_check.sh <windows build folder> <host build folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
kx_program_check_begin vexpod-wine "$@"

# The Vexpod's 8 KiB flash after the update: the image, then erased bytes.
image="$here/../../payloads/files/vexpod_image.bin"
{ cat "$image"; head -c $((8192 - $(stat -c %s "$image"))) /dev/zero | tr '\0' '\377'; } >"$work/expected.flash"


# ---- Update Vexpod, the Vexpod in boot mode
# The update up to the end of the command. The command ends the bridge
# session whatever the outcome; until then nothing but a file test: every
# screen shot starts a Wine process, and a burst of them can hold up the
# pipes past the protocol's real-time waits. The shots before ENTER come
# while the program waits for the key, before any real-time wait.
update_vexpod() {
  started=$(date +%s)
  start_sim kxlink-vexpod-boot:1d2b:0003:SIM0001 || fail "kxsim serves the desk with a Vexpod in boot mode"
  start_program ST || fail "window appears"
  kx_until 50 screen_has "Process:"
  drive menu 109
  jumper_prompt=no
  kx_until 100 screen_has "Disconnect Vexpod of KX-LINK, put jumper," && jumper_prompt=yes
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  kx_until 1800 kx_bridge_ended
}
# Once the bridge session has ended, shots are harmless.
vexpod_updated() {
  kx_until 50 screen_has "Disconnecting..." && screen_has "Vexpod Updated"
}
# An attempt counts when the update succeeded and kxlog finds its traffic
# log clean. One left behind after a stall goes with its program run and
# its traffic log (abandon_run): kxlog judges the attempt that counted.
update_counts() { kx_ok_and_kxlog_finds_only "" vexpod_updated; }
kx_until_no_stall "Update Vexpod" update_vexpod abandon_run update_counts
check "Update: the jumper prompt" test "$jumper_prompt" = yes
check "Update: Vexpod Updated" screen_has "Vexpod Updated"
check "Update: the remove-jumper text" screen_has "Switch off or disconnect of KX-LINK, remove jumper(s),"
keep_shot update_vexpod
check "Update: the Vexpod's flash holds the image" kx_until 50 cmp -s "$run/peripheral.flash" "$work/expected.flash"
echo "update took $(($(date +%s) - started)) s"
kx_kxlog vexpod "Update Vexpod" vexpod_updated
kx_key Return
drive menu 111
check "Update: exit code 0" test "$(exit_code)" = 0
stop_sim

# ---- Test Vexpod, the Vexpod running its firmware
# The read-out polls the Vexpod in real time until ENTER: the simulated
# Vexpod changes its status every 5 polls and keeps the last from poll 15
# on, so 40 listens (discovery's included) see all of them. Until ENTER has
# ended the session, nothing but file tests; the screen is read after.
last="Id=7   Smpte NO 123:07:00:09   EXT1=  EXT2=  EXT3=    GR=ff MD=80 AG=00  PWR=0c"
test_vexpod() {
  start_sim kxlink-vexpod:1d2b:0003:SIM0002 || fail "kxsim serves the desk with a running Vexpod"
  start_program ST || fail "window appears again"
  kx_until 50 screen_has "Process:"
  drive menu 110
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  kx_until 300 kx_listens_at_least 40
  kx_key Return
  kx_until 100 kx_bridge_ended
}
vexpod_lines() {
  kx_until 50 screen_has "Disconnecting..." || return 1
  screen_text >"$work/test.txt"
  grep -F 'Id=' "$work/test.txt" | sed 's/ *$//' >"$work/lines.txt"
  cmp -s "$work/lines.txt" "$work/lines.expected"
}
printf '%s\n' \
  "Id=7   Smpte >> 01:02:03:04   EXT1=1 EXT2=  EXT3=1   GR=10 MD=20 AG=30  PWR=40" \
  "Id=7   Smpte << 01:02:03:05   EXT1=  EXT2=1 EXT3=    GR=10 MD=20 AG=30  PWR=40" \
  "$last" >"$work/lines.expected"
# The read-out rides out a poll lost to a stall of this machine; its
# traffic log then shows the late answer, and the attempt runs once more.
test_counts() { kx_ok_and_kxlog_finds_only "" vexpod_lines; }
kx_until_no_stall "Test Vexpod" test_vexpod abandon_run test_counts
if vexpod_lines; then
  pass "Test: one line per status, in order"
else
  fail "Test: one line per status, in order"
  sed 's/^/  | /' "$work/lines.txt"
fi
check "Test: the Vexpod is found" grep -qF "Operate on Vexpod" "$work/test.txt"
check "Test: ENTER ends the read-out" grep -qF "Disconnecting..." "$work/test.txt"
keep_shot test_vexpod
kx_kxlog vexpod "Test Vexpod" vexpod_lines
kx_key Return
drive menu 111
check "Test: exit code 0" test "$(exit_code)" = 0
stop_sim

[ "$failures" -eq 0 ]

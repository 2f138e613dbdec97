#!/bin/bash
# Update Console of the real Kxsfupdt.exe under Wine against the simulated
# desk that kxsim.exe serves: in application mode (the language dialog
# confirmed with OK), and in boot mode (no desk; the boot device plugged in
# after the BOOT-jumper prompt, then ENTER). Each time the simulated flash
# must equal the flash that the host build leaves for the same languages,
# and a screenshot of the final lines is kept next to the Windows build.
#
#   tests/wine/update_console_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin update-console-wine "$@"

# The host build's flash for the default languages.
if ! "$host/tests/console_update/update_console_flash" "" "$work/host.flash" >/dev/null 2>&1; then
  echo "FAIL: the host build computes no flash"
  exit 1
fi

# Confirms "IdiomaDialog": ENTER presses its default button, OK.
confirm_languages() {
  sleep 1
  kx_key Return
}

# ---- application mode
start_sim desk-quick:1d2b:0003:SIM0001 || fail "kxsim serves the desk"
start_program || fail "window appears"
kx_until 50 screen_has "Process:"
drive menu 101
confirm_languages
kx_until 1200 test -s "$run/desk.flash"  # no screen shots meanwhile (below)
check "application mode: ZANTIKO Updated" kx_until 50 screen_has "ZANTIKO Updated"
check "application mode: the desk acknowledged every step up to the end" screen_has "End..."
keep_shot update_console_app
check "application mode: flash equals the host build's" kx_until 50 cmp -s "$run/desk.flash" "$work/host.flash"
kx_kxlog update_console "application mode" screen_has "ZANTIKO Updated"
kx_key Return
drive menu 111
check "application mode: exit code 0" test "$(exit_code)" = 0
stop_sim

# ---- boot mode: no desk, the boot device plugged in after the prompt
start_program || fail "window appears again"
kx_until 50 screen_has "Process:"
drive menu 101
confirm_languages
check "boot mode: not found, then the BOOT-jumper prompt" kx_until 300 screen_has "Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."
start_sim boot-quick:045b:0025:SIM0002 || fail "kxsim serves the boot device"
kx_key Return
# Until kxsim has saved the flash at the end of the update, nothing but a
# file test: every screen shot starts a Wine process, and a burst of them
# can hold up the pipes past the protocol's real-time waits.
kx_until 1800 test -s "$run/boot.flash"
check "boot mode: ZANTIKO Updated" kx_until 50 screen_has "ZANTIKO Updated"
check "boot mode: the final prompt" kx_until 50 screen_has "Switch off, remove BOOT-Jumper, press & hold [<-] key & switch on,"
keep_shot update_console_boot
check "boot mode: flash equals the host build's" kx_until 50 cmp -s "$run/boot.flash" "$work/host.flash"
kx_kxlog update_console "boot mode" screen_has "ZANTIKO Updated"
kx_key Return
kx_until 50 screen_has "Push [ENTER] on PC-Keyboard to continue"
kx_key Return
drive menu 111
check "boot mode: exit code 0" test "$(exit_code)" = 0
stop_sim

[ "$failures" -eq 0 ]

#!/bin/bash
# Update Remote and Update Receiver of the real Kxsfupdt.exe under Wine
# against kxsim.exe's desk with one peripheral on its KX-LINK bus: the Remote
# running its firmware (application mode), and the Receiver in boot mode (the
# "TECHNICAL SERVICE" path). Each time the peripheral's flash must equal the
# flash that the host build leaves, and a screenshot of the final lines is
# kept next to the Windows build.
#
#   tests/wine/peripheral_update_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin peripheral-update-wine "$@"

# The host build's flash of each peripheral.
for case in "remote app" "receiver boot"; do
  set -- $case
  if ! "$host/tests/kxlink/peripheral_flash" "$1" "$2" "$work/$1.host.flash" >/dev/null 2>&1; then
    echo "FAIL: the host build computes no $1 flash"
    exit 1
  fi
done

stop_sim() {
  kx_stop_sim
  rm -f "$run/peripheral.flash"
}

# ---- Update Remote, application mode
# The update up to the end of the command.
update_remote_app() {
  start_sim kxlink-remote:1d2b:0003:SIM0001 || fail "kxsim serves the desk with a Remote"
  start_program || fail "window appears"
  kx_until 50 screen_has "Process:"
  drive menu 105
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  check "Remote: found in normal operation" kx_until 100 screen_has "Remote update? [ENTER] yes, [->] no"
  kx_key Return
  # The command ends the bridge session and shows "Disconnecting..."
  # whatever the outcome. Until then nothing but a file test: every screen
  # shot starts a Wine process, and a burst of them can hold up the pipes
  # past the protocol's real-time waits.
  kx_until 1200 kx_bridge_ended
  kx_until 50 screen_has "Disconnecting..."
}
update_remote_app
if kx_stalled "Update Remote" screen_has "...OK..."; then
  abandon_attempt
  update_remote_app
  kx_answers_late "Update Remote, again"
fi
check "Remote: ...OK..." screen_has "...OK..."
keep_shot update_remote_app
check "Remote: flash equals the host build's" kx_until 50 cmp -s "$run/peripheral.flash" "$work/remote.host.flash"
kx_kxlog peripheral_update "Update Remote" screen_has "...OK..."
kx_key Return
drive menu 111
check "Remote: exit code 0" test "$(exit_code)" = 0
stop_sim

# ---- Update Receiver, its processor in boot mode
update_receiver_boot() {
  start_sim kxlink-receiver-boot:1d2b:0003:SIM0002 || fail "kxsim serves the desk with a Receiver in boot mode"
  start_program || fail "window appears again"
  kx_until 50 screen_has "Process:"
  drive menu 106
  kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
  check "Receiver: the service question" kx_until 100 screen_has "Receiver TECHNICAL SERVICE update? [ENTER] yes, [->] no"
  kx_key Return
  kx_until 100 screen_has "Disconnect Receiver of KX-LINK, put jumper, connect to KX-LINK..." && sleep 0.5 && kx_key Return
  kx_until 1800 kx_bridge_ended
  kx_until 50 screen_has "Disconnecting..."
}
update_receiver_boot
if kx_stalled "Update Receiver" screen_has "Receiver Updated"; then
  abandon_attempt
  update_receiver_boot
  kx_answers_late "Update Receiver, again"
fi
check "Receiver: Receiver Updated" screen_has "Receiver Updated"
check "Receiver: the remove-jumper text" screen_has "Switch off or disconnect of KX-LINK, remove jumper(s),"
keep_shot update_receiver_boot
check "Receiver: flash equals the host build's" kx_until 50 cmp -s "$run/peripheral.flash" "$work/receiver.host.flash"
kx_kxlog peripheral_update "Update Receiver (boot mode)" screen_has "Receiver Updated"
kx_key Return
drive menu 111
check "Receiver: exit code 0" test "$(exit_code)" = 0
stop_sim

[ "$failures" -eq 0 ]

#!/bin/bash
# Keys from other windows answer nothing: the real Kxsfupdt.exe waits for
# ENTER at a command's common ending while Notepad is the window in front;
# an ENTER typed into Notepad leaves the prompt waiting, an ENTER in the
# program once its window is in front again answers it.
#
#   tests/wine/key_focus_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin key-focus-wine "$@"

instructions_again() {
  screen_text >"$work/text" && head -1 "$work/text" | grep -q "^Process:" && ! grep -qF "Push [ENTER]" "$work/text"
}
notepad_in_front() { test "$(drive foreground | tr -d '\r')" = "Notepad"; }

start_program || fail "window appears"
kx_until 30 screen_has "Process:"
drive menu 102
kx_until 50 screen_has "[->] no USB-Stick" && kx_key Right  # no USB stick
check "common ending asks for ENTER" kx_until 50 screen_has "Push [ENTER] on PC-Keyboard to continue"

(cd "$run" && exec wine notepad >/dev/null 2>&1) &
notepad_pid=$!
check "Notepad comes to the front" kx_until 150 notepad_in_front
kx_key Return
kx_key Return
sleep 1
# Notepad covers the program's window: its screen is read once it is in
# front again.
check "the program's window comes to the front" kx_until 50 drive front
sleep 0.5
check "ENTER typed into Notepad left the prompt waiting" screen_has "Push [ENTER] on PC-Keyboard to continue"
check "the program is still running" test ! -s "$work/exit"
kx_key Return
check "ENTER in the program answers the prompt" kx_until 50 instructions_again

kill "$notepad_pid" 2>/dev/null
kx_until 50 drive front

box_in_front() { test "$(drive foreground | tr -d '\r')" = "#32770"; }
ours_in_front() { test "$(drive foreground | tr -d '\r')" = "Kxsfupdt"; }
drive menu 102
kx_until 50 screen_has "[->] no USB-Stick" && kx_key Right
check "common ending asks for ENTER again" kx_until 50 screen_has "Push [ENTER] on PC-Keyboard to continue"
drive sysmenu 4144  # About Kxsfupdt
check "the About box opens" kx_until 50 box_in_front
# Held long: without a window manager keys reach the program late.
xdotool keydown Return
check "ENTER's key-down closes the box" kx_until 40 ours_in_front
sleep 2
xdotool keyup Return
sleep 1
check "the ENTER that closed the box left the prompt waiting" screen_has "Push [ENTER] on PC-Keyboard to continue"
kx_key Return
check "a fresh ENTER answers the prompt" kx_until 50 instructions_again

drive menu 111
check "Exit ends with exit code 0" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

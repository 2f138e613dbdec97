#!/bin/bash
# The real Kxsfupdt.exe under Wine on a virtual display: titles, the File
# menus, a pixel-exact comparison of the terminal with the host build's
# painting, the common ending answered with a real ENTER key, and Exit.
#
#   tests/wine/kxsfupdt_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin kxsfupdt-wine "$@"

instructions_again() {
  screen_text >"$work/text" && head -1 "$work/text" | grep -q "^Process:" && ! grep -qF "Push [ENTER]" "$work/text"
}

# ---- normal mode
start_program || fail "normal mode: window appears"
check "normal mode: title" test "$(drive title | tr -d '\r')" = " ZANTIKO Updater    Soft 2.02  Vimclm 03.68  Remote 1.3"
check "normal mode: TEMP made in the working directory" test -d "$run/TEMP"
"$host/kxscreen" paint "" "$work/host.ppm"
kx_until 30 screen_has "Process:"
drive shot "$work/wine.ppm"
check "normal mode: terminal pixels equal the host painting" "$host/kxscreen" compare "$work/host.ppm" "$work/wine.ppm"
check "normal mode: Menu offers 101 102 103 105 106 111" \
  test "$(drive menuitems "$win/Kxsfupdt.exe" Menu | tr -d '\r' | tr '\n' ' ')" = "101 102 103 105 106 111 "
drive menu 102
kx_until 50 screen_has "[->] no USB-Stick" && kx_key Right  # no USB stick
check "common ending asks for ENTER" kx_until 50 screen_has "Push [ENTER] on PC-Keyboard to continue"
kx_key Return
check "ENTER brings the instructions back" kx_until 50 instructions_again
drive menu 111
check "Exit ends with exit code 0" test "$(exit_code)" = 0
check "Exit removes TEMP" test ! -e "$run/TEMP"

# ---- service mode
start_program ST EC || fail "service mode: window appears"
check "service mode: title" test "$(drive title | tr -d '\r')" = " ---ST--- ZANTIKO Updater    Soft 2.02  Vimclm 03.68  Remote 1.3"
check "service mode: MenuST offers all eleven commands" \
  test "$(drive menuitems "$win/Kxsfupdt.exe" MenuST | tr -d '\r' | tr '\n' ' ')" = "101 102 103 104 105 106 107 108 109 110 111 "
"$host/kxscreen" paint "ST EC" "$work/host-st.ppm"
kx_until 30 screen_has "Process:"
drive shot "$work/wine-st.ppm"
check "service mode: terminal pixels equal the host painting" "$host/kxscreen" compare "$work/host-st.ppm" "$work/wine-st.ppm"
drive menu 111
check "service mode: Exit ends with exit code 0" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

#!/bin/bash
# The real Kxsfupdt.exe at 200 % under Wine (the prefix's LogPixels at 192):
# the client area is twice its size at 96 dpi, and every terminal pixel is a
# uniform 2 x 2 block equal to the pixel of the 96-dpi painting of the same
# screen. Ctrl+Insert puts the screen's text on the X clipboard, line for
# line the text that the glyph reader finds on the 96-dpi shot. The shots
# and the pasted text stay in the Windows build folder (dpi-96.ppm,
# dpi-192.ppm, dpi-paste.txt).
#
#   tests/wine/dpi_check.sh <windows build folder> <host build folder>
set -u
export KX_SCREEN=1920x1200x24
. "$(dirname "$0")/lib.sh"
kx_program_check_begin dpi-wine "$@"

shot_size() { head -2 "$1" | tail -1; }
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
# The clipboard's text with CR LF turned into LF.
clipboard() { xclip -selection clipboard -o 2>/dev/null | tr -d '\r'; }
copy_keys() {
  local window
  window=$(xdotool search --name "ZANTIKO Updater" | head -1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown ctrl
  sleep 0.1
  xdotool keydown Insert
  sleep 0.25
  xdotool keyup Insert
  xdotool keyup ctrl
}

# ---- 96 dpi: the reference shot and the screen's text read from it
set_dpi 96
start_program || fail "window appears at 96 dpi"
kx_until 30 screen_has "Process:" || fail "the instructions appear at 96 dpi"
drive shot "$work/96.ppm"
"$host/kxscreen" read "$work/96.ppm" | sed 's/ *$//' >"$work/96.txt"
read -r width96 height96 < <(shot_size "$work/96.ppm")
echo "client area at 96 dpi: ${width96} x ${height96}"
drive menu 111
check "96 dpi: Exit ends with exit code 0" test "$(exit_code)" = 0

# ---- 192 dpi
set_dpi 192
start_program || fail "window appears at 192 dpi"
sleep 1
drive shot "$work/192.ppm"
read -r width192 height192 < <(shot_size "$work/192.ppm")
echo "client area at 192 dpi: ${width192} x ${height192}"
check "192 dpi: the client area is twice the size at 96 dpi" \
  test "${width192:-0}" -eq $((2 * ${width96:-0})) -a "${height192:-0}" -eq $((2 * ${height96:-0}))
if kx_until 30 sh -c "wine '$win/kxdrive.exe' shot '$work/192.ppm' && python3 '$(dirname "$0")/ppm_blocks.py' 2 '$work/96.ppm' '$work/192.ppm' >'$work/blocks.out'"; then
  pass "192 dpi: every terminal pixel is a uniform 2 x 2 block of the 96-dpi painting"
else
  fail "192 dpi: every terminal pixel is a uniform 2 x 2 block of the 96-dpi painting"
  sed 's/^/  /' "$work/blocks.out"
fi

# ---- Ctrl+Insert: the screen's text on the X clipboard
printf '' | xclip -selection clipboard -i 2>/dev/null
copy_keys
kx_until 30 sh -c "xclip -selection clipboard -o 2>/dev/null | grep -q 'Process:'"
clipboard >"$work/paste.txt"
check "Ctrl+Insert: the clipboard holds 36 lines" test "$(wc -l <"$work/paste.txt")" -eq 35
# Empty rows at the end compared away: the clipboard keeps them as empty
# lines, the glyph reader may not.
drop_empty_tail() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1"; }
drop_empty_tail "$work/96.txt" >"$work/96-trimmed.txt"
drop_empty_tail "$work/paste.txt" >"$work/paste-trimmed.txt"
if diff "$work/96-trimmed.txt" "$work/paste-trimmed.txt" >"$work/paste.diff"; then
  pass "Ctrl+Insert: the clipboard's text is the screen's text, line for line"
else
  fail "Ctrl+Insert: the clipboard's text is the screen's text, line for line"
  head -20 "$work/paste.diff" | sed 's/^/  /'
fi

cp "$work/96.ppm" "$win/dpi-96.ppm"
cp "$work/192.ppm" "$win/dpi-192.ppm"
cp "$work/paste.txt" "$win/dpi-paste.txt"
drive menu 111
check "192 dpi: Exit ends with exit code 0" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

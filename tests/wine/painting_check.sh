#!/bin/bash
# The real Kxsfupdt.exe's window under Wine, pixel by pixel over its whole
# client area (642 x 398 here, larger than the nominal 640 x 396), against a
# per-pixel painting of the same screen buffer made from the font without
# the program's painter: the start-up screen, whose row 2 ends with the "d"
# of "_ReadmeZantiko.pd" in column 79, and a screen of every glyph with the
# full block and the level bars in column 79 and row 35, put into the
# running program's screen buffer by kxpaint.exe. The last pixel column
# (x = 640) and row (y = 396) of the cells must show their ink.
#
#   tests/wine/painting_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin painting-wine "$@"

# The client area's size, from a shot's header.
shot_size() { head -2 "$1" | tail -1; }
# A shot of the window equal to the reference (the program repaints in its
# own time after an invalidation).
shot_is() {  # shot_is <reference.ppm> <shot.ppm>
  drive shot "$2" && "$host/kxscreen" same "$1" "$2" 2>"$work/same.err"
}
# Black pixels in a pixel column or row of a shot.
ink() { "$host/kxscreen" ink "$@"; }

start_program || fail "window appears"
kx_until 30 screen_has "Process:" || fail "the instructions appear"
drive shot "$work/start.ppm"
read -r width height < <(shot_size "$work/start.ppm")
echo "client area: ${width} x ${height}"
check "the client area shows the cells' whole extent (641 x 397 or more)" \
  test "${width:-0}" -ge 641 -a "${height:-0}" -ge 397

# ---- the start-up screen: the host program's screen buffer, painted here
"$host/kxscreen" screen "" "$work/start.screen"
"$host/kxscreen" reference "$work/start.screen" "$width" "$height" "$work/start-ref.ppm"
check "start-up: the reference has ink at x = 640 (the \"d\" of row 2)" \
  test "$(ink "$work/start-ref.ppm" column 640)" -gt 0
if shot_is "$work/start-ref.ppm" "$work/start.ppm"; then
  pass "start-up: the whole client area equals the per-pixel painting"
else
  fail "start-up: the whole client area equals the per-pixel painting"
  sed 's/^/  /' "$work/same.err"
fi
check "start-up: x = 640 shows the ink of column 79 ($(ink "$work/start.ppm" column 640) pixels)" \
  test "$(ink "$work/start.ppm" column 640)" -eq "$(ink "$work/start-ref.ppm" column 640)"

# ---- every glyph, and the full block and level bars in column 79 and row 35
"$host/kxscreen" edges "$work/edges.screen"
"$host/kxscreen" reference "$work/edges.screen" "$width" "$height" "$work/edges-ref.ppm"
# The screen buffer's place in the program's image: its address less the
# image base, both read from the program file.
address=$(x86_64-w64-mingw32-nm "$win/Kxsfupdt.exe" | awk '$3 == "g_screen" { print $1 }')
base=$(x86_64-w64-mingw32-objdump -p "$win/Kxsfupdt.exe" | awk '$1 == "ImageBase" { print $2 }')
if [ -n "$address" ] && [ -n "$base" ]; then
  rva=$(printf '%x' $((0x$address - 0x$base)))
  check "kxpaint puts the screen into the running program" wine "$win/kxpaint.exe" poke "$rva" "$work/edges.screen"
  if kx_until 30 shot_is "$work/edges-ref.ppm" "$work/edges.ppm"; then
    pass "every glyph: the whole client area equals the per-pixel painting"
  else
    fail "every glyph: the whole client area equals the per-pixel painting"
    sed 's/^/  /' "$work/same.err"
  fi
  check "every glyph: x = 640 shows the ink of column 79 ($(ink "$work/edges.ppm" column 640) pixels)" \
    test "$(ink "$work/edges.ppm" column 640)" -gt 0 -a \
    "$(ink "$work/edges.ppm" column 640)" -eq "$(ink "$work/edges-ref.ppm" column 640)"
  check "every glyph: y = 396 shows the ink of row 35 ($(ink "$work/edges.ppm" row 396) pixels)" \
    test "$(ink "$work/edges.ppm" row 396)" -gt 0 -a \
    "$(ink "$work/edges.ppm" row 396)" -eq "$(ink "$work/edges-ref.ppm" row 396)"
else
  fail "the screen buffer's address in Kxsfupdt.exe (g_screen)"
fi

drive menu 111
check "Exit ends with exit code 0" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

#!/bin/bash
# The start-up check of the console image in the real Kxsfupdt.exe: a copy of
# the program whose embedded console image has one changed trailer byte shows
# the "Error" box with "File corrupt" and ends with exit code 1.
#
#   tests/wine/image_check.sh <windows build folder> <host build folder>
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 <windows build> <host build>" >&2
  exit 2
fi
win=$(realpath "$1")
root=$(realpath "$(dirname "$0")/../..")
. "$(dirname "$0")/lib.sh"

kx_start_display || { echo "FAIL: no virtual display"; exit 1; }
kx_wine_setup kximage-wine || { echo "FAIL: no Wine prefix"; exit 1; }
trap kx_wine_cleanup EXIT
run="$work/run"
mkdir -p "$run"

# The image and its trailer stand in the program as they stand in the
# payload file: find them and change the trailer's low byte.
python3 - "$win/Kxsfupdt.exe" "$root/payloads/files/console_image.bin" "$work/Kxsfupdt.exe" <<'PY'
import sys
exe = bytearray(open(sys.argv[1], 'rb').read())
image = open(sys.argv[2], 'rb').read()
at = exe.find(image)
if at < 0 or exe.find(image, at + 1) >= 0:
    sys.exit("console image not found exactly once in the program")
exe[at + len(image) - 1] ^= 0x01
open(sys.argv[3], 'wb').write(exe)
PY
check "damaged copy made" test -f "$work/Kxsfupdt.exe"
cp "$win/kxdrive.exe" "$work/"

(cd "$run" && LANG=en_US.UTF-8 wine "$work/Kxsfupdt.exe" >/dev/null 2>&1; echo $? >"$work/exit") &
box=$(wine "$work/kxdrive.exe" box 15000 | tr -d '\r')
check "the Error box appears" test "$(echo "$box" | head -1)" = "Error"
check "it says File corrupt" test "$(echo "$box" | sed -n 2p)" = "File corrupt"
kx_until 100 test -s "$work/exit"
check "the program ends with exit code 1" test "$(cat "$work/exit" 2>/dev/null)" = 1

# The undamaged program starts normally with the same prefix.
(cd "$run" && LANG=en_US.UTF-8 wine "$win/Kxsfupdt.exe" >/dev/null 2>&1; echo $? >"$work/exit2") &
check "the intact program opens its window" wine "$win/kxdrive.exe" wait 15000
wine "$win/kxdrive.exe" menu 111
kx_until 100 test -s "$work/exit2"
check "the intact program ends with exit code 0" test "$(cat "$work/exit2" 2>/dev/null)" = 0

[ "$failures" -eq 0 ]

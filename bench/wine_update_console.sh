#!/bin/bash
# Update Console of the real Kxsfupdt.exe under Wine against kxsim.exe's desk
# that answers at once: the program's cost per kilobyte frame, next to the
# floor that the protocol itself sets, measured in the same run: the
# named-pipe round trip of a 1032-byte frame and its 4-byte answer (kxsim's
# frame-ack device) plus the two traffic-log entries of those sizes that
# every frame writes (each an open, an append and a close); the ratio of the
# two; and the CPU that the idle program uses. A measurement, not a test.
#
#   bench/wine_update_console.sh <windows build folder>
set -u
if [ $# -ne 1 ] || [ ! -f "$1/Kxsfupdt.exe" ]; then
  echo "usage: $0 <Windows build folder>" >&2
  exit 2
fi
win=$(realpath "$1")
. "$(dirname "$0")/../tests/wine/lib.sh"

kx_start_display || { echo "no virtual display"; exit 1; }
kx_wine_setup kx-wine-bench || { echo "no Wine prefix"; exit 1; }
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  kx_wine_cleanup
}
trap cleanup EXIT
drive() { wine "$win/kxdrive.exe" "$@"; }
run="$work/run"
mkdir -p "$run"

(cd "$run" && exec wine "$win/kxsim.exe" desk-instant:1d2b:0003:SIM0001 echo:1234:5678:ECHO \
  frame-ack:1234:5679:FRAMEACK \
  >"$work/sim.raw" 2>&1) &
sim_pid=$!
kx_until 200 grep -q '^ready' "$work/sim.raw" || { echo "kxsim did not start"; exit 1; }

(cd "$run" && LANG=en_US.UTF-8 exec wine "$win/Kxsfupdt.exe" >/dev/null 2>&1) &
drive wait 15000 >/dev/null || { echo "no Kxsfupdt window"; exit 1; }
sleep 2

# The program's process: the one running Kxsfupdt.exe in this prefix.
program_pid=
for pid in $(pgrep -f 'Kxsfupdt.exe'); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    program_pid=$pid
  fi
done
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
idle="?"
if [ -n "$program_pid" ]; then
  t0=$(cpu_ticks "$program_pid")
  s0=$(date +%s.%N)
  sleep 5
  t1=$(cpu_ticks "$program_pid")
  s1=$(date +%s.%N)
  idle=$(awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * (b - a) / hz / (e - s) }')
fi

drive menu 101
sleep 1
kx_key Return  # "IdiomaDialog": OK
# Bytes the desk has taken so far (kxsim prints every write of the PC).
desk_bytes() { tr -d '\r' <"$work/sim.raw" | awk '$1 == "received" && tolower($2) == "sim0001" { n += $3 } END { print n + 0 }'; }
# The frame rate over a window while the frames flow, for machines on which
# the whole update takes too long to wait for.
flowing() { [ "$(desk_bytes)" -gt 20000 ]; }
kx_until 600 flowing
b0=$(desk_bytes)
s0=$(date +%s.%N)
if [ -n "${KX_STRACE:-}" ] && [ -n "$program_pid" ] && command -v strace >/dev/null; then
  # Where a frame's time goes: the program's system calls over the window,
  # every thread, counted by strace (which slows the frames down, so the
  # window's time per frame means nothing in this mode; the counts do).
  timeout -s INT "${KX_WINDOW_S:-3}" strace -f -c -o "$work/strace.txt" -p "$program_pid" 2>/dev/null
else
  sleep "${KX_WINDOW_S:-3}"
fi
b1=$(desk_bytes)
s1=$(date +%s.%N)
window=$(awk -v a="$b0" -v b="$b1" -v s="$s0" -v e="$s1" \
  'BEGIN { if (b > a) printf "%.0f", (e - s) * 1e6 / ((b - a) / 1032); else print "?" }')
frames=0
micros=0
if kx_until "${KX_WAIT_TENTHS:-1200}" grep -q '^frames' "$work/sim.raw"; then
  read -r _ frames micros < <(tr -d '\r' <"$work/sim.raw" | grep '^frames' | head -1)
fi
trip=$(drive roundtrip '\\.\pipe\usb#vid_1234&pid_5678#echo' 2000 | tr -d '\r')
frame_trip=$(drive roundtrip '\\.\pipe\usb#vid_1234&pid_5679#frameack' 500 1032 4 | tr -d '\r')
log_out=$(cd "$run" && drive logtime floor.log 500 1032 | tr -d '\r')
log_back=$(cd "$run" && drive logtime floor.log 500 4 | tr -d '\r')
sleep 1
kx_key Return
drive menu 111

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v n="$frames" -v us="$micros" -v rt="$trip" -v idle="$idle" -v window="$window" \
  -v ft="$frame_trip" -v lo="$log_out" -v lb="$log_back" 'BEGIN {
  if (n > 0) {
    per = us / n
    printf "Update Console under Wine: %d kilobyte frames in %.2f s, %.0f us per frame\n", n, us / 1e6, per
  } else {
    per = window
    printf "Update Console under Wine: the update did not end in time\n"
  }
  printf "per frame while the frames flowed (%s s window): %s us\n", ENVIRON["KX_WINDOW_S"] ? ENVIRON["KX_WINDOW_S"] : 3, window
  printf "named-pipe round trip (8 bytes, same run): %.0f us; a frame costs %.1f round trips\n", rt, per / rt
  floor = ft + lo + lb
  printf "floor: frame round trip (1032 out, 4 back) %.0f us + log entries %.0f us (1032) + %.0f us (4) = %.0f us\n", ft, lo, lb, floor
  if (floor > 0) printf "per frame / floor: %.2f\n", per / floor
  printf "idle program: %s %% of a core\n", idle
}'
if [ -s "$work/strace.txt" ]; then
  # The frames that went out during the traced window, and per frame the
  # system calls of the program's threads (Wine's server requests among them).
  awk -v a="$b0" -v b="$b1" -v detail="$work/strace.per-frame" '
    BEGIN { n = (b - a) / 1032 }
    $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { total += $4; by[$NF] = $4 }
    END {
      if (n < 1) { print "strace: no frame went out in the window"; exit }
      printf "system calls per frame (strace, %.0f frames): %.1f\n", n, total / n
      for (s in by) if (by[s] / n >= 0.5) printf "  %-20s %6.1f\n", s, by[s] / n >detail
    }' "$work/strace.txt"
  [ -s "$work/strace.per-frame" ] && sort -k2,2nr "$work/strace.per-frame"
fi

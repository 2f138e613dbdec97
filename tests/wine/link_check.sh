#!/bin/bash
# Checks the desk link of the real Windows build under Wine: kxsim.exe serves
# a simulated desk through named pipes and the registry entries that make it
# visible to SetupDiGetClassDevsA; link_check.exe (the program's own usblink
# code) finds it, opens its pipes, exchanges bytes through the receive thread
# and writes the traffic log; a desk plugged in while the program searches is
# found too.
#
#   tests/wine/link_check.sh <Windows build folder>
#
# Prints one "PASS: ..." or "FAIL: ..." line per check; exits non-zero when any
# check failed.
set -u

if [ $# -ne 1 ] || [ ! -f "$1/kxsim.exe" ] || [ ! -f "$1/link_check.exe" ]; then
  echo "usage: $0 <Windows build folder holding kxsim.exe and link_check.exe>" >&2
  exit 2
fi
build=$(realpath "$1")

. "$(dirname "$0")/lib.sh"
kx_wine_setup kxlink-wine || { echo "FAIL: no Wine prefix"; exit 1; }
mkdir -p "$work/run"
cp "$build/kxsim.exe" "$build/link_check.exe" "$work/run/"

sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  kx_wine_cleanup
}
trap cleanup EXIT

# Starts kxsim with the given devices and waits for its "ready" line.
start_sim() {
  : >"$work/sim.out"
  (cd "$work/run" && exec wine kxsim.exe --run-ms 60000 "$@" >"$work/sim.raw" 2>&1) &
  sim_pid=$!
  for _ in $(seq 1 200); do
    tr -d '\r' <"$work/sim.raw" >"$work/sim.out" 2>/dev/null
    grep -q '^ready' "$work/sim.out" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
stop_sim() {
  tr -d '\r' <"$work/sim.raw" >"$work/sim.out" 2>/dev/null
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=
  # kxsim's pipes and registry entries go with it; a fresh start rewrites them.
  wine reg delete 'HKLM\System\CurrentControlSet\Control\DeviceClasses\{00873FDF-61A8-11D1-AA5E-00C04FB1728B}' /f >/dev/null 2>&1
}

run_check() {  # run_check <output file> [args]
  local out=$1
  shift
  rm -rf "$work/run/TEMP"
  # Windows programs end their lines with CR LF.
  (cd "$work/run" && timeout 60 wine link_check.exe "$@" 2>&1) | tr -d '\r' >"$out"
  return "${PIPESTATUS[0]}"
}

# ---- 1: a desk present from the start
check "kxsim serves a desk" start_sim ack:1d2b:0003:SIM0001
run_check "$work/check1.out"
rc=$?
check "link_check connects (exit code 0)" test "$rc" -eq 0
check "the connecting line is on the terminal" grep -qx 'screen: Connecting to ZANTIKO...' "$work/check1.out"
check "the escaped frame comes back through the receive thread" \
  grep -qx 'echo 5: 80 00 00 80 80' "$work/check1.out"
check "LinkExpect accepts the console acknowledgement" grep -qx 'marker: 0' "$work/check1.out"
check "the link is closed after DisconnectCommand" grep -qx 'closed: yes' "$work/check1.out"
tr -d '\r' <"$work/sim.raw" >"$work/sim.out"
check "the desk received the escaped frame" grep -q '^received SIM0001 5: 80 00 00 80 80 $' "$work/sim.out"

log="$work/run/TEMP/log.txt"
check "the traffic log exists" test -f "$log"
if [ -f "$log" ]; then
  tr -d '\r' <"$log" >"$work/log.txt"
  check "the log starts with its header line" test "$(head -n 1 "$work/log.txt")" = "-----Link Check-----"
  check "the sent entry has the escaped bytes" \
    grep -Eqx 'Time:[0-9a-f]{8} Mesa<- Nbytes:5 80 00 00 80 80 ' "$work/log.txt"
  check "the received bytes are logged (5 in all for the echo)" \
    test "$(grep -E '^Time:[0-9a-f]{8} ->PC Nbytes:[0-9]+ ' "$work/log.txt" | head -n 2 |
      sed -E 's/.*Nbytes:([0-9]+) .*/\1/' | paste -sd+ | bc)" -ge 5
  check "the acknowledgement is logged" \
    grep -Eq -- '->PC Nbytes:[0-9]+ (.* )?80 7f 04 fd $' "$work/log.txt"
  check "every entry has the log's format" \
    bash -c "! grep -Evx -- '-----Link Check-----|Time:[0-9a-f]{8} (->PC|Mesa<-) Nbytes:[0-9]+ ([0-9a-f]{2} )+' '$work/log.txt'"
fi
stop_sim

# ---- 2: no desk: the search gives up with the not-found line
start_sim echo:1d2b:0005:SIM0009 >/dev/null
run_check "$work/check2.out"
rc=$?
check "without a desk link_check does not connect" test "$rc" -eq 1
check "the not-found line is printed" grep -qx 'screen: ZANTIKO not found' "$work/check2.out"
stop_sim

# ---- 3: a desk plugged in while the program searches
start_sim ack:1d2b:0003:SIM0002:2500 >/dev/null
run_check "$work/check3.out"
rc=$?
check "a desk plugged in during the search is found" test "$rc" -eq 0
tr -d '\r' <"$work/sim.raw" >"$work/sim.out"
check "kxsim plugged it meanwhile" grep -q '^plugged SIM0002' "$work/sim.out"
check "and the exchange works" grep -qx 'marker: 0' "$work/check3.out" || { cat "$work/check3.out"; cat "$work/sim.out"; }
stop_sim

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
exit 0

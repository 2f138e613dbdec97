#!/bin/bash
# The real Kxsfupdt.exe under Wine costs next to no CPU while it waits for
# the technician: at most 0.5 % of a core while it is idle and while a
# command waits at its final [ENTER] prompt, each over 10 s (at 100 ticks a
# second, 0.5 % is 5 ticks); what Update Console's BOOT-jumper prompt costs
# is read too; Test Receiver's RemoteID prompt (a wait that dispatches
# nothing must still answer messages sent to the window) at most 0.5 % too. The same
# meter must read more than that while the program sends the update's frames,
# so that a meter that reads nothing cannot pass.
#
#   tests/wine/waiting_cpu_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin waiting-cpu-wine "$@"

limit=0.5
reading_s=10

# The process that runs Kxsfupdt.exe in this check's prefix.
program_pid() {
  local pid found=
  for pid in $(pgrep -f 'Kxsfupdt.exe'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      found=$pid
    fi
  done
  echo "$found"
}
# Percent of a core that the process used over <seconds> of real time.
cpu_percent() {  # cpu_percent <pid> <seconds>
  local t0 t1 s0 s1
  t0=$(awk '{print $14 + $15}' "/proc/$1/stat") || return 1
  s0=$(date +%s.%N)
  sleep "$2"
  t1=$(awk '{print $14 + $15}' "/proc/$1/stat") || return 1
  s1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * (b - a) / hz / (e - s) }'
}
at_most() { awk -v x="$1" -v l="$2" 'BEGIN { exit !(x <= l) }'; }
more_than() { awk -v x="$1" -v l="$2" 'BEGIN { exit !(x > l) }'; }

# Bytes the desk has taken so far (kxsim prints every write of the PC).
desk_bytes() {
  tr -d '\r' <"$work/sim.raw" 2>/dev/null |
    awk '$1 == "received" && tolower($2) == "sim0001" { n += $3 } END { print n + 0 }'
}
flowing() { [ "$(desk_bytes)" -gt 20000 ]; }

start_sim desk-instant:1d2b:0003:SIM0001 || fail "kxsim serves the desk"
start_program || fail "window appears"
kx_until 50 screen_has "Process:"
pid=$(program_pid)
[ -n "$pid" ] || fail "the program's process is found"
sleep 2  # the start's own work done

idle=$(cpu_percent "$pid" "$reading_s")
echo "idle: $idle % of a core (load average $(cut -d' ' -f1-3 /proc/loadavg))"
check "idle program: at most $limit % of a core" at_most "$idle" "$limit"

drive menu 101
sleep 1
kx_key Return  # "IdiomaDialog": OK
if kx_until 300 flowing; then
  busy=$(cpu_percent "$pid" 1)
  echo "sending frames: $busy % of a core"
  check "the meter reads the program's work while it sends frames" more_than "$busy" "$limit"
else
  fail "the update's frames flow"
fi

check "the update ends at its [ENTER] prompt" kx_until 1200 screen_has "Push [ENTER]"
sleep 1
prompt=$(cpu_percent "$pid" "$reading_s")
echo "at the [ENTER] prompt: $prompt % of a core (load average $(cut -d' ' -f1-3 /proc/loadavg))"
check "waiting at a command's [ENTER] prompt: at most $limit % of a core" at_most "$prompt" "$limit"
kx_kxlog waiting_cpu "Update Console" screen_has "ZANTIKO Updated"

kx_key Return
stop_sim

# No desk: after the search, Update Console asks for the BOOT jumper.
kx_until 50 screen_has "Process:"
drive menu 101
sleep 1
kx_key Return  # "IdiomaDialog": OK
if kx_until 300 screen_has "Switch off, put BOOT-Jumper, switch on, [ENTER] continue..."; then
  sleep 1
  jumper=$(cpu_percent "$pid" "$reading_s")
  # A reading, not yet held to the limit: the link thread started for the
  # search looks for pipes every millisecond until the command ends.
  echo "at the BOOT-jumper prompt: $jumper % of a core (load average $(cut -d' ' -f1-3 /proc/loadavg))"
else
  fail "the BOOT-jumper prompt appears"
fi
kx_key Return
kx_until 600 screen_has "Push [ENTER] on PC-Keyboard to continue"
kx_key Return
drive menu 111
check "exit code 0" test "$(exit_code)" = 0
stop_sim

# Test Receiver's RemoteID prompt: it looks at twelve keys until one is down.
start_sim kxlink-receiver:1d2b:0003:SIM0002 || fail "kxsim serves the desk with a Receiver"
start_program ST || fail "window appears in service mode"
kx_until 50 screen_has "Process:"
pid=$(program_pid)
drive menu 108
kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to continue" && kx_key Return
if kx_until 100 screen_has "(RemoteID number 1-12)"; then
  sleep 1
  remote_id=$(cpu_percent "$pid" 5)
  echo "at the RemoteID prompt: $remote_id % of a core (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  check "waiting for the RemoteID key: at most $limit % of a core" at_most "$remote_id" "$limit"
  check "waiting for the RemoteID key: the window answers a sent message within 5 s" drive responds
  kx_key 5
  check "the RemoteID key still answers" kx_until 100 screen_has "Push [ENTER] on PC-Keyboard to exit"
  kx_key Return
  kx_until 50 screen_has "Disconnecting..." && kx_key Return
else
  fail "Test Receiver asks for the RemoteID"
fi
drive menu 111
check "exit code 0 after Test Receiver" test "$(exit_code)" = 0

[ "$failures" -eq 0 ]

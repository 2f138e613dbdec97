#!/bin/bash
# A failed Update Console of the real Kxsfupdt.exe under Wine leaves its
# failure record in the per-machine folder, and the real kxlog.exe reads it
# with the unanswered request marked. The "desk" that kxsim.exe serves
# echoes every frame, so no begin frame is acknowledged and the handshake
# ends with "...ERROR..." after its four tries. The transcript of kxlog.exe
# must equal the host build's kxlog for the same record. Then a forced end of
# the session (WM_QUERYENDSESSION, WM_ENDSESSION, the process killed right
# after, as Windows may) while the desk's Vinculum is being programmed by
# cable leaves exactly one record, which kxlog.exe judges failed. Between
# the two, a successful Update Console, and the service history holds both
# commands with the image's CRC-32, the desk's id and the record's name.
#
#   tests/wine/failure_record_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin failure-record-wine "$@"

records="$WINEPREFIX/drive_c/ProgramData/Kxsfupdt"
record_name() { ls "$records" 2>/dev/null | grep -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_update-console\.log$'; }
one_record() { test "$(record_name | wc -l)" = 1; }

start_sim echo:1d2b:0003:SIM0001 || fail "kxsim serves the echoing desk"
start_program || fail "window appears"
kx_until 50 screen_has "Process:"
drive menu 101
sleep 1
kx_key Return  # OK in "IdiomaDialog"
# The record is written when the command has ended; until then only files
# are looked at.
check "the failed update leaves one record named after date, time and command" \
  kx_until 300 one_record
check "the screen shows the error line" kx_until 50 screen_has "...ERROR..."
name=$(record_name | head -1)
version=$(sed -n 's/^#define KX_UPDATER_VERSION_TEXT "\(.*\)"$/\1/p' "$(dirname "$0")/../../resources/version.h")
record_as_written() { { printf 'Kxsfupdt %s\r\n' "$version"; cat "$run/TEMP/log.txt"; } | cmp -s - "$records/$name"; }
check "the record is the line naming the program and version, then the traffic log as it stood" \
  record_as_written

# kxlog.exe on the record: exit code 1, the handshake's begin frames marked.
(cd "$run" && wine "$win/kxlog.exe" --summary "C:\\ProgramData\\Kxsfupdt\\$name" \
  >"$work/summary.txt" 2>&1; echo $? >"$work/summary.exit")
(cd "$run" && wine "$win/kxlog.exe" "C:\\ProgramData\\Kxsfupdt\\$name" \
  >"$work/transcript.txt" 2>&1; echo $? >"$work/transcript.exit")
tr -d '\r' <"$work/summary.txt" >"$work/summary.unix"
tr -d '\r' <"$work/transcript.txt" >"$work/transcript.unix"
check "kxlog.exe ends with exit code 1 (anomalies)" test "$(cat "$work/summary.exit")" = 1
check "kxlog.exe --summary names the command" grep -qx "command: Update Console (User Update)" "$work/summary.unix"
check "kxlog.exe --summary ends with the unanswered begin" \
  grep -qx "outcome: ends with no answer to update begin" "$work/summary.unix"
check "kxlog.exe marks the begin frame that got no answer in its wait" \
  grep -q '!! no answer to update begin within 132.000 ms (wait 100.000 ms, log 32.000 ms)' "$work/transcript.unix"
check "kxlog.exe marks the echoed frame as no acknowledgement" \
  grep -q '!! not an acknowledgement: 80 7f 00 01' "$work/transcript.unix"
check "kxlog.exe marks the program's failure" \
  grep -q '!! the program ended the command as failed' "$work/transcript.unix"
"$host/kxlog" "$records/$name" >"$work/host.transcript" 2>/dev/null
check "kxlog.exe and the host build's kxlog give the same transcript" \
  cmp -s "$work/transcript.unix" "$work/host.transcript"
echo "transcript of $name:"
sed 's/^/  | /' "$work/transcript.unix" | head -40

kx_kxlog failure_record "failed Update Console" screen_has "ZANTIKO Updated"

# The same desk, now answering: a successful Update Console after the
# failed one, for the service history.
kx_key Return
stop_sim
start_sim desk-quick:1d2b:0003:SIM0001 || fail "kxsim serves the desk"
kx_until 50 screen_has "Process:"
drive menu 101
sleep 1
kx_key Return  # OK in "IdiomaDialog"
check "the second Update Console ends with ZANTIKO Updated" kx_until 300 screen_has "ZANTIKO Updated"
kx_key Return
drive menu 111
check "exit code 0" test "$(exit_code)" = 0
check "the traffic log is deleted at the end, the record stays" \
  test ! -e "$run/TEMP/log.txt" -a -s "$records/$name"
stop_sim

# ---- the service history: both commands, in the order they ran
console_crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' \
  "$(dirname "$0")/../../payloads/files/console_image.bin")
history_lines() { tr -d '\r' <"$records/history.csv" | tail -n +2; }
check "history.csv opens with its columns, CR LF" \
  test "$(head -1 "$records/history.csv")" = "$(printf 'time,program,command,outcome,desk,sent,record\r')"
check "the history holds the two commands" test "$(history_lines | wc -l)" = 2
check "the failed Update Console's line: no image went out, the desk's id, its record" \
  grep -qE "^[0-9-]{10} [0-9:]{8},Kxsfupdt $version,Update Console,failed,USB.VID_1D2B&PID_0003.SIM0001,\"?languages [A-Z ]+\"?,$name\$" \
  <(history_lines | sed -n 1p)
check "the successful Update Console's line: the console image's CRC-32, the desk's id" \
  grep -qE "^[0-9-]{10} [0-9:]{8},Kxsfupdt $version,Update Console,succeeded,USB.VID_1D2B&PID_0003.SIM0001,Console $console_crc; languages [A-Z ]+,\$" \
  <(history_lines | sed -n 2p)
(cd "$run" && wine "$win/kxlog.exe" --history >"$work/history.txt" 2>&1; echo $? >"$work/history.exit")
tr -d '\r' <"$work/history.txt" >"$work/history.unix"
check "kxlog.exe --history ends with exit code 0" test "$(cat "$work/history.exit")" = 0
check "kxlog.exe --history shows both lines, the failed one first" \
  test "$(grep -c 'Update Console' "$work/history.unix")" = 2 -a \
  "$(grep -n 'failed' "$work/history.unix" | cut -d: -f1)" -lt "$(grep -n 'succeeded' "$work/history.unix" | cut -d: -f1)"
check "kxlog.exe --history names the record and the image's CRC-32" \
  grep -q "Console $console_crc" "$work/history.unix"
sed 's/^/  | /' "$work/history.unix"

# ---- the session ends while the Vinculum is being programmed
vinculum_records() { ls "$records" 2>/dev/null | grep -E '_vinculum-cable\.log$'; }
program_pid() {
  local pid found=
  for pid in $(pgrep -f 'Kxsfupdt.exe'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      found=$pid
    fi
  done
  echo "$found"
}
# A close during programming is held and the title says so: the proof that
# programming has begun.
close_held() { drive title | grep -qF " - closes after programming"; }
start_sim desk:1d2b:0003:SIM0001 || fail "kxsim serves the desk"
start_program || fail "window appears"
kx_until 50 screen_has "Process:"
drive menu 103
kx_until 300 grep -qsF -- "-----Vinculum Update-----" "$run/TEMP/log.txt"
sleep 1
drive close
if kx_until 100 close_held; then
  pid=$(program_pid)
  answer=$(drive endsession | tr -d '\r')
  check "the shut-down is refused during programming" test "$answer" = 0
  [ -n "$pid" ] && kill -9 "$pid"  # Windows ends the process right after
  check "the program has ended" kx_until 100 test -s "$work/exit"
  check "one record of the Vinculum update" test "$(vinculum_records | wc -l)" = 1
  vname=$(vinculum_records | head -1)
  check "the record says that Windows ended the session" \
    grep -qF "Windows ended the session" "$records/$vname"
  (cd "$run" && wine "$win/kxlog.exe" --summary "C:\\ProgramData\\Kxsfupdt\\$vname" \
    >"$work/vsummary.txt" 2>&1; echo $? >"$work/vsummary.exit")
  tr -d '\r' <"$work/vsummary.txt" >"$work/vsummary.unix"
  check "kxlog.exe judges the cut Vinculum update failed (exit code 1)" \
    test "$(cat "$work/vsummary.exit")" = 1
  grep -E '^(command|outcome):' "$work/vsummary.unix" | sed 's/^/  | /'
  check "kxlog.exe names the Vinculum update" grep -qx "command: Update Vinculum by cable (Vinculum Update)" "$work/vsummary.unix"
else
  fail "the Vinculum is being programmed (the close is held)"
fi
stop_sim
wineserver -w 2>/dev/null
# The next start finds no log left to keep a second time.
start_program || fail "window appears again"
kx_until 50 screen_has "Process:"
drive menu 111
check "exit code 0 after the restart" test "$(exit_code)" = 0
check "still one record of the Vinculum update" test "$(vinculum_records | wc -l)" = 1

[ "$failures" -eq 0 ]

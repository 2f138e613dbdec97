# Shared by the Wine checks: a throwaway prefix (copied from the template in
# KX_WINE_TEMPLATE when the test command made one), a virtual display, and the
# PASS/FAIL lines.
kx_wine_setup() {  # kx_wine_setup <name>
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  export WINEPREFIX="$work/prefix"
  export HOME="$work/home"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$HOME"
  if [ -n "${KX_WINE_TEMPLATE:-}" ] && [ -d "$KX_WINE_TEMPLATE" ]; then
    cp -a "$KX_WINE_TEMPLATE" "$WINEPREFIX" || return 1
  else
    wine wineboot -u >/dev/null 2>&1 || return 1
    # Without a window manager a closing window stalls for 2 s; Wine then
    # draws its own caption.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # The desktop process started here would keep whatever display it saw.
    wineserver -k >/dev/null 2>&1
  fi
  failures=0
}

# The virtual display: 1024 x 768 unless KX_SCREEN names another size.
kx_start_display() {
  local n
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 "${KX_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        [ -e "/tmp/.X11-unix/X$n" ] && sleep 0.1 && return 0
        sleep 0.1
      done
    fi
  done
  return 1
}

kx_wine_cleanup() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" >/dev/null 2>&1
  rm -rf "$work"
}

pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# Holds a key long enough for a program that polls GetAsyncKeyState.
kx_key() {
  xdotool keydown "$1"
  sleep 0.25
  xdotool keyup "$1"
}

# Waits until a command succeeds (at most $1 tenths of a second).
kx_until() {
  local tries=$1
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# kxsim.exe serving the given devices from folder $1, started and waited for
# until it prints its "ready" line; its output goes to $work/sim.raw.
kx_start_sim() {  # kx_start_sim <folder> <kxsim.exe> <device...>
  local folder=$1 exe=$2
  shift 2
  (cd "$folder" && exec wine "$exe" "$@" >"$work/sim.raw" 2>&1) &
  sim_pid=$!
  kx_until 200 grep -q '^ready' "$work/sim.raw"
}

# Ends kxsim. Its pipes go with it; its registry entries stay behind and are
# removed, so that a fresh start writes them anew.
kx_stop_sim() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  [ -n "${sim_pid:-}" ] && wait "$sim_pid" 2>/dev/null
  sim_pid=
  wine reg delete 'HKLM\System\CurrentControlSet\Control\DeviceClasses\{00873FDF-61A8-11D1-AA5E-00C04FB1728B}' /f >/dev/null 2>&1
}

# The checks of the real program race the protocol's real-time waits: where
# this user may (root, or CAP_SYS_NICE), the check and everything it starts
# (the display, the wineserver, kxsim and the program) run ahead of the
# machine's other work, such as a parallel build. Elsewhere it changes
# nothing, and a stall is still told from a fault by the traffic log.
kx_raise_priority() {
  renice -n -10 -p $$ >/dev/null 2>&1 && echo "(the check runs at priority -10)"
  return 0
}

# The start of a check of the real program on a virtual display, called with
# the check's own arguments (the Windows and the host build folders): sets
# $win and $host, the display, a fresh prefix, the run folder $run and the
# clean-up on exit (kxsim included).
kx_program_check_begin() {  # kx_program_check_begin <name> <windows build> <host build>
  local name=$1
  shift
  if [ $# -ne 2 ]; then
    echo "usage: $0 <windows build> <host build>" >&2
    exit 2
  fi
  win=$(realpath "$1")
  host=$(realpath "$2")
  kx_raise_priority
  kx_start_display || { echo "FAIL: no virtual display"; exit 1; }
  kx_wine_setup "$name" || { echo "FAIL: no Wine prefix"; exit 1; }
  sim_pid=
  trap kx_wine_cleanup EXIT
  run="$work/run"
  mkdir -p "$run"
}

# kxdrive.exe of the Windows build: presses menus, reads dialogs, takes shots.
drive() { wine "$win/kxdrive.exe" "$@"; }

# The words of the program checks, after kx_program_check_begin. A check
# that needs more from one of them defines its own after sourcing this file.
#
# Starts the real Kxsfupdt.exe in $run with the given command line and waits
# for its window; its exit code goes to $work/exit.
start_program() {  # start_program <command line...>
  (cd "$run" && LANG=en_US.UTF-8 wine "$win/Kxsfupdt.exe" "$@" >/dev/null 2>&1; echo $? >"$work/exit") &
  rm -f "$work/exit"
  drive wait 15000
}
exit_code() { kx_until 100 test -s "$work/exit" && cat "$work/exit"; }
start_sim() { kx_start_sim "$run" "$win/kxsim.exe" "$@"; }  # start_sim <device...>
stop_sim() { kx_stop_sim; }
# The terminal's text, read from a screen shot. Every shot starts a Wine
# process: while the program waits in real time for the desk, use file tests.
screen_text() { drive shot "$work/shot.ppm" && "$host/kxscreen" read "$work/shot.ppm"; }
screen_has() { screen_text | grep -qF -- "$1"; }
# Keeps a screen shot and its text next to the Windows build and shows its
# last lines.
keep_shot() {  # keep_shot <name>
  drive shot "$win/$1.ppm" && "$host/kxscreen" read "$win/$1.ppm" >"$win/$1.txt" &&
    echo "screenshot: $win/$1.ppm" && tail -8 "$win/$1.txt" | sed 's/^/  | /'
}

# Copies the running program's traffic log to $work/<name>.traffic.log and
# prints how long the desk took to answer the bridge listens in it. True when
# an answer came past the program's real-time wait, or not at all while the
# program listened (kxsim's desk answers every listen): a stall of this
# machine, after which a lost byte is no fault of the program.
kx_answers_late() {  # kx_answers_late <name>
  cp "$run/TEMP/log.txt" "$work/$1.traffic.log" 2>/dev/null || return 1
  python3 "$(dirname "${BASH_SOURCE[0]}")/answer_times.py" "$work/$1.traffic.log" | sed 's/^/  /'
  [ "${PIPESTATUS[0]}" -eq 1 ]
}

# After a command ran to its end: prints the bridge answer times, and is true
# when the command failed (its success test fails) while an answer came late,
# so that the check runs it once more. A failure with every answer in time is
# the program's own.
kx_stalled() {  # kx_stalled <name> <success test...>
  local name=$1
  shift
  if kx_answers_late "$name" && ! "$@"; then
    echo "NOTE: $name failed after a real-time stall of this machine; it runs once more"
    return 0
  fi
  return 1
}

# Runs a stage that talks to the desk in real time until its success test
# passes, at most kx_attempts times. A failed attempt is left behind and run
# again only when the traffic log's own stamps (the program's clock) show a
# stall of this machine (kx_answers_late); a failure with every answer in
# time and no listen held up is the program's own and ends the tries. The
# success test runs once the stage has ended its real-time part.
kx_attempts=6
kx_until_no_stall() {  # kx_until_no_stall <name> <stage> <leave> <success test...>
  local name=$1 stage=$2 leave=$3 attempt=1
  shift 3
  while :; do
    "$stage"
    if "$@"; then
      kx_answers_late "$name, attempt $attempt"
      echo "$name passed at attempt $attempt"
      return 0
    fi
    if ! kx_answers_late "$name, attempt $attempt"; then
      echo "$name failed at attempt $attempt with every answer in time: the program's own failure"
      return 1
    fi
    if [ "$attempt" -ge "$kx_attempts" ]; then
      echo "$name failed after a real-time stall of this machine in each of $kx_attempts attempts"
      return 1
    fi
    echo "NOTE: $name failed after a real-time stall of this machine (attempt $attempt); it runs once more"
    "$leave"
    attempt=$((attempt + 1))
  done
}

# True once the running program's traffic log holds at least $1 bridge
# listens: a file test that starts no Wine process.
kx_listens_at_least() {  # kx_listens_at_least <count>
  local n
  n=$(python3 "$(dirname "${BASH_SOURCE[0]}")/answer_times.py" --listens "$run/TEMP/log.txt" 2>/dev/null) &&
    [ "$n" -ge "$1" ]
}

# True once the program has ended its bridge session (its own 3-byte write
# 80 08 78), whatever the outcome: a file test that starts no Wine process.
kx_bridge_ended() { grep -q "Mesa<- Nbytes:3 80 08 78 " "$run/TEMP/log.txt" 2>/dev/null; }

# Leaves a failed attempt behind: ENTER answers the common ending, Exit ends
# the program, and kxsim goes.
abandon_attempt() {
  kx_key Return
  drive menu 111
  exit_code >/dev/null
  stop_sim
}

# The same for a stage whose traffic log kxlog judges: each attempt is a
# program run of its own, and the program deletes TEMP\log.txt when it
# exits, so the next attempt's log holds that attempt alone and kxlog judges
# the attempt that counted. Checks that the abandoned log went.
abandon_run() {
  abandon_attempt
  check "the abandoned attempt's traffic log went with its program" test ! -e "$run/TEMP/log.txt"
}

# The running program's traffic log's size in bytes (0 while there is
# none): a mark taken before a command, for kx_kxlog_since. The program
# writes each entry with its own open, append and close, and writes none
# while it waits at the instructions (no link thread runs between
# commands), so a mark taken there falls between two entries and what
# follows it is the next command's own log.
kx_log_size() { stat -c %s "$run/TEMP/log.txt" 2>/dev/null || echo 0; }

# Copies the running program's traffic log from byte <from> on (0: all of
# it) and runs the host build's kxlog on the copy. Sets kxlog_file (the
# copy; kxlog's summary is $kxlog_file.summary) and kxlog_code (kxlog's
# exit code; "none" and false when there is no log to copy).
kx_run_kxlog() {  # kx_run_kxlog <step> <from byte>
  kxlog_file="$work/kxlog-$(printf '%s' "$1" | tr -c 'A-Za-z0-9' '-').log"
  kxlog_code=none
  [ -f "$run/TEMP/log.txt" ] || return 1
  tail -c +$(($2 + 1)) "$run/TEMP/log.txt" >"$kxlog_file" 2>/dev/null || return 1
  "$host/kxlog" --summary "$kxlog_file" >"$kxlog_file.summary" 2>&1
  kxlog_code=$?
}

# kxlog's verdict on the running program's traffic log, once a command has
# ended and before the program exits (which deletes TEMP\log.txt): copies
# the log and runs the host build's kxlog on it. A command that ended well
# must read clean (exit 0), one that failed must show its failure (exit 1).
# The command's outcome is its success test's. Prints
#   KXLOG <check> <step>: command <ok|failed>, kxlog exit <n>
# and, when the verdict is not the command's, kxlog's summary.
kx_kxlog() {  # kx_kxlog <check> <step> <success test...>
  kx_kxlog_since 0 "$@"
}

# The same on the part of the log from a mark of kx_log_size on: for a
# program run that does several commands, the verdict on the last alone.
kx_kxlog_since() {  # kx_kxlog_since <from byte> <check> <step> <success test...>
  local from=$1 check=$2 step=$3 outcome=ok expected=0
  shift 3
  "$@" || { outcome=failed; expected=1; }
  if ! kx_run_kxlog "$step" "$from"; then
    echo "KXLOG $check $step: command $outcome, kxlog exit none (no traffic log)"
    fail "$step: kxlog reads the traffic log"
    return 1
  fi
  echo "KXLOG $check $step: command $outcome, kxlog exit $kxlog_code"
  if [ "$kxlog_code" -eq "$expected" ]; then
    pass "$step: kxlog's verdict is the command's ($outcome, exit $kxlog_code)"
  else
    sed 's/^/  | /' "$kxlog_file.summary" | head -40
    fail "$step: kxlog's verdict is the command's ($outcome, exit $kxlog_code)"
  fi
}

# For a command against a device that does something wrong on the wire on
# purpose, which the program must ride out: the command must succeed, and
# kxlog must show that fault and nothing else (exit 1, at least one anomaly,
# each matching the planted fault's pattern, an extended regular
# expression). Prints
#   KXLOG <check> <step>: command <ok|failed>, kxlog exit <n> (<what>)
# and kxlog's anomalies.
kx_kxlog_planted() {  # kx_kxlog_planted <check> <step> <from byte> <what> <pattern> <success test...>
  local check=$1 step=$2 from=$3 what=$4 pattern=$5 outcome=ok anomalies
  shift 5
  "$@" || outcome=failed
  if ! kx_run_kxlog "$step" "$from"; then
    echo "KXLOG $check $step: command $outcome, kxlog exit none (no traffic log)"
    fail "$step: kxlog reads the traffic log"
    return 1
  fi
  echo "KXLOG $check $step: command $outcome, kxlog exit $kxlog_code ($what)"
  anomalies=$(kx_kxlog_anomalies)
  printf '%s\n' "$anomalies" | sed 's/^/  | /' | head -20
  check "$step: the command rides out the device's fault" test "$outcome" = ok
  check "$step: kxlog finds the device's fault (exit 1)" test "$kxlog_code" -eq 1
  check "$step: kxlog finds nothing but the device's fault" kx_all_match "$anomalies" "$pattern"
}
# The anomalies of kxlog's last summary, one a line: the summary lists each
# as "<time> ms  <text>".
kx_kxlog_anomalies() { sed -n 's/^ *-\{0,1\}[0-9][0-9.]* ms  //p' "$kxlog_file.summary"; }
# True when the text has a line and each of its lines matches the pattern.
kx_all_match() { [ -n "$1" ] && ! printf '%s\n' "$1" | grep -Evq -- "$2"; }

# A success test for kx_until_no_stall and kx_stalled where kxlog judges
# the attempt that counts: the command succeeded and kxlog finds nothing in
# its traffic log (given a pattern: nothing but anomalies that match it, one
# at least, as kx_kxlog_planted wants). A live read-out rides out an answer
# that a stall of this machine made late, and its log then rightly shows
# that answer as late: such an attempt is run again, as one that failed
# after a stall is. A verdict that differs with every answer in time ends
# the tries, and kx_kxlog then shows it.
kx_ok_and_kxlog_finds_only() {  # kx_ok_and_kxlog_finds_only <pattern or ""> <success test...>
  local pattern=$1
  shift
  "$@" || return 1
  kx_run_kxlog attempt 0 || return 1
  if [ -z "$pattern" ] && [ "$kxlog_code" -eq 0 ]; then return 0; fi
  if [ -n "$pattern" ] && [ "$kxlog_code" -eq 1 ] && kx_all_match "$(kx_kxlog_anomalies)" "$pattern"; then
    return 0
  fi
  echo "NOTE: the command succeeded, but kxlog (exit $kxlog_code) finds in its traffic log:"
  kx_kxlog_anomalies | sed 's/^/  | /' | head -20
  return 1
}

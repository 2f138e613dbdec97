#!/bin/bash
# Set MAC Address of the real Kxsfupdt.exe in service mode under Wine
# against the desk that kxsim.exe serves: the dialog opens with the proposal
# stored in kx.ini of the prefix's Windows folder, items 201 and 202 show the
# desk's address, OK with the proposal makes the desk take it and kx.ini
# then holds the next value, which a second desk (kxsim started again with
# another address) is offered. Then the same with the prefix's Windows
# folder refusing every write, as Windows refuses it to a program not run as
# administrator (Wine has no UAC; chattr +i refuses even root): two desks in
# turn get two different addresses, and the per-machine store and the ledger
# in C:\ProgramData\Kxsfupdt hold them. Last, a prefix whose user's
# VirtualStore copy of kx.ini (where Windows put the writes of an older
# program run without a manifest) holds a counter ahead of kx.ini, the store
# and the ledger: the dialog proposes that counter, and the copy is only
# read. Then a station's MAC block in C:\ProgramData\Kxsfupdt\mac_block.txt:
# the proposal starts at its first address, and after its last one a box
# says that it is used up and OK sends nothing.
#
#   tests/wine/mac_check.sh <windows build folder> <host build folder>
set -u
. "$(dirname "$0")/lib.sh"
kx_program_check_begin mac-wine "$@"
windows="$WINEPREFIX/drive_c/windows"
ini="$windows/kx.ini"
machine="$WINEPREFIX/drive_c/ProgramData/Kxsfupdt"
ledger="$machine/mac_ledger.txt"
counter=$ini  # the file that must hold the next address
part=""       # names the checks of the second part
dialog="MAC Address"
# Immutable files cannot be removed: undo it before the prefix goes.
trap 'chattr -i "$ini" "$windows" 2>/dev/null; kx_wine_cleanup' EXIT

item_is() { [ "$(drive item "$dialog" "$1" | tr -d '\r')" = "$2" ]; }
ini_holds() { tr -d '\r' <"$counter" 2>/dev/null | grep -qx "Mac=$1"; }
ledger_has() { tr -d '\r' <"$ledger" 2>/dev/null | grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} $1\$"; }
no_dialog() { ! drive dialog "$dialog" 0 2>/dev/null; }
desk_took() { [ "$(tr -d '\r\n' <"$run/desk.mac" 2>/dev/null)" = "$1" ]; }

# One console: the dialog, the desk's address, OK with the proposal, Exit.
assign() {  # assign <desk's last six digits> <proposal> <next>
  rm -f "$run/desk.mac"
  # One program run sets several desks: kxlog judges this command's part of
  # the traffic log. The MAC reports the dialog reads are not logged; its
  # requests and the set frame are.
  local from
  from=$(kx_log_size)
  drive menu 104
  check "$part$1: the dialog opens" drive dialog "$dialog" 15000
  check "$part$1: item 203 shows the fixed half" item_is 203 "00-1F-19-"
  check "$part$1: item 204 offers $2" item_is 204 "$2"
  check "$part$1: item 201 shows the desk's first half" kx_until 30 item_is 201 "00-1F-19-"
  check "$part$1: item 202 shows the desk's address" kx_until 30 item_is 202 "$1"
  drive click "$dialog" 1
  check "$part$1: the desk took 00-1F-19-$2" kx_until 30 desk_took "001F19$2"
  check "$part$1: item 202 shows $2" kx_until 30 item_is 202 "$2"
  check "$part$1: item 204 offers $3" kx_until 30 item_is 204 "$3"
  check "$part$1: $(basename "$(dirname "$counter")")/kx.ini holds Mac=$3" kx_until 30 ini_holds "$3"
  drive click "$dialog" 2
  check "$part$1: Exit ends the dialog and the link" kx_until 50 screen_has "Disconnecting..."
  check "$part$1: the dialog is gone" no_dialog
  kx_kxlog_since "$from" mac "$part$1" desk_took "001F19$2"
  kx_key Return
}

printf '[Kxsfupdt]\r\nMac=0000FF\r\n' >"$ini"

# ---- the first console
start_sim mac-001234:1d2b:0003:SIM0001 || fail "kxsim serves the first desk"
start_program ST || fail "window appears"
kx_until 50 screen_has "Process:"
assign 001234 0000FF 000100
stop_sim

# ---- a second console is offered the next address
start_sim mac-00ABCD:1d2b:0003:SIM0002 || fail "kxsim serves the second desk"
assign 00ABCD 000100 000101
drive menu 111
check "exit code 0" test "$(exit_code)" = 0
stop_sim
wineserver -w

# ---- the Windows folder refuses writes: kx.ini stays as it is
rm -rf "$machine"
printf '[Kxsfupdt]\r\nMac=0000FF\r\n' >"$ini"
chattr +i "$ini" "$windows" || fail "chattr +i on the Windows folder"
counter="$machine/kx.ini"
part="refused: "
start_sim mac-001234:1d2b:0003:SIM0003 || fail "kxsim serves the third desk"
start_program ST || fail "window appears with the Windows folder refusing writes"
kx_until 50 screen_has "Process:"
assign 001234 0000FF 000100
stop_sim
start_sim mac-00ABCD:1d2b:0003:SIM0004 || fail "kxsim serves the fourth desk"
assign 00ABCD 000100 000101
drive menu 111
check "refused: exit code 0" test "$(exit_code)" = 0
stop_sim
check "refused: kx.ini in the Windows folder is unchanged" \
  test "$(tr -d '\r' <"$ini")" = "$(printf '[Kxsfupdt]\nMac=0000FF')"
check "refused: the ledger holds the first desk's set" \
  ledger_has "set 00-1F-19-0000FF before 00-1F-19-001234"
check "refused: the ledger holds its confirmation" ledger_has "confirmed 00-1F-19-0000FF"
check "refused: the ledger holds the second desk's set" \
  ledger_has "set 00-1F-19-000100 before 00-1F-19-00ABCD"
check "refused: the ledger holds its confirmation" ledger_has "confirmed 00-1F-19-000100"
check "refused: the ledger has those four lines only" test "$(wc -l <"$ledger")" -eq 4
wineserver -w

# ---- the user's VirtualStore holds a counter ahead of everything else
chattr -i "$ini" "$windows"
local_appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | grep -v /Public/ | head -1)
[ -n "$local_appdata" ] || fail "the prefix has a user's AppData\\Local"
virtual_ini="$local_appdata/VirtualStore/Windows/kx.ini"
mkdir -p "$(dirname "$virtual_ini")"
printf '[Kxsfupdt]\r\nMac=000ABC\r\n' >"$virtual_ini"
printf '[Kxsfupdt]\r\nMac=0000FF\r\n' >"$ini"
printf '[Kxsfupdt]\r\nMac=000200\r\n' >"$machine/kx.ini"
# A ledger line with a word after its fields, as several desks write them.
printf '2026-01-02 03:04:05 set 00-1F-19-000300 before unknown desk 1\r\n' >"$ledger"
counter="$machine/kx.ini"
part="virtual store: "
start_sim mac-001234:1d2b:0003:SIM0005 || fail "kxsim serves the fifth desk"
start_program ST || fail "window appears with a VirtualStore counter"
kx_until 50 screen_has "Process:"
assign 001234 000ABC 000ABD
drive menu 111
check "virtual store: exit code 0" test "$(exit_code)" = 0
stop_sim
check "virtual store: kx.ini in the Windows folder holds Mac=000ABD" \
  test "$(tr -d '\r' <"$ini")" = "$(printf '[Kxsfupdt]\nMac=000ABD')"
check "virtual store: the VirtualStore copy is only read" \
  test "$(tr -d '\r' <"$virtual_ini")" = "$(printf '[Kxsfupdt]\nMac=000ABC')"
check "virtual store: the ledger holds the set after its older line" \
  ledger_has "set 00-1F-19-000ABC before 00-1F-19-001234"

# ---- the station's MAC block: the counter (000ABD) is below it, so the
# proposal starts at its first address; after its last one a box says it is
# used up and OK sends nothing.
printf '100000-100001\r\n' >"$machine/mac_block.txt"
part="block: "
used_up="MAC Address
This PC's MAC block 100000-100001 is used up.
No address was sent. Ask for a new block for this PC."
start_sim mac-001234:1d2b:0003:SIM0006 || fail "kxsim serves the sixth desk"
start_program ST || fail "window appears with a MAC block"
kx_until 50 screen_has "Process:"
assign 001234 100000 100001
stop_sim
start_sim mac-00ABCD:1d2b:0003:SIM0007 || fail "kxsim serves the seventh desk"
rm -f "$run/desk.mac"
drive menu 104
check "block: the dialog opens again" drive dialog "$dialog" 15000
check "block: item 204 offers the block's last address" item_is 204 100001
check "block: item 202 shows the desk's address" kx_until 30 item_is 202 00ABCD
drive click "$dialog" 1
check "block: the desk took 00-1F-19-100001" kx_until 30 desk_took 001F19100001
box=$(drive box 5000 | tr -d '\r')
check "block: then a box says the block is used up" test "$box" = "$used_up"
check "block: item 204 proposes nothing" kx_until 30 item_is 204 ""
check "block: Kxsfupdt/kx.ini holds Mac=100002" kx_until 30 ini_holds 100002
rm -f "$run/desk.mac"
drive click "$dialog" 1
box=$(drive box 5000 | tr -d '\r')
check "block: OK says it again" test "$box" = "$used_up"
sleep 1
check "block: and sends nothing" test ! -e "$run/desk.mac"
check "block: the ledger holds the two sets and their confirmations only" \
  test "$(grep -c '00-1F-19-10000[01]' "$ledger")" -eq 4
drive click "$dialog" 2
check "block: Exit ends the dialog and the link" kx_until 50 screen_has "Disconnecting..."
kx_key Return
drive menu 111
check "block: exit code 0" kx_until 100 test "$(exit_code)" = 0
stop_sim

[ "$failures" -eq 0 ]

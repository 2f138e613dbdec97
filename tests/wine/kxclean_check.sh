#!/bin/bash
# Runs the real kxclean.exe in a throwaway Wine prefix and checks that it
# removes exactly the desk's registry keys, the driver file and the marked INF
# files with their PNF twins, prints its two lines and ends with exit code 0.
#
#   tests/wine/kxclean_check.sh <path to kxclean.exe>
#
# Prints one "PASS: ..." or "FAIL: ..." line per check; exits non-zero when any
# check failed.
set -u

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <path to kxclean.exe>" >&2
  exit 2
fi
exe=$(realpath "$1")

. "$(dirname "$0")/lib.sh"
kx_wine_setup kxclean-wine || { echo "FAIL: no Wine prefix"; exit 1; }
trap kx_wine_cleanup EXIT

usb='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB'
# The six identities with sub-trees of different shapes, and neighbours that
# are not ours and must stay.
keys=(
  'Vid_045b&Pid_0025\5&1a2b3c4d&0&1\Device Parameters'
  'Vid_045b&Pid_0025\5&1a2b3c4d&0&1\LogConf'
  'Vid_045b&Pid_0025\5&1a2b3c4d&0&2'
  'Vid_ffff&Pid_0001'
  'Vid_1d2b&Pid_0001\0001\Device Parameters\Deeper\Deepest'
  'Vid_1d2b&Pid_0002\A'
  'Vid_1d2b&Pid_0002\B\B1'
  'Vid_1d2b&Pid_0002\C'
  'Vid_1d2b&Pid_0003\SIM0001\Device Parameters'
  'Vid_1d2b&Pid_0003\SIM0002'
  'Vid_1d2b&Pid_0004\X\Y'
  'Vid_1d2b&Pid_0005\Keep\Me'
  'Vid_045b&Pid_0026\Keep'
  'Vid_1d2b&Pid_00031\Keep'
)
{
  echo 'REGEDIT4'
  echo
  for k in "${keys[@]}"; do
    echo "[$usb\\$k]"
    echo '"Marker"="kx"'
    echo
  done
} >"$work/keys.reg"
(cd "$work" && wine regedit /S keys.reg >/dev/null 2>&1)

# What must stay below USB afterwards (every key path, case as created;
# "reg query /s" lists the sub-keys, not the key asked for).
expected_keys=(
  "$usb\\Vid_045b&Pid_0026"
  "$usb\\Vid_045b&Pid_0026\\Keep"
  "$usb\\Vid_1d2b&Pid_00031"
  "$usb\\Vid_1d2b&Pid_00031\\Keep"
  "$usb\\Vid_1d2b&Pid_0005"
  "$usb\\Vid_1d2b&Pid_0005\\Keep"
  "$usb\\Vid_1d2b&Pid_0005\\Keep\\Me"
)

list_keys() {
  wine reg query "$usb" /s 2>/dev/null | tr -d '\r' | grep '^HKEY_' | LC_ALL=C sort -f
}
before=$(list_keys | wc -l)
check "the key trees exist before the run ($before keys)" test "$before" -ge 30

inf="$WINEPREFIX/drive_c/windows/inf"
drivers="$WINEPREFIX/drive_c/windows/system32/drivers"
mkdir -p "$inf" "$drivers"

crlf_lines() {  # crlf_lines <count>: that many CR LF pairs
  local i
  for ((i = 0; i < $1; i++)); do printf '\r\n'; done
}
# Marked INF files (must go) and their twins.
printf '[Version]\r\nSignature="$Windows NT$"\r\nProvider=Kx-Glow\r\n' >"$inf/oem12.inf"
printf 'pnf' >"$inf/oem12.pnf"
printf '; Kx-Glow driver\r\n' >"$inf/a.b.inf"
printf 'pnf' >"$inf/a.pnf"
printf 'pnf' >"$inf/a.b.pnf"
printf '[Version]\r\nProvider=Kx-Glow\r\n' >"$inf/solo.inf"
printf 'Kx-Glow\r\n' >"$inf/UPPER.INF"
printf 'pnf' >"$inf/upper.pnf"
# 500 CR LF pairs are 1000 bytes on disk but 500 characters in text mode, so
# the marker behind them is within the first 999 characters.
{ crlf_lines 500; printf 'Kx-Glow\r\n'; } >"$inf/crlf.inf"
# The marker starting at character 999 (0-based), just beyond the read.
{ head -c 999 /dev/zero | tr '\0' 'x'; printf 'Kx-Glow\r\n'; } >"$inf/late.inf"
printf 'pnf' >"$inf/late.pnf"
# Starting at character 992 it ends exactly at the 999th character: found.
{ head -c 992 /dev/zero | tr '\0' 'x'; printf 'Kx-Glow\r\n'; } >"$inf/edge.inf"
# Unmarked ones (must stay).
printf '[Version]\r\nProvider=Other\r\n' >"$inf/oem13.inf"
printf 'pnf' >"$inf/oem13.pnf"
printf 'kx-glow\r\n' >"$inf/lower.inf"
printf 'K\0x\0-\0G\0l\0o\0w\0' >"$inf/utf16.inf"
printf 'abc\0Kx-Glow\r\n' >"$inf/nul.inf"
printf 'abc\032Kx-Glow\r\n' >"$inf/ctrlz.inf"
printf 'Kx-Glow' >"$inf/marked.txt"
printf 'driver' >"$drivers/VaDiz.sys"
printf 'driver' >"$drivers/other.sys"
# A marked INF outside the INF folder, where the tool is started.
mkdir -p "$work/start"
printf 'Kx-Glow\r\n' >"$work/start/here.inf"

# Help and an unknown argument touch nothing: every key, INF and PNF file and
# the driver file are still there afterwards.
snapshot() { list_keys; (cd "$inf" && ls -1) ; ls -1 "$drivers"; }
seeded=$(snapshot)
for arg in --help -h '/?'; do
  (cd "$work/start" && wine "$exe" "$arg" >"$work/help.bin" 2>"$work/help_err.txt")
  rc=$?
  check "kxclean $arg: exit code 0 (got $rc)" test "$rc" -eq 0
  check "kxclean $arg: says an elevated prompt removes everything" grep -q elevated "$work/help.bin"
  check "kxclean $arg: leaves the seeded keys and files" test "$(snapshot)" == "$seeded"
done
(cd "$work/start" && wine "$exe" --force >"$work/usage_out.bin" 2>"$work/usage_err.txt")
rc=$?
check "kxclean --force: exit code 2 (got $rc)" test "$rc" -eq 2
check "kxclean --force: usage on standard error" grep -q Usage "$work/usage_err.txt"
check "kxclean --force: nothing on standard output" test ! -s "$work/usage_out.bin"
check "kxclean --force: leaves the seeded keys and files" test "$(snapshot)" == "$seeded"

(cd "$work/start" && wine "$exe" >"$work/out.bin" 2>"$work/err.txt")
rc=$?
# The C runtime writes text mode: each "\n" reaches the file as CR LF.
printf 'Cleaning KX registry keys...\r\nDeleting KX files...\r\n' >"$work/expected_out.bin"
check "exit code 0 (got $rc)" test "$rc" -eq 0
check "output is exactly the two lines" cmp -s "$work/out.bin" "$work/expected_out.bin"

after=$(list_keys)
expected=$(printf '%s\n' "${expected_keys[@]}" | LC_ALL=C sort -f)
if [ "$after" == "$expected" ]; then
  pass "exactly the six key trees are gone; USB and the other identities stay"
else
  fail "keys left below USB differ:"
  diff <(echo "$expected") <(echo "$after") | sed 's/^/    /'
fi
check "the USB key itself stays" wine reg query "$usb" >/dev/null 2>&1
for id in 'Vid_045b&Pid_0025' 'Vid_ffff&Pid_0001' 'Vid_1d2b&Pid_0001' 'Vid_1d2b&Pid_0002' \
  'Vid_1d2b&Pid_0003' 'Vid_1d2b&Pid_0004'; do
  check "reg query finds no $id" bash -c "! wine reg query '$usb\\$id' >/dev/null 2>&1"
done

gone() { [ ! -e "$1" ]; }
for f in oem12.inf oem12.pnf a.b.inf a.pnf solo.inf UPPER.INF upper.pnf crlf.inf edge.inf; do
  check "inf/$f is gone" gone "$inf/$f"
done
for f in a.b.pnf late.inf late.pnf oem13.inf oem13.pnf lower.inf utf16.inf nul.inf ctrlz.inf \
  marked.txt; do
  check "inf/$f stays" test -f "$inf/$f"
done
check "drivers/VaDiz.sys is gone" gone "$drivers/VaDiz.sys"
check "drivers/other.sys stays" test -f "$drivers/other.sys"
check "the marked INF in the start folder stays" test -f "$work/start/here.inf"

# Second run on what is left, now without an INF folder: nothing else is
# scanned in its place, and the tool still says its two lines and ends with 0.
rm -rf "$inf"
(cd "$work/start" && wine "$exe" >"$work/out2.bin" 2>/dev/null)
rc=$?
check "without an INF folder: exit code 0 (got $rc)" test "$rc" -eq 0
check "without an INF folder: output is exactly the two lines" \
  cmp -s "$work/out2.bin" "$work/expected_out.bin"
check "without an INF folder: the INF in the start folder stays" test -f "$work/start/here.inf"
check "second run leaves the other keys alone" test "$(list_keys)" == "$expected"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
exit 0

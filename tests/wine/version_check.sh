#!/bin/bash
# Reads the version resources of the real Kxsfupdt.exe and kxclean.exe under
# Wine as Windows reads them for the file's properties (kxver.exe calls
# GetFileVersionInfoA and VerQueryValueA) and checks every value; a program
# without a version resource must be told apart.
#
#   tests/wine/version_check.sh <Windows build folder>
#
# Prints one "PASS: ..." or "FAIL: ..." line per check; exits non-zero when any
# check failed.
set -u

if [ $# -lt 1 ] || [ ! -f "$1/kxver.exe" ]; then
  echo "usage: $0 <Windows build folder with kxver.exe>" >&2
  exit 2
fi
build=$(realpath "$1")

. "$(dirname "$0")/lib.sh"
kx_wine_setup version-wine || { echo "FAIL: no Wine prefix"; exit 1; }
trap kx_wine_cleanup EXIT

read_version() {  # read_version <program>: kxver's lines, without CR
  wine "$build/kxver.exe" "$1" 2>/dev/null | tr -d '\r'
}

expect_version() {  # expect_version <program> <expected lines...>
  local program=$1
  shift
  local got want
  got=$(read_version "$build/$program")
  want=$(printf '%s\n' "$@")
  if [ "$got" = "$want" ]; then
    pass "$program carries its version resource"
  else
    fail "$program's version resource"
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
  fi
}

expect_version Kxsfupdt.exe \
  "FILEVERSION 2.2.0.0" \
  "PRODUCTVERSION 2.2.0.0" \
  "FILETYPE 1" \
  "Translation 0409 1252" \
  "FileDescription=ZANTIKO Updater" \
  "FileVersion=2.02" \
  "InternalName=Kxsfupdt" \
  "OriginalFilename=Kxsfupdt.exe" \
  "ProductName=ZANTIKO service software" \
  "ProductVersion=2.02"

expect_version kxclean.exe \
  "FILEVERSION 1.0.0.0" \
  "PRODUCTVERSION 1.0.0.0" \
  "FILETYPE 1" \
  "Translation 0409 1252" \
  "FileDescription=ZANTIKO USB driver clean-up" \
  "FileVersion=1.00" \
  "InternalName=kxclean" \
  "OriginalFilename=kxclean.exe" \
  "ProductName=ZANTIKO service software" \
  "ProductVersion=1.00"

# The reader itself has no version resource: it must say so and fail.
out=$(read_version "$build/kxver.exe")
check "a program without a version resource is reported as such" \
  bash -c '[[ "$1" == "no version resource"* ]]' _ "$out"

[ "$failures" -eq 0 ] || exit 1
exit 0

#!/bin/bash
# Installs, upgrades and removes the Windows Installer package under Wine, as
# a management tool would (msiexec /qn), and checks what each leaves:
#
#   tests/wine/msi_check.sh <Kxsfupdt-<version>.msi> <Kxsfupdt-<version>.zip>
#
# - a malformed MACBLOCK fails the installation, naming it, and installs
#   nothing;
# - msiexec /i ... MACBLOCK=100000-17ffff installs (exit 0): the programs and
#   the guide are the zip's bytes, the Start-menu shortcuts point at them
#   (service mode with ST, kxlog with --latest), the uninstall entry names
#   the version and the publisher, the per-machine folder (made beforehand
#   without the Users' entry) takes it (Wine shows Users: Modify as the
#   group's write permission) and holds mac_block.txt; the same package
#   again puts a folder that lost the right again right and takes a new
#   MACBLOCK;
# - an older package (the same one made 2.01 with msibuild) is refused by its
#   launch condition, a newer one (2.99) replaces this one and keeps the
#   block;
# - msiexec /x removes programs, shortcuts and the entry and leaves the
#   per-machine folder with a planted ledger and failure record untouched.
#
# Prints one "PASS: ..." or "FAIL: ..." line per check; exits non-zero when
# any check failed.
set -u

if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: $0 <package.msi> <package.zip>" >&2
  exit 2
fi
msi=$(realpath "$1")
zip=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$msi" .msi)
version=${version#Kxsfupdt-}

. "$here/lib.sh"
kx_start_display || { echo "FAIL: no virtual display"; exit 1; }
kx_wine_setup msi-wine || { echo "FAIL: no Wine prefix"; exit 1; }
trap kx_wine_cleanup EXIT

drive_c="$WINEPREFIX/drive_c"
programs="$drive_c/Program Files/ZANTIKO/Kxsfupdt"
folder="$drive_c/ProgramData/Kxsfupdt"
mkdir -p "$work/zip"
(cd "$work/zip" && python3 -m zipfile -e "$zip" .) || { fail "the zip cannot be read"; exit 1; }
zipped="$work/zip/Kxsfupdt-$version"

product_code() {  # product_code <version>: as scripts/release.sh derives it
  python3 -c 'import sys, uuid
print("{" + str(uuid.uuid5(uuid.UUID("eb5feccd-c830-4f1b-bfd7-f2e92b4ed737"), "Kxsfupdt " + sys.argv[1])).upper() + "}")' "$1"
}
uninstall_key() {  # uninstall_key <version>
  echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(product_code "$1")"
}
entry_value() {  # entry_value <version> <name>: the value of the uninstall entry
  wine reg query "$(uninstall_key "$1")" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
msiexec() {  # msiexec <args...>: the exit code in $?, the log in $work/msi.log
  rm -f "$work/msi.log"
  wine msiexec "$@" /qn /l*v "$(winepath -w "$work/msi.log" 2>/dev/null)" >/dev/null 2>&1
}
logged() {  # logged <text>: the last msiexec's log says it (UTF-16 or not)
  iconv -f UTF-16LE -t UTF-8 "$work/msi.log" 2>/dev/null | tr -d '\0' | grep -qF -- "$1" ||
    tr -d '\0' <"$work/msi.log" | grep -qF -- "$1"
}
# The Start menu's ZANTIKO folder: Wine puts a per-machine package's
# shortcuts under the user's Start menu, Windows under ProgramData's.
menu() {
  find "$drive_c/ProgramData" "$drive_c/users" -type d -path '*Start Menu/Programs/ZANTIKO' \
    2>/dev/null | head -1
}
upgrade_code="{EB5FECCD-C830-4F1B-BFD7-F2E92B4ED737}"
# A copy of the package with another version: its own product and package
# codes, the upgrade rows moved with it.
variant() {  # variant <version> <file>
  cp "$msi" "$2"
  local code
  code=$(product_code "$1")
  msibuild "$2" -q "UPDATE \`Property\` SET \`Value\`='$1' WHERE \`Property\`='ProductVersion'" &&
    msibuild "$2" -q "UPDATE \`Property\` SET \`Value\`='$code' WHERE \`Property\`='ProductCode'" &&
    msibuild "$2" -q "UPDATE \`Property\` SET \`Value\`='Kxsfupdt $1' WHERE \`Property\`='ProductName'" &&
    msibuild "$2" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\`='WIX_UPGRADE_DETECTED'" &&
    msibuild "$2" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\`='WIX_DOWNGRADE_DETECTED'" &&
    msibuild "$2" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$1', 1, 'WIX_UPGRADE_DETECTED')" &&
    msibuild "$2" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$1', 2, 'WIX_DOWNGRADE_DETECTED')" &&
    [ "$(msiinfo export "$2" Upgrade | tail -n +4 | wc -l)" -eq 2 ] &&
    msibuild "$2" -s "Kxsfupdt $1" ZANTIKO "x64;1033" "$(product_code "package $1")"
}
same_as_zip() {
  local f
  for f in Kxsfupdt.exe kxclean.exe kxlog.exe Guide.txt; do
    cmp -s "$programs/$f" "$zipped/$f" || { echo "    $f differs from the zip's"; return 1; }
  done
}
shortcuts_right() {
  local dir want name target arguments got
  dir=$(menu)
  [ -n "$dir" ] || { echo "    no Start-menu folder ZANTIKO"; return 1; }
  want='Kxsfupdt (service mode).lnk
Kxsfupdt.lnk
Newest failure record.lnk
Service history.lnk
Technician guide.lnk'
  got=$(cd "$dir" && ls)
  [ "$got" = "$want" ] || { echo "    the folder holds: $got"; return 1; }
  while IFS='|' read -r name target arguments; do
    got=$(python3 "$here/lnk_target.py" "$dir/$name.lnk" | tr '\n' '|')
    [ "$got" = "C:\\Program Files\\ZANTIKO\\Kxsfupdt\\$target|$arguments|" ] ||
      { echo "    $name: $got"; return 1; }
  done <<'EOF'
Kxsfupdt|Kxsfupdt.exe|
Kxsfupdt (service mode)|Kxsfupdt.exe|ST
Newest failure record|kxlog.exe|--latest
Service history|kxlog.exe|--history
Technician guide|Guide.txt|
EOF
}

# The per-machine folder as an earlier program or a copy left it: there,
# without the Users' entry.
mkdir -p "$folder"
chmod 755 "$folder"

for bad in 17FFFF-100000 10000G-17FFFF 100000; do
  msiexec /i "$(winepath -w "$msi")" "MACBLOCK=$bad"
  code=$?
  check "MACBLOCK=$bad fails the installation, naming it, and installs nothing" \
    eval '[ $code -ne 0 ] && logged "MACBLOCK=$bad is no MAC block" && [ ! -e "$programs" ] &&
      [ -z "$(entry_value "$version" DisplayVersion)" ] && [ ! -e "$folder/mac_block.txt" ]'
done

msiexec /i "$(winepath -w "$msi")" MACBLOCK=100000-17ffff
check "msiexec /i $(basename "$msi") /qn MACBLOCK=100000-17ffff exits 0" [ $? -eq 0 ]
check "the programs and the guide in Program Files\\ZANTIKO\\Kxsfupdt are the zip's" same_as_zip
check "the Start-menu folder ZANTIKO holds the four shortcuts with their targets" shortcuts_right
check "the uninstall entry names Kxsfupdt $version, its version and ZANTIKO" \
  eval '[ "$(entry_value "$version" DisplayName)" = "Kxsfupdt $version" ] &&
    [ "$(entry_value "$version" DisplayVersion)" = "$version" ] &&
    [ "$(entry_value "$version" Publisher)" = ZANTIKO ]'
check "the per-machine folder holds MACBLOCK as mac_block.txt" \
  eval '[ "$(cat "$folder/mac_block.txt")" = "$(printf "100000-17FFFF\r")" ]'
check "the per-machine folder that was there now lets the PC's Users change it" \
  eval 'logged "The PC'"'"'s Users may change what is in C:\\ProgramData\\Kxsfupdt." &&
    [ "$(stat -c %A "$folder" | cut -c6)" = w ]'

# The folder's right lost again (a copy over it, a hand): the same package
# once more puts it right and takes a new block.
chmod 755 "$folder"
msiexec /i "$(winepath -w "$msi")" MACBLOCK=200000-2FFFFF
code=$?
check "the same package again puts the folder right and takes a new MAC block" \
  eval '[ $code -eq 0 ] && [ "$(stat -c %A "$folder" | cut -c6)" = w ] &&
    [ "$(cat "$folder/mac_block.txt")" = "$(printf "200000-2FFFFF\r")" ] && same_as_zip'

older="$work/Kxsfupdt-2.01.msi"
newer="$work/Kxsfupdt-2.99.msi"
if variant 2.01 "$older" >/dev/null 2>&1 && variant 2.99 "$newer" >/dev/null 2>&1; then
  msiexec /i "$(winepath -w "$older")"
  code=$?
  # Wine's quiet log leaves the launch condition's message out (its text is
  # checked in the package's table by tests/release/check_msi.py).
  check "an older package is refused by the launch condition and changes nothing" \
    eval '[ $code -ne 0 ] && logged "WIX_DOWNGRADE_DETECTED = $(product_code "$version")" &&
      logged "Action ended" && ! logged "LaunchConditions. Return value 1." &&
      [ "$(entry_value "$version" DisplayVersion)" = "$version" ] &&
      [ -z "$(entry_value 2.01 DisplayVersion)" ] && same_as_zip'
  msiexec /i "$(winepath -w "$newer")"
  code=$?
  check "a newer package replaces this one and keeps the MAC block" \
    eval '[ $code -eq 0 ] && [ -z "$(entry_value "$version" DisplayVersion)" ] &&
      [ "$(entry_value 2.99 DisplayVersion)" = 2.99 ] && same_as_zip && shortcuts_right &&
      [ "$(cat "$folder/mac_block.txt")" = "$(printf "200000-2FFFFF\r")" ]'
  installed=$newer
  installed_version=2.99
else
  fail "the older and newer copies of the package cannot be made with msibuild"
  installed=$msi
  installed_version=$version
fi

# What the program and its technicians left there.
printf '2026-12-16 14:03:22 set 00-1F-19-100000 before unknown\r\n' >"$folder/mac_ledger.txt"
printf 'Kxsfupdt %s\r\nlog\r\n' "$version" >"$folder/2026-12-16_14-03-22_update-console.log"
cp -a "$folder" "$work/folder-before"
msiexec /x "$(winepath -w "$installed")"
check "msiexec /x /qn exits 0" [ $? -eq 0 ]
check "the programs, the shortcuts and the uninstall entry are gone" \
  eval '[ ! -e "$programs" ] && [ ! -e "$drive_c/Program Files/ZANTIKO" ] && [ -z "$(menu)" ] &&
    [ -z "$(entry_value "$installed_version" DisplayVersion)" ]'
check "the per-machine folder, its ledger, record and MAC block are left as they were" \
  diff -r "$work/folder-before" "$folder"

[ "$failures" -eq 0 ]

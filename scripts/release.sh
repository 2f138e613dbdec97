#!/bin/bash
# Builds the Windows programs in release mode and packs what a service
# department hands to its technicians:
#
#   dist/Kxsfupdt-<version>.zip
#     Kxsfupdt-<version>/Kxsfupdt.exe
#     Kxsfupdt-<version>/kxclean.exe
#     Kxsfupdt-<version>/kxlog.exe        (reads failure records)
#     Kxsfupdt-<version>/Guide.txt        (docs/technician_guide.txt)
#     Kxsfupdt-<version>/SHA256SUMS.txt   (sums of the three programs)
#   dist/Kxsfupdt-<version>.msi           (the same four files as a Windows
#                                          Installer package, installer/)
#
#   scripts/release.sh [--build-dir DIR] [--out DIR]
#
# DIR defaults: build/win (the test command's Windows build) and dist. The
# version is Kxsfupdt's, from resources/version.h. The programs are
# reproducible (cmake/windows.cmake), and so are the zip (fixed order, fixed
# permissions, every entry dated SOURCE_DATE_EPOCH or else the time of the
# last commit) and the MSI: its product code is derived from the version, its
# package code from its contents, and wixl and msibuild run with the clock
# stopped at that same time.
#
# Signing: with KX_SIGN_PFX (a PKCS#12 file with the certificate and its key)
# and KX_SIGN_PASS_FILE (a file holding its password), the three programs,
# the installer's action DLL and the MSI are signed with osslsigncode
# (SHA-256, the signing time that same time), the programs before they are
# summed and packed. Without them nothing is signed. The password is read by
# osslsigncode from its file; it never appears on a command line or in an
# output.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/win
out=dist
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --build-dir=*) build=${1#*=}; shift ;;
    --out) out=$2; shift 2 ;;
    --out=*) out=${1#*=}; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh --release

version=$(sed -n 's/^#define KX_UPDATER_VERSION_TEXT "\(.*\)"$/\1/p' resources/version.h)
[ -n "$version" ] || { echo "no KX_UPDATER_VERSION_TEXT in resources/version.h" >&2; exit 1; }
name="Kxsfupdt-$version"

mkdir -p "$(dirname "$build")" "$out"
echo "building $build (release)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKX_TESTS=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target Kxsfupdt kxclean kxlog kxsetup \
  >"$build.release.log" 2>&1 || { tail -50 "$build.release.log"; exit 1; }

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}

# What goes into both packages, signed when asked, in a folder of its own.
stage="$out/$name.stage"
rm -rf "$stage"
mkdir -p "$stage"
trap 'rm -rf "$stage"' EXIT
for f in Kxsfupdt.exe kxclean.exe kxlog.exe kxsetup.dll; do cp "$build/$f" "$stage/$f"; done
signing=no
if [ -n "${KX_SIGN_PFX:-}" ] || [ -n "${KX_SIGN_PASS_FILE:-}" ]; then
  [ -n "${KX_SIGN_PFX:-}" ] && [ -n "${KX_SIGN_PASS_FILE:-}" ] ||
    { echo "signing needs both KX_SIGN_PFX and KX_SIGN_PASS_FILE" >&2; exit 1; }
  [ -r "$KX_SIGN_PFX" ] || { echo "KX_SIGN_PFX: cannot read $KX_SIGN_PFX" >&2; exit 1; }
  [ -r "$KX_SIGN_PASS_FILE" ] ||
    { echo "KX_SIGN_PASS_FILE: cannot read $KX_SIGN_PASS_FILE" >&2; exit 1; }
  signing=yes
fi
sign() {  # sign <file>: in place; osslsigncode's own output only on failure
  [ "$signing" = yes ] || return 0
  osslsigncode sign -pkcs12 "$KX_SIGN_PFX" -readpass "$KX_SIGN_PASS_FILE" -h sha256 \
    -time "$epoch" -n "Kxsfupdt $version" -in "$1" -out "$1.signed" >"$stage/sign.log" 2>&1 ||
    { echo "signing $(basename "$1") failed:" >&2; cat "$stage/sign.log" >&2; exit 1; }
  mv "$1.signed" "$1"
  echo "signed $(basename "$1")"
}
for f in Kxsfupdt.exe kxclean.exe kxlog.exe kxsetup.dll; do sign "$stage/$f"; done

python3 - "$stage" "$out/$name.zip" "$name" "$version" "$epoch" <<'EOF'
import hashlib, os, sys, time, zipfile

build, zip_path, folder, version, epoch = sys.argv[1:]
# Zip times are local calendar times with 2 s steps and start in 1980.
stamp = time.gmtime(max(int(epoch), 315532800))[:6]

def text_for_windows(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("@VERSION@", version)
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii")

programs = [(name, open(os.path.join(build, name), "rb").read())
            for name in ("Kxsfupdt.exe", "kxclean.exe", "kxlog.exe")]
sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in programs)
entries = programs + [
    ("Guide.txt", text_for_windows("docs/technician_guide.txt")),
    ("SHA256SUMS.txt", sums.encode("ascii")),
]
# The MSI takes the guide from here, the same bytes.
with open(os.path.join(build, "Guide.txt"), "wb") as f:
    f.write(entries[3][1])

partial = zip_path + ".part"
with zipfile.ZipFile(partial, "w") as z:
    for name, data in entries:
        info = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3  # Unix, so that the permissions below are read
        info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        z.writestr(info, data, compresslevel=9)
os.replace(partial, zip_path)
print(zip_path)
print(sums, end="")
EOF

# The MSI: wixl in the staging folder, so that no path of this clone gets in.
python3 - "$stage" "$version" <<'EOF'
import hashlib, sys, uuid

stage, version = sys.argv[1:]
# Every version has its own product code, always the same for that version.
upgrade_code = uuid.UUID("eb5feccd-c830-4f1b-bfd7-f2e92b4ed737")
product = str(uuid.uuid5(upgrade_code, "Kxsfupdt " + version)).upper()
text = open("installer/Kxsfupdt.wxs", encoding="utf-8").read()
files = ("Kxsfupdt.exe", "kxclean.exe", "kxlog.exe", "Guide.txt", "kxsetup.dll")
size_kb = -(-sum(len(open(f"{stage}/{n}", "rb").read()) for n in files[:4]) // 1024)
text = text.replace("@VERSION@", version).replace("@PRODUCT_CODE@", "{" + product + "}")
text = text.replace("@SIZE_KB@", str(size_kb))
open(f"{stage}/Kxsfupdt.wxs", "w", encoding="utf-8").write(text)
# The package code names these contents: the source and every file it takes.
digest = hashlib.sha256(text.encode("utf-8"))
for name in files:
    digest.update(name.encode("ascii") + b"\0" + open(f"{stage}/{name}", "rb").read())
package = uuid.UUID(bytes=digest.digest()[:16], version=4)
open(f"{stage}/package_code", "w").write("{" + str(package).upper() + "}")
EOF
# The cabinet keeps each file's modification time.
touch -d "@$epoch" "$stage"/*
stopped_clock=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
msi="$name.msi"
(
  cd "$stage"
  export TZ=UTC
  faketime -f "$stopped_clock" wixl -a x64 -o "$msi" Kxsfupdt.wxs >wixl.log 2>&1 ||
    { cat wixl.log >&2; exit 1; }
  # MACBLOCK passes from the installing user's side to the elevated one
  # (wixl takes no Secure="yes").
  faketime -f "$stopped_clock" msibuild "$msi" -q "UPDATE \`Property\` SET \`Value\`='MACBLOCK;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\`='SecureCustomProperties'" ||
    exit 1
  faketime -f "$stopped_clock" msibuild "$msi" -s "Kxsfupdt $version" ZANTIKO "x64;1033" \
    "$(cat package_code)"
)
sign "$stage/$msi"
mv "$stage/$msi" "$out/$msi"
echo "$out/$msi"

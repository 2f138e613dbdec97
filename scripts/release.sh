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
#
#   scripts/release.sh [--build-dir DIR] [--out DIR]
#
# DIR defaults: build/win (the test command's Windows build) and dist. The
# version is Kxsfupdt's, from resources/version.h. The programs are
# reproducible (cmake/windows.cmake), and so is the zip: fixed order, fixed
# permissions, every entry dated SOURCE_DATE_EPOCH or else the time of the
# last commit.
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
cmake --build "$build" -j "$(nproc)" --target Kxsfupdt kxclean kxlog >"$build.release.log" 2>&1 ||
  { tail -50 "$build.release.log"; exit 1; }

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}
python3 - "$build" "$out/$name.zip" "$name" "$version" "$epoch" <<'EOF'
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

#!/bin/bash
# Sets up and runs every test: the host tests under AddressSanitizer and
# UBSan, the link tests under ThreadSanitizer, then the Windows build of the
# programs and their checks under Wine on a virtual display, and last a second
# Windows build and release package that must match the first byte for byte.
# Ends with the line "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/test.sh [--quick | --help]

  (no option)  the whole suite, as CI runs it: host tests under AddressSanitizer
               and UBSan, link and MAC tests under ThreadSanitizer, the demo's
               tours, the fuzz targets, the Windows build and its checks under
               Wine on a virtual display, the reproducible release packages
               (the zip and the MSI, signed with a throwaway certificate, the
               MSI installed and removed under Wine) (about 25-35 minutes on
               two cores with a warm ccache, longer on a first run). Installs
               what it needs (scripts/setup.sh --wine).
  --quick      the host tests only, in a plain Debug build (build/quick): no
               sanitizers, no Wine (about 6-10 minutes on two cores). Installs
               only what the host build needs (scripts/setup.sh).
  --help       this text

Both end with the line "N passed, M failed"; the exit code is 0 when nothing failed.
Each set-up and build step prints one line and keeps cmake's progress in the log it
names. KX_JOBS sets the number of build and test jobs (default: every core).
USAGE
}
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  --help | -h) usage; exit 0 ;;
  *) echo "scripts/test.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "scripts/test.sh: one option at most" >&2
  usage >&2
  exit 2
fi
root=$(pwd)
# KX_JOBS: build and test jobs (default: every core).
jobs=${KX_JOBS:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "scripts/test.sh: KX_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
passed=0
failed=0
log() { echo "== $*"; }

count_ctest() {  # count_ctest <ctest output file>
  local line p f
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  local total
  total=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  p=$((total - f))
  passed=$((passed + p))
  failed=$((failed + f))
}

# One PASS or FAIL line for a step, counted: outcome <pass text> <fail text> <command...>
outcome() {
  local good=$1 bad=$2
  shift 2
  if "$@"; then
    echo "PASS: $good"
    passed=$((passed + 1))
  else
    echo "FAIL: $bad"
    failed=$((failed + 1))
  fi
}

build() {  # build <folder> <cmake args...>; one line per step, cmake's progress in its log
  local dir=$1
  shift
  echo "   configure $dir (log: $dir.configure.log)"
  cmake -S . -B "$dir" "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  echo "   build $dir with $jobs jobs (log: $dir.build.log)"
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; return 1; }
}

if [ "$quick" -eq 1 ]; then
  log "set-up: the packages the host build needs (scripts/setup.sh)"
  scripts/setup.sh || { echo "set-up failed"; echo "0 passed, 1 failed"; exit 1; }
  mkdir -p build
  log "host build (Debug) and its tests"
  if build build/quick -DCMAKE_BUILD_TYPE=Debug; then
    (cd build/quick && ctest -j "$jobs" --output-on-failure --timeout 300) 2>&1 | tee build/quick.ctest.log
    count_ctest build/quick.ctest.log
  else
    failed=$((failed + 1))
  fi
  echo
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

log "set-up: the packages the suite needs (scripts/setup.sh --wine)"
scripts/setup.sh --wine || { echo "set-up failed"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p build

log "host build with AddressSanitizer + UBSan"
if build build/host-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=address; then
  (cd build/host-asan && ctest -j "$jobs" --output-on-failure --timeout 300) 2>&1 | tee build/host-asan.ctest.log
  count_ctest build/host-asan.ctest.log
else
  failed=$((failed + 1))
fi

log "link and MAC tests with ThreadSanitizer"
if build build/host-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=thread "-DKX_ONLY_TEST_AREAS=usblink;mac"; then
  (cd build/host-tsan && TSAN_OPTIONS="halt_on_error=1" ctest -j "$jobs" --output-on-failure --timeout 300) 2>&1 | tee build/host-tsan.ctest.log
  count_ctest build/host-tsan.ctest.log
else
  failed=$((failed + 1))
fi

log "release build: the demo command's tours: every option of its table, both languages, the default bench, the held close"
if build build/release -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF; then
  # demo <log> <kxdemo arguments...> appends the tour's terminal to build/<log>;
  # shows <log> <text> finds a text in it.
  # A tour that hangs fails after 120 s; the records of tours without
  # --records go below build/, not to the user's own state folder.
  export XDG_STATE_HOME="$root/build/demo-state"
  demo() {
    local out=$1
    shift
    timeout 120 build/release/kxdemo "$@" </dev/null >>"build/$out" 2>&1
  }
  shows() { grep -qF -- "$2" "build/$1"; }
  rm -rf build/demo-*.log build/demo-stick build/demo-state
  tour_console() {
    demo demo-tour.log --tour=101 && shows demo-tour.log "ZANTIKO Updated" && shows demo-tour.log "exit code 0"
  }
  tour_mac() {
    demo demo-mac.log --service --tour=104 && shows demo-mac.log "New: 00-1F-19- [000001_]" &&
      shows demo-mac.log "was already given on" && shows demo-mac.log "Y: Yes  N: No  ENTER: No" &&
      shows demo-mac.log "exit code 0"
  }
  tour_vinculum() {
    demo demo-vinculum.log --tour=102,103 --stick-folder=build/demo-stick &&
      cmp -s build/demo-stick/FTRFB.FTD payloads/files/vinculum_file.bin &&
      shows demo-vinculum.log "Vinculum Updated" && shows demo-vinculum.log "exit code 0" &&
      demo demo-vinculum-late.log --tour=103 --vinculum=late &&
      shows demo-vinculum-late.log "...ERROR..." && ! shows demo-vinculum-late.log "Vinculum Updated"
  }
  tour_live() {
    demo demo-live.log --service --receiver=none --tour=107 && shows demo-live.log "idTX: 3  Fn: s1  St: 1" &&
      demo demo-live.log --service --remote=none --tour=108 &&
      shows demo-live.log "idRX: 5  idTX: 1  signalLevel: 3c  Fn: s1  St: 1"
  }
  tour_vexpod() {
    demo demo-vexpod.log --service --tour=109 && shows demo-vexpod.log "Vexpod Updated" &&
      demo demo-vexpod.log --service --vexpod=badecho --tour=109 &&
      shows demo-vexpod.log "...ERROR BOOT DATA..." &&
      demo demo-vexpod.log --service --vexpod=app --remote=none --receiver=none --tour=110 &&
      shows demo-vexpod.log "Smpte << 00:00:05:00   EXT1=1"
  }
  tour_record() {
    rm -rf build/demo-records
    demo demo-record.log --tour=101 --desk=stalls --records=build/demo-records &&
      shows demo-record.log "...ERROR..." &&
      local hint &&
      hint=$(grep -A3 -F "Failure record: $root/build/demo-records/" build/demo-record.log |
        sed -n '/^Read it with:/,$p' | sed 's/^Read it with://; s/ \\$//' | tr -d '\n') &&
      [ -n "$hint" ] && local read_it=($hint) &&
      [ "${read_it[0]}" = "$root/build/release/kxlog" ] && [ "${read_it[1]}" = --summary ] &&
      { "${read_it[@]}" >build/demo-record.kxlog 2>&1; [ $? -eq 1 ]; } &&
      grep -qF "outcome: ends with no answer" build/demo-record.kxlog
  }
  outcome "demo tour updates the simulated desk and exits with 0" \
    "demo tour (build/demo-tour.log)" tour_console
  outcome "demo tour of Set MAC Address assigns the proposal and exits with 0" \
    "demo tour of Set MAC Address (build/demo-mac.log)" tour_mac
  outcome "demo tour writes the Vinculum stick, updates the Vinculum by cable, and fails over its late answer" \
    "demo tour of the Vinculum commands (build/demo-vinculum.log)" tour_vinculum
  outcome "demo tours of Test Remote and Test Receiver show the Remote's key events" \
    "demo tours of the live tests (build/demo-live.log)" tour_live
  outcome "demo tours of Update Vexpod (and its wrong echo) and Test Vexpod" \
    "demo tours of the Vexpod (build/demo-vexpod.log)" tour_vexpod
  outcome "demo tour of a failed update copies its record out and names the kxlog command, which reads it as failed" \
    "demo tour of a failure record (build/demo-record.log, build/demo-record.kxlog)" tour_record
  # Every option of the demo's table, each choice, both languages, the
  # default bench's eleven commands and the held close in every update,
  # four tours at a time, each within 120 s.
  tours_of_every_option() {
    KX_JOBS=4 timeout 600 python3 tests/demo/demo_tours_test.py build/release/kxdemo payloads/files \
      >build/demo-tours.log 2>&1 || { grep -A14 '^FAIL' build/demo-tours.log | head -80; return 1; }
  }
  outcome "demo tours of every option and choice end in their success or their named fault" \
    "demo tours of every option (build/demo-tours.log)" tours_of_every_option
else
  failed=$((failed + 1))
fi

log "fuzz targets, briefly (scripts/fuzz.sh runs them longer)"
bash scripts/fuzz.sh 5 2>&1 | tee build/fuzz.log
passed=$((passed + $(grep -c '^PASS: ' build/fuzz.log)))
failed=$((failed + $(grep -c '^FAIL: ' build/fuzz.log)))

log "the Wine checks' reading of the traffic log"
answer_times_test() {
  python3 tests/wine/answer_times_test.py >build/answer_times_test.log 2>&1 ||
    { cat build/answer_times_test.log; return 1; }
}
outcome "answer times read from traffic logs" \
  "answer times read from traffic logs (build/answer_times_test.log)" answer_times_test

log "Windows build (MinGW-w64)"
if build build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF; then
  log "checks under Wine"
  # One fresh prefix made here; every check copies it (2 s instead of 15 s).
  template="$root/build/wine-template"
  rm -rf "$template"
  if WINEPREFIX="$template" WINEDEBUG=-all HOME="$root/build/wine-home" \
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wine wineboot -u >/dev/null 2>&1; then
    WINEPREFIX="$template" WINEDEBUG=-all HOME="$root/build/wine-home" \
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    WINEPREFIX="$template" wineserver -k >/dev/null 2>&1
    export KX_WINE_TEMPLATE="$template"
  fi
  for check in tests/wine/*_check.sh; do
    # The installer's check runs with the release package, below (a continue
    # inside the piped case would end only its subshell).
    [ "$(basename "$check")" = msi_check.sh ] && continue
    out="build/$(basename "$check" .sh).log"
    case "$(basename "$check")" in
      kxclean_check.sh) bash "$check" build/win/kxclean.exe ;;
      link_check.sh) bash "$check" build/win ;;
      *) bash "$check" build/win build/host-asan ;;
    esac 2>&1 | tee "$out"
    p=$(grep -c '^PASS: ' "$out")
    f=$(grep -c '^FAIL: ' "$out")
    passed=$((passed + p))
    failed=$((failed + f))
    if [ "$p" -eq 0 ] && [ "$f" -eq 0 ]; then failed=$((failed + 1)); fi
  done
else
  failed=$((failed + 1))
fi

log "reproducible release: a second Windows build in a copy of the sources elsewhere, the packages from each"
# The copy has the sources as they stand here (committed or not) under
# another path; both runs take this clone's time.
again=build/elsewhere/src
rm -rf build/win-again build/dist build/dist-again build/elsewhere
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}
release_start=$SECONDS
if [ -f build/win/Kxsfupdt.exe ] &&
    mkdir -p "$again" &&
    tar --exclude=./build --exclude=./.git --exclude=./dist -cf - . | tar -xf - -C "$again" &&
    scripts/release.sh --build-dir build/win --out build/dist >build/release.log 2>&1 &&
    (cd "$again" && scripts/release.sh --build-dir build/win-again --out "$root/build/dist-again") \
      >>build/release.log 2>&1; then
  for exe in Kxsfupdt.exe kxclean.exe kxlog.exe; do
    outcome "a second build elsewhere gives a byte-identical $exe" \
      "$exe differs between build/win and $again/build/win-again" \
      cmp build/win/$exe "$again/build/win-again/$exe"
  done
  zip=$(cd build/dist && ls Kxsfupdt-*.zip)
  msi=$(cd build/dist && ls Kxsfupdt-*.msi)
  outcome "the release package $zip is byte-identical when made twice" \
    "the release package differs between build/dist and build/dist-again" \
    cmp "build/dist/$zip" "build/dist-again/$zip"
  outcome "the installer package $msi is byte-identical when made twice" \
    "the installer package differs between build/dist and build/dist-again" \
    cmp "build/dist/$msi" "build/dist-again/$msi"
  outcome "the release package holds the programs, the guide and their right sums" \
    "the release package's contents (build/dist/$zip)" \
    python3 tests/release/check_release.py "build/dist/$zip" build/win
  outcome "the installer package's tables: files, shortcuts, upgrade, folder, MACBLOCK, unsigned" \
    "the installer package's tables (build/dist/$msi)" \
    python3 tests/release/check_msi.py "build/dist/$msi" "build/dist/$zip"
  rm -rf build/elsewhere
  log "signing the packages with a throwaway certificate"
  python3 tests/release/signing_test.py build/win 2>&1 | tee build/signing_test.log
  passed=$((passed + $(grep -c '^PASS: ' build/signing_test.log)))
  failed=$((failed + $(grep -c '^FAIL: ' build/signing_test.log)))
  grep -q '^PASS: ' build/signing_test.log || failed=$((failed + 1))
  log "installing, upgrading and removing the installer package under Wine"
  bash tests/wine/msi_check.sh "build/dist/$msi" "build/dist/$zip" 2>&1 | tee build/msi_check.log
  passed=$((passed + $(grep -c '^PASS: ' build/msi_check.log)))
  failed=$((failed + $(grep -c '^FAIL: ' build/msi_check.log)))
  grep -q '^PASS: ' build/msi_check.log || failed=$((failed + 1))
else
  tail -30 build/release.log
  echo "FAIL: release command (build/release.log)"
  failed=$((failed + 1))
fi
echo "(the reproducibility check took $((SECONDS - release_start)) s)"

rm -rf build/wine-template build/wine-home
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

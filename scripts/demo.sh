#!/bin/bash
# Sets up, builds and runs Kxsfupdt in this terminal against the simulated
# desk (host build on the stand-in PC), with kxlog beside it for the failure
# records the demo copies out. Extra arguments go to the demo; the options are
# listed by `scripts/demo.sh --help` and in the README's table. KX_JOBS sets
# the number of build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KX_JOBS:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "scripts/demo.sh: KX_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
mkdir -p build
# One line per step; cmake's own progress goes to the log the line names.
step() {  # step <what> <log> <command...>
  local what=$1 log=$2
  shift 2
  echo "== $what (log: $log)"
  "$@" >"$log" 2>&1 || { tail -30 "$log"; echo "scripts/demo.sh: $what failed; see $log" >&2; exit 1; }
}
echo "== set-up: the packages the host build needs (scripts/setup.sh)"
scripts/setup.sh
step "configure build/demo (Release)" build/demo.configure.log \
  cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF
step "build kxdemo and kxlog with $jobs jobs" build/demo.build.log \
  cmake --build build/demo --target kxdemo kxlog -j "$jobs"
exec build/demo/kxdemo "$@"

#!/bin/bash
# Builds the libFuzzer targets (tests/fuzz, clang) and runs each for a while:
#   scripts/fuzz.sh            5 s each (what the test command does)
#   scripts/fuzz.sh 600        10 minutes each
# A finding stops the target and leaves its input in build/fuzz/findings/.
# Prints "PASS: fuzz <target>" or "FAIL: fuzz <target>" per target.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
dir=build/fuzz
mkdir -p build
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_TESTS=OFF >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; echo "FAIL: fuzz build"; exit 1; }
cmake --build "$dir" -j "$(nproc)" >"$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; echo "FAIL: fuzz build"; exit 1; }
status=0
mkdir -p "$dir/findings"
for target in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  # Seeds in the repository go first; what a run finds stays in build/.
  seeds="tests/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  if "$target" -max_total_time="$seconds" -seed=1 -rss_limit_mb=4096 \
      -artifact_prefix="$dir/findings/$name-" "$corpus" $seeds >"$dir/$name.log" 2>&1; then
    echo "PASS: fuzz $name ($(grep -Eo 'Done [0-9]+ runs' "$dir/$name.log"))"
  else
    echo "FAIL: fuzz $name (see $dir/$name.log)"
    tail -30 "$dir/$name.log"
    status=1
  fi
done
exit $status

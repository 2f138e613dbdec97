#!/bin/bash
# Sets up, builds and runs Kxsfupdt in this terminal against the simulated
# desk (host build on the stand-in PC), with kxlog beside it for the failure
# records the demo copies out. Extra arguments go to the demo; the options are
# listed by `scripts/demo.sh --help` and in the README's table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build build/demo --target kxdemo kxlog -j "$(nproc)" >/dev/null
exec build/demo/kxdemo "$@"

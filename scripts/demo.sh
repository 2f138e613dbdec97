#!/bin/bash
# Sets up, builds and runs Kxsfupdt in this terminal against the simulated
# desk (host build on the stand-in PC). Extra arguments go to the demo:
#   --service            service mode (all eleven commands)
#   --spanish            a Spanish-speaking PC
#   --desk=boot|none     the desk in boot mode, or no desk at all
#   --remote=boot|none|mute|flawed, --receiver=boot|none|mute|flawed
#                        the Remote (bus address 3) or the Receiver (5) in
#                        boot mode, absent, falling silent mid-update, or
#                        with flawed key events in the live tests
#   --tour=101,...       no keyboard: run these menu commands, answer every
#                        prompt, then Exit (also used without a terminal)
#   --stick=protected|full|cut|none, --stick-folder=DIR
#                        the USB stick on drive E: for Update Vinculum by
#                        USB-Stick (default: a working stick in /tmp/kxdemo-stick)
#   --vinculum=retry|refuse|forget|silent|drop|late
#                        faults of the desk's Vinculum for Update Vinculum by cable
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build build/demo --target kxdemo -j "$(nproc)" >/dev/null
exec build/demo/kxdemo "$@"

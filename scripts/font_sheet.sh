#!/bin/bash
# Remakes docs/terminal_font.png, the proof sheet of the terminal font: all
# 256 glyphs, the glyphs that must read apart, and operator texts, painted by
# the program itself (host build) and enlarged twice.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build build/release --target kxscreen -j "$(nproc)" >/dev/null
mkdir -p docs
build/release/kxscreen sheet build/terminal_font.ppm
python3 tools/screen/ppm_to_png.py build/terminal_font.ppm docs/terminal_font.png 2
echo "wrote docs/terminal_font.png"

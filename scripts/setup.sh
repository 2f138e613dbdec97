#!/bin/bash
# Installs what the builds, tests, Wine checks and the demo need on a Debian 12
# machine (only the packages that are missing).
set -euo pipefail
needed=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev)
if [ "${1:-}" = "--wine" ]; then
  needed+=(g++-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xdotool clang libclang-rt-14-dev)
fi
missing=()
for p in "${needed[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

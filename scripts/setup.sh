#!/bin/bash
# Installs what the builds, tests, Wine checks and the demo need (only the
# packages that are missing).
#
# What it assumes: Debian 12 (bookworm) with apt-get and its standard package
# lists (the package names below are Debian 12's, clang's runtime is version
# 14), and the right to install: run as root, or as a user whose sudo works.
# Elsewhere it says which packages to install by hand.
#
#   scripts/setup.sh            host build and tests
#   scripts/setup.sh --wine     and the Windows build, Wine, the virtual display, the fuzzers
#   scripts/setup.sh --release  only what scripts/release.sh needs
#
# When another installation holds the package manager's lock, the script waits
# for it to finish: up to KX_SETUP_LOCK_WAIT seconds (600), then it gives up
# with a message that says so.
set -euo pipefail
case "${1:-}" in
  --help | -h)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0 ;;
  "" | --wine | --release) ;;
  *)
    echo "scripts/setup.sh: unknown option '$1' (--wine, --release or --help)" >&2
    exit 2 ;;
esac
case "${1:-}" in
  --wine)
    needed=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev
      g++-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xdotool xclip clang libclang-rt-14-dev
      wixl msitools faketime osslsigncode openssl) ;;
  --release) needed=(cmake make python3 g++-mingw-w64-x86-64 wixl msitools faketime osslsigncode) ;;
  *) needed=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev) ;;
esac
missing=()
for p in "${needed[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg >/dev/null 2>&1; then
  echo "set-up failed: this script installs with apt-get on Debian 12; install these packages (or your system's equivalents) by hand: ${missing[*]}" >&2
  exit 1
fi
if [ -r /etc/os-release ] && ! grep -qE '^VERSION_CODENAME=bookworm$' /etc/os-release; then
  echo "note: this is not Debian 12 (bookworm); the package names may differ here" >&2
fi
if [ "$(id -u)" -ne 0 ] && { ! command -v sudo >/dev/null 2>&1 ||
    { ! sudo -n true 2>/dev/null && ! [ -t 0 ]; }; }; then
  echo "set-up failed: installing needs root or a working sudo; run as root, or install by hand: ${missing[*]}" >&2
  exit 1
fi

lock_wait=${KX_SETUP_LOCK_WAIT:-600}
deadline=$((SECONDS + lock_wait))
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# apt_locked <apt-get arguments...>: runs apt-get; while it fails only because
# another process holds one of the package manager's locks (dpkg's or the
# package lists'), waits and tries again until the deadline. apt waits for
# the dpkg lock itself (DPkg::Lock::Timeout); the lists lock of
# "apt-get update" it does not wait for, so that case is retried here.
apt_locked() {
  local out rc said=0 left
  while true; do
    left=$((deadline - SECONDS))
    [ "$left" -lt 0 ] && left=0
    rc=0
    out=$(DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] && return 0
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock (the )?(administration )?directory' <<<"$out"; then
      echo "$out" >&2
      return "$rc"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$out" >&2
      echo "set-up failed: the package manager stayed locked by another installation for ${lock_wait} s; run this again when it has finished (KX_SETUP_LOCK_WAIT sets the wait in seconds)" >&2
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      echo "another installation holds the package manager's lock; waiting for it (at most ${lock_wait} s)..." >&2
      said=1
    fi
    left=$((deadline - SECONDS))
    sleep $((left < 5 ? left : 5))
  done
}

echo "installing: ${missing[*]}"
apt_locked update -qq
apt_locked install -y -qq --no-install-recommends "${missing[@]}"

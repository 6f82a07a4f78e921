#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (locales: the locale
# sources the comma-locale tests build de_DE from; openbox: the window manager
# the GUI tests that need window frames run under; libx11-dev and libxtst-dev:
# the tray host the tray launcher's test runs under; nftables: the packets the
# namespace tests of many hosts drop), when any is missing, then
# configures and builds into the folder given (default: build). CC/CXX pick the
# compiler; a Clang build also gets Clang and its sanitizer runtimes.
set -euo pipefail

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libgnutls28-dev
          libpugixml-dev libsqlite3-dev qt6-base-dev qt6-tools-dev xvfb xauth x11-utils libxcb-cursor0 locales
          libglib2.0-bin poppler-utils openbox libxcb1-dev libx11-dev libxtst-dev python3 nftables)
# Clang builds (CXX naming clang, as the sanitizer job does) and the fuzz
# targets (-DQUENDO_FUZZ=ON among the arguments) need Clang and its runtime.
if [[ "${CXX:-}" == *clang* || " $* " == *" -DQUENDO_FUZZ=ON "* ]]; then PACKAGES+=(clang libclang-rt-dev); fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build" --parallel "$(nproc)"

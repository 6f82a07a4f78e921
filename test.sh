#!/usr/bin/env bash
# Sets up, builds, checks that no include runs to a higher floor, and runs
# every test. Extra arguments go to cmake's configure step (for example
# -DQUENDO_SANITIZE=ON); BUILD_DIR picks the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh" "$build" "$@"
python3 "$root/scripts/check_floors.py" "$root"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# A sanitized build's leak checker lets pass what libraries the project does
# not build keep (harmless in other builds).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/platform/testing/third_party_leaks.supp"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600

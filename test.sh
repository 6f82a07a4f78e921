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
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
# Tests that cannot run here (no network namespace, not root) pass as
# skipped: each is named with its reason, so that a green run says what it
# did not cover.
awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /: Skipped$/{getline why; print "Skipped here: " name ": " why; n++}
     END{if (!n) print "Skipped here: none"}' Testing/Temporary/LastTest.log || true
if [[ $status -ne 0 ]]; then
  # A long log keeps only its end: the failed tests once more, each with its
  # output. The run fails whatever they do this time.
  echo "The failed tests once more, with their output:"
  ctest --rerun-failed --output-on-failure --timeout 600 || true
fi
exit "$status"

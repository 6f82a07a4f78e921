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
# not build keep, and leaves the thread-local blocks of loaded modules to
# glibc: this runtime takes some of them for an old glibc's header and its
# tracer then reads a wild range at exit, now and then ("Tracer caught
# signal 11"). Both are harmless in other builds.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/platform/testing/third_party_leaks.supp"
LSAN_OPTIONS+=":intercept_tls_get_addr=0"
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
  # The first run's failures go last, in short: each failed check with the
  # lines that say what it found, whatever the second run does.
  cp Testing/Temporary/LastTest.log Testing/Temporary/FirstRun.log
  echo "The failed tests once more, with their output:"
  ctest --rerun-failed --output-on-failure --timeout 600 || true
  echo "What the first run's failed checks said:"
  awk '/^[0-9]+\/[0-9]+ Testing: /{name=$3; n=0; delete kept}
       /: Failure$/{left=5} {if (left > 0) {kept[++n]=$0; left--} else if (/^\[  FAILED  \]/) kept[++n]=$0}
       /^Test Failed/{print "== " name; for (i=1; i<=n && i<=40; i++) print kept[i]}' \
    Testing/Temporary/FirstRun.log || true
fi
exit "$status"

#!/bin/sh
# Runs <command> with DISPLAY set to an X server of its own (Xvfb). The
# server chooses a free display number itself (-displayfd), so programs
# started side by side never meet on one display. The server ends with the
# command, whose exit status is this script's; 77 when Xvfb is not installed.
# Usage: with_xvfb.sh <screen WxHxD> <command> [<argument>...]
screen=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
number=$(mktemp) || exit 2
Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$number" >/dev/null 2>&1 &
server=$!
tries=0
until grep -q . "$number" 2>/dev/null; do
  tries=$((tries + 1))
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -gt 600 ]; then
    echo "error: the X server did not come up"
    kill "$server" 2>/dev/null
    rm -f "$number"
    exit 2
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$number")
export DISPLAY
rm -f "$number"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"

#!/bin/sh
# Runs inside with_xvfb.sh: starts <program> in <folder> on the X display, waits
# at most <wait> seconds for its window <title> (and, when given, for <file>
# in the folder) with the program still running, takes no input, then ends
# it with SIGTERM and reports what it saw, one "key: value" a line. The
# program's own output goes to <folder>/program.log. A program that outlives
# the signal by <grace> seconds is killed, which shows as exit 137.
# Usage: run_under_xvfb.sh <program> <folder> <title> <wait> <grace> [<file>] [<xwd picture>]
program=$1
folder=$2
title=$3
wait_seconds=$4
grace=$5
file=$6
picture=$7
cd "$folder" || { echo "error: no folder $folder"; exit 2; }
unset QT_QPA_PLATFORM
# In a sanitizer build, LeakSanitizer's end-of-process tracer crashes in a
# program connected to the X server (it reports a fatal error instead of
# leaks); the address and undefined-behaviour checks stay on.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >program.log 2>&1 &
pid=$!

# The window counts once it is mapped: a toolkit names its window when it
# creates it and maps it a moment later, so a window found by its name alone
# may still report IsUnMapped.
up() {
  if [ -n "$file" ] && [ ! -f "$file" ]; then return 1; fi
  xwininfo -name "$title" 2>/dev/null | grep -q "Map State: *IsViewable"
}

tries=0
until up; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended-early: $?"
    exit 3
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt $((wait_seconds * 20)) ]; then
    echo "error: no window within $wait_seconds s"
    kill -KILL "$pid"
    exit 4
  fi
  sleep 0.05
done
echo "window: up"
xwininfo -name "$title" | sed -n 's/^ *\(Width\|Height\|Map State\): */\1: /p'
if [ -n "$picture" ] && command -v xwd >/dev/null 2>&1; then
  xwd -silent -name "$title" -out "$picture" && echo "picture: $picture"
fi

kill -TERM "$pid"
(sleep "$grace" && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
wait "$pid"
echo "exit: $?"
kill "$watchdog" 2>/dev/null

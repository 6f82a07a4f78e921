#!/bin/sh
# Runs inside xvfb-run: starts the grid widget's demo program from <folder>,
# waits (at most 60 s) for its window "Lumetra grid widget" with the program
# still running, takes no input, then ends it with SIGTERM and reports what it
# saw, one "key: value" a line.
# Usage: demo_under_xvfb.sh <demo> <folder>
demo=$1
folder=$2
title="Lumetra grid widget"
cd "$folder" || { echo "error: no folder $folder"; exit 2; }
unset QT_QPA_PLATFORM
"$demo" >demo.log 2>&1 &
pid=$!

tries=0
until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended-early: $?"
    exit 3
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ]; then
    echo "error: no window within 60 s"
    kill -KILL "$pid"
    exit 4
  fi
  sleep 0.05
done
echo "window: up"
xwininfo -name "$title" | sed -n 's/^ *\(Width\|Height\|Map State\): */\1: /p'

# A program that outlives the signal by 30 s is killed, which shows as exit 137.
kill -TERM "$pid"
(sleep 30 && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
wait "$pid"
echo "exit: $?"
kill "$watchdog" 2>/dev/null

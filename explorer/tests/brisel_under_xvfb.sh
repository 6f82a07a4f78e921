#!/bin/sh
# Runs inside xvfb-run: starts the explorer in <folder> on the X display,
# waits (at most 10 s) for the project file it makes at start and its main
# window "Brisel" (when xwininfo is there to see it), with the program still
# running, then ends it with SIGTERM and reports what it saw, one
# "key: value" a line.
# Usage: brisel_under_xvfb.sh <brisel> <folder> [<xwd picture>]
brisel=$1
folder=$2
picture=$3
cd "$folder" || { echo "error: no folder $folder"; exit 2; }
unset QT_QPA_PLATFORM
"$brisel" >brisel.log 2>&1 &
pid=$!

up() {
  [ -f Project1.qvx ] || return 1
  if command -v xwininfo >/dev/null 2>&1; then
    xwininfo -root -tree 2>/dev/null | grep -q '"Brisel"'
  fi
}

tries=0
until up; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended-early: $?"
    exit 3
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then
    echo "error: no window within 10 s"
    kill -KILL "$pid"
    exit 4
  fi
  sleep 0.05
done
echo "window: up"
if command -v xwininfo >/dev/null 2>&1; then
  xwininfo -name Brisel | sed -n 's/^ *\(Width\|Height\|Map State\): */\1: /p'
fi
if [ -n "$picture" ] && command -v xwd >/dev/null 2>&1; then
  xwd -silent -name Brisel -out "$picture" && echo "picture: $picture"
fi

# A program that outlives the signal by 5 s is killed, which shows as exit 137.
kill -TERM "$pid"
(sleep 5 && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
wait "$pid"
echo "exit: $?"
kill "$watchdog" 2>/dev/null

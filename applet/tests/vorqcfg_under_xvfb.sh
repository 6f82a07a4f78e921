#!/bin/sh
# Runs inside xvfb-run: starts the applet's program, waits (at most 20 s) for
# its inventory window "Vyx Configuration " with the program still running,
# then sends SIGTERM, which closes the window as the user would, and reports
# what it saw, one "key: value" a line.
# Usage: vorqcfg_under_xvfb.sh <vorqcfg> <folder>
vorqcfg=$1
folder=$2
cd "$folder" || { echo "error: no folder $folder"; exit 2; }
unset QT_QPA_PLATFORM
"$vorqcfg" >vorqcfg.log 2>&1 &
pid=$!

up() {
  xwininfo -root -tree 2>/dev/null | grep -q '"Vyx Configuration "'
}

tries=0
until up; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended-early: $?"
    exit 3
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 400 ]; then
    echo "error: no window within 20 s"
    kill -KILL "$pid"
    exit 4
  fi
  sleep 0.05
done
echo "window: up"
xwininfo -name "Vyx Configuration " | sed -n 's/^ *\(Width\|Height\|Map State\): */\1: /p'

# A program that outlives the signal by 20 s is killed, which shows as exit 137.
kill -TERM "$pid"
(sleep 20 && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
wait "$pid"
echo "exit: $?"
kill "$watchdog" 2>/dev/null

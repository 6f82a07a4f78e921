#!/bin/sh
# Runs <command> with DISPLAY set to an X server of its own (Xvfb). The
# server chooses a free display number itself (-displayfd). With many
# servers starting at the same moment, one has been seen to announce a
# display on which nothing then answered: a display counts only once our
# server is still running and something answers on it, else another server
# is started. The server does not reset when its last client leaves (the
# check's own client leaves just before the program connects). The server
# ends with the command, whose exit status is this script's; 77 when Xvfb
# is not installed.
# Usage: with_xvfb.sh <screen WxHxD> <command> [<argument>...]
screen=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi

# Starts a server; sets server and DISPLAY, or answers 1 when it did not
# come up or does not answer on the display it announced.
start_server() {
  number=$(mktemp) || exit 2
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" 3>"$number" >/dev/null 2>&1 &
  server=$!
  tries=0
  until grep -q . "$number" 2>/dev/null; do
    tries=$((tries + 1))
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -gt 600 ]; then
      kill "$server" 2>/dev/null
      wait "$server" 2>/dev/null
      rm -f "$number"
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=:$(head -n 1 "$number")
  rm -f "$number"
  tries=0
  until DISPLAY=$DISPLAY xwininfo -root >/dev/null 2>&1; do
    tries=$((tries + 1))
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -gt 600 ]; then
      kill "$server" 2>/dev/null
      wait "$server" 2>/dev/null
      return 1
    fi
    sleep 0.05
  done
  # What answered may be another server on that number: ours must live.
  kill -0 "$server" 2>/dev/null
}

attempt=0
until start_server; do
  attempt=$((attempt + 1))
  if [ "$attempt" -ge 5 ]; then
    echo "error: the X server did not come up"
    exit 2
  fi
done
export DISPLAY
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"

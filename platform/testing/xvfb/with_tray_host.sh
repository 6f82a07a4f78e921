#!/bin/sh
# Runs <command> on the X display in DISPLAY with a system tray
# (quendo_tray_host): the tray counts once it holds the tray selection; it
# docks the command's icon, right-clicks it and types <key> in the menu that
# pops up. The command ends on its own, within <bound> seconds or it is
# ended (status 124); its exit status is this script's, the tray's report
# lines ("tray-host: ...") are on the output; 77 when the tray host was not
# built.
# Usage: with_tray_host.sh <tray host> <key> <bound> <command> [<argument>...]
host=$1
key=$2
bound=$3
shift 3
if [ ! -x "$host" ]; then
  echo "the tray host is not built: skipped"
  exit 77
fi
log=$(mktemp) || exit 2
"$host" "$key" >"$log" 2>&1 &
tray=$!

tries=0
until grep -q "tray-host: ready" "$log"; do
  tries=$((tries + 1))
  if ! kill -0 "$tray" 2>/dev/null || [ "$tries" -gt 600 ]; then
    echo "error: the tray did not come up"
    cat "$log"
    kill "$tray" 2>/dev/null
    wait "$tray" 2>/dev/null
    rm -f "$log"
    exit 2
  fi
  sleep 0.05
done

timeout -s KILL "$bound" "$@"
status=$?
[ "$status" -eq 137 ] && status=124
kill "$tray" 2>/dev/null
wait "$tray" 2>/dev/null
cat "$log"
rm -f "$log"
exit "$status"

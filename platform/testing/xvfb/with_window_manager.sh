#!/bin/sh
# Runs <command> on the X display in DISPLAY with a window manager (openbox)
# that puts every top-level window into a frame of its own, with a title bar
# and a border, as a desktop does. The manager counts once it has announced
# itself on the root window; it ends with the command, whose exit status is
# this script's; 77 when openbox is not installed.
# Usage: with_window_manager.sh <command> [<argument>...]
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed: skipped"
  exit 77
fi
# Its own settings folder: the default configuration, whatever the user keeps.
config=$(mktemp -d) || exit 2
XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$config openbox --sm-disable >"$config/openbox.log" 2>&1 &
manager=$!

tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if ! kill -0 "$manager" 2>/dev/null || [ "$tries" -gt 600 ]; then
    echo "error: the window manager did not come up"
    cat "$config/openbox.log"
    kill "$manager" 2>/dev/null
    wait "$manager" 2>/dev/null
    rm -rf "$config"
    exit 2
  fi
  sleep 0.05
done

"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
rm -rf "$config"
exit "$status"

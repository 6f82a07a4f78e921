#!/usr/bin/env bash
# Sets up and builds everything, records the classes of the model and of the
# remote-device server in the user's registry, and starts the explorer (Brisel)
# on the built-in simulated machine with the project file given, else the
# project open last, or the sample project on the first start.
#   samples:          build/bin/FetchData, build/bin/PeekData, build/bin/lumetra_grid_demo
#   wizard host:      build/bin/qvnwiz Gorvath MyProject [<parent folder>]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" "$root/build"
"$root/build/bin/qvnregsvr"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: the explorer runs on Qt's offscreen platform (nothing is shown)."
  export QT_QPA_PLATFORM=offscreen
fi
# Without a project named, the explorer reopens the project open last; with
# none open last (the first start) it opens the sample project: made once by
# the model itself in the user's data folder (its project file lists its
# acquisition file by full path).
if (($# == 0)); then
  sample="${XDG_DATA_HOME:-$HOME/.local/share}/Quendo/Sample/Sample.qvx"
  [[ -f "$sample" ]] || "$root/build/bin/brisel_sample" "$(dirname "$sample")" >/dev/null
  set -- --first-start "$sample"
fi
exec "$root/build/bin/brisel" "$@"

#!/usr/bin/env bash
# Sets up and builds everything, records the classes of the model and of the
# remote-device server in the user's registry, and starts the explorer (Brisel) on the built-in simulated machine.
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
exec "$root/build/bin/brisel" "$@"

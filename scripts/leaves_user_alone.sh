#!/usr/bin/env bash
# Runs a command (the test suite) and fails when it changed anything of the
# user's: any file, folder or link added, removed or changed (its type, mode,
# size, modification time or link target) in HOME, the runtime folder, the
# XDG folders and the registry where they lie outside HOME. The command's
# own work is left out: the source tree this script is in and BUILD_DIR,
# when they lie there. One find over each place and a sort: fast on a big
# HOME. The command's own exit status is kept otherwise.
# Usage: scripts/leaves_user_alone.sh <command> [<argument>...]
set -euo pipefail

home="${HOME:?HOME is not set}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
places=("$home" "${XDG_RUNTIME_DIR:-}" "${XDG_CONFIG_HOME:-}" "${XDG_DATA_HOME:-}" "${XDG_STATE_HOME:-}"
        "${XDG_CACHE_HOME:-}")
# The registry and its journal files, wherever VORQ_REGISTRY puts them.
if [[ -n "${VORQ_REGISTRY:-}" ]]; then places+=("$VORQ_REGISTRY" "$VORQ_REGISTRY-wal" "$VORQ_REGISTRY-shm"); fi
own=("$root")
if [[ -n "${BUILD_DIR:-}" ]]; then own+=("$(realpath -m "$BUILD_DIR")"); fi

# One line per entry: type, mode, size, modification time (folders: none,
# as files made and removed again within it move it), link target, path.
snapshot() {
  local prune=() place
  for place in "${own[@]}"; do prune+=(-path "$place" -prune -o); done
  for place in "${places[@]}"; do
    [[ -n "$place" && ( -e "$place" || -L "$place" ) ]] || continue
    place="$(realpath "$place")"
    [[ "$place" != / ]] || continue  # a HOME of / is no user's folder
    find "$place" "${prune[@]}" \( -type d -printf '%y %m - - - %p\n' \) -o -printf '%y %m %s %T@ %l %p\n' \
      2>/dev/null || true
  done | LC_ALL=C sort -u
}

before="$(snapshot)"
status=0
"$@" || status=$?
after="$(snapshot)"
if [[ "$before" != "$after" ]]; then
  echo "FAILED: the command changed the user's files (type mode size time link path; - before, + after):" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
  exit 1
fi
exit "$status"

#!/usr/bin/env bash
# Runs a command (the test suite) and fails when it changed anything of the
# user's: the registry database, the configuration folder, or the toolkit's
# folders in the data folder, compared byte for byte (a checksum of every
# file, before and after). The command's own exit status is kept otherwise.
# Usage: scripts/leaves_user_alone.sh <command> [<argument>...]
set -euo pipefail

home="${HOME:?HOME is not set}"
data="$home/.local/share"
[[ "${XDG_DATA_HOME:-}" == /* ]] && data="$XDG_DATA_HOME"
config="${XDG_CONFIG_HOME:-$home/.config}"
registry="${VORQ_REGISTRY:-$data/quendo/registry.db}"

# One "checksum  path" line per file, in a stable order; a missing folder
# counts as empty.
snapshot() {
  {
    for file in "$registry" "$registry-wal" "$registry-shm"; do
      [[ -e "$file" ]] && printf '%s\0' "$file"
    done
    for folder in "$config" "$data/quendo" "$data/Quendo"; do
      [[ -d "$folder" ]] && find "$folder" -type f -print0
    done
  } | sort -zu | xargs -0 -r sha256sum 2>/dev/null || true
}

before="$(snapshot)"
status=0
"$@" || status=$?
after="$(snapshot)"
if [[ "$before" != "$after" ]]; then
  echo "FAILED: the tests changed the user's registry or settings (lines: - before, + after):" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
  exit 1
fi
exit "$status"

#!/usr/bin/env bash
# The user-files check (leaves_user_alone.sh) on a scratch HOME laid out as a
# user's: each kind of change a command can make there is caught, and named;
# a command that changes nothing of the user's, or only its own build
# folder, passes with its own exit status.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/leaves_user_alone.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/leaves-user-alone-test-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# A user's HOME: settings, the toolkit's data and registry, another
# program's data, a cache, a state folder, a link; the runtime folder beside.
lay_out_home() {
  rm -rf "$scratch/home" "$scratch/runtime"
  mkdir -p "$scratch/home"/{.config/quendo,.local/share/quendo,.local/share/other,.local/state,.cache/other} \
           "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  echo "x" >"$scratch/home/.config/quendo/settings.ini"
  echo "x" >"$scratch/home/.config/other.conf"
  echo "x" >"$scratch/home/.local/share/quendo/registry.db"
  echo "x" >"$scratch/home/.local/share/other/data"
  echo "x" >"$scratch/home/.profile"
  echo "x" >"$scratch/runtime/other.pid"
  ln -s .profile "$scratch/home/.link"
}

# name | the command's change (run in HOME) | what the report must name
cases=(
  "configuration folder|echo y >>.config/quendo/settings.ini|.config/quendo/settings.ini"
  "toolkit's data folder|touch .local/share/quendo/new|.local/share/quendo/new"
  "registry|echo y >>.local/share/quendo/registry.db|registry.db"
  "cache folder|touch .cache/other/entry|.cache/other/entry"
  "state folder|touch .local/state/history|.local/state/history"
  "file directly in HOME|touch .quendorc|.quendorc"
  "another program's data folder|echo y >>.local/share/other/data|.local/share/other/data"
  "runtime folder|touch \"\$XDG_RUNTIME_DIR/lock\"|runtime/lock"
  "empty folder|mkdir .empty|.empty"
  "mode change|chmod 600 .config/other.conf|.config/other.conf"
  "removed file|rm .profile|.profile"
  "same size rewritten|sleep 0.01; echo z >.profile|.profile"
  "link retargeted|ln -sfn .config/other.conf .link|.link"
)

failures=0
run_check() {
  (cd "$scratch/home" && HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" "$@")
}
clean_environment=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u VORQ_REGISTRY
                   -u BUILD_DIR)

for case in "${cases[@]}"; do
  IFS='|' read -r name change named <<<"$case"
  lay_out_home
  status=0
  report="$(run_check "${clean_environment[@]}" "$check" bash -c "$change" 2>&1)" || status=$?
  if [[ $status -ne 1 || "$report" != *FAILED* || "$report" != *"$named"* ]]; then
    echo "not caught: $name (exit $status):"$'\n'"$report" >&2
    failures=$((failures + 1))
  fi
done

# name | command | BUILD_DIR | exit status expected
quiet=(
  "reads only|cat .profile >/dev/null|-|0"
  "fails, changing nothing|exit 3|-|3"
  "builds in its build folder|mkdir -p build/bin && touch build/bin/program|build|0"
)
for case in "${quiet[@]}"; do
  IFS='|' read -r name command build expected <<<"$case"
  lay_out_home
  environment=("${clean_environment[@]}")
  [[ "$build" != - ]] && environment+=("BUILD_DIR=$scratch/home/$build")
  status=0
  report="$(run_check "${environment[@]}" "$check" bash -c "$command" 2>&1)" || status=$?
  if [[ $status -ne $expected ]]; then
    echo "$name: exit $status, not $expected:"$'\n'"$report" >&2
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every change caught, no quiet command blamed"

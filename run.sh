#!/usr/bin/env bash
# Sets up, builds, and runs the main program on the built-in simulated machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" "$root/build"

main="$root/build/bin/quendo-demo"
if [[ -x "$main" ]]; then
  exec "$main" "$@"
fi
echo "Built. The main program (the sample acquisition programs) is not there yet; ./test.sh runs the model, the drivers and the simulated machine."

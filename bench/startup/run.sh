#!/usr/bin/env bash
# Start-up, idle memory and size of tallyvine against MiniBrowser, side by side.
#   bench/startup/run.sh <build-folder> [--runs N] [--idle SECONDS]
# Needs the build's tallyvine and load_probe.so (ninja tallyvine tv_load_probe).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"; shift
exec "$here/../../tests/e2e/run.sh" "$build/src/lib/tallyvine" python3 "$here/startup.py" --build "$build" "$@"

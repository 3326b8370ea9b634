#!/usr/bin/env bash
# Memory growth of the app over a working day's worth of cycles.
#   bench/soak/run.sh <build-folder> [--cycles N] [--every N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"; shift
exec "$here/../../tests/e2e/run.sh" "$build/src/lib/tallyvine" /usr/bin/python3 "$here/soak.py" "$@"

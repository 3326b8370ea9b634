#!/usr/bin/env bash
# The splash's frame rate and idle memory under each rendering setting.
#   bench/startup/run-fps.sh <build-folder> [--runs N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "$1")"; shift
exec "$here/../../tests/e2e/run.sh" "$build/src/lib/tallyvine" /usr/bin/python3 "$here/fps.py" "$@"

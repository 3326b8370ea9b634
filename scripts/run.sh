#!/usr/bin/env bash
# Installs what is missing, builds the release profile and starts Tallyvine.
# Without a display it runs under Xvfb, saves a screenshot of the first page to
# build-release/screenshot.png and stops.
# usage: scripts/run.sh [arguments for tallyvine]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"

"$root/scripts/install-deps.sh"
# Only the application: the test suites and benchmarks are not needed to run it.
TALLYVINE_PROFILE=release TALLYVINE_BUILD_TARGETS=tallyvine "$root/scripts/build.sh" "$build"
app="$build/src/lib/tallyvine"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$app" "$@"; fi
  exec "$app" "$@"
fi

echo "== no display: running under Xvfb"
shot="$build/screenshot.png"
dbus-run-session -- bash -c '
  set -euo pipefail
  app=$1 shot=$2; shift 2
  Xvfb :97 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap "kill \$xvfb 2>/dev/null || true" EXIT
  export DISPLAY=:97
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  "$app" "$@" &
  pid=$!
  # The splash needs a moment to load and paint.
  for _ in $(seq 100); do xdotool search --name "^Tallyvine$" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 2
  import -window root "$shot"
  echo "screenshot of the running app: $shot"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$app" "$shot" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the release profile and starts Tallyvine.
# Without a display it runs under Xvfb, saves a screenshot of the first page to
# build-release/screenshot.png and stops.
#
# With --demo it builds the test profile instead (build-demo/) and first starts
# the loopback stand-ins of the hosted application and the database service,
# seeded with demo accounts (see the README), so the whole sign-in flow can be
# tried on one machine; the stand-ins stop when the app does.
# usage: scripts/run.sh [--demo] [arguments for tallyvine]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=release
if [ "${1:-}" = --demo ]; then
  profile=test
  shift
fi
build="$root/build-$profile"
[ "$profile" = test ] && build="$root/build-demo"

"$root/scripts/install-deps.sh"
# Only the application: the test suites and benchmarks are not needed to run it.
TALLYVINE_PROFILE=$profile TALLYVINE_BUILD_TARGETS=tallyvine "$root/scripts/build.sh" "$build"
app="$build/src/lib/tallyvine"

if [ "$profile" = test ]; then
  ports=$(/usr/bin/python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))["test"];
print(s["db_url"].rsplit(":",1)[1], s["hosted_web_origin"].rsplit(":",1)[1])' "$root/config/settings.json")
  read -r db_port hosted_port <<<"$ports"
  echo "== demo: database service on 127.0.0.1:$db_port, hosted application on 127.0.0.1:$hosted_port"
  /usr/bin/python3 "$root/tests/fixtures/dbservice" --port "$db_port" --hosted-port "$hosted_port" \
    --seed "$root/tests/fixtures/dbservice/seeds/demo.json" &
  fixtures=$!
  trap 'kill "$fixtures" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$db_port") 2>/dev/null && break
    sleep 0.1
  done
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    dbus-run-session -- "$app" "$@"
  else
    "$app" "$@"
  fi
  exit $?
fi

echo "== no display: running under Xvfb"
shot="$build/screenshot.png"
# The main window's title is the product's name.
title=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]]["product_name"])' \
  "$root/config/settings.json" "$profile")
dbus-run-session -- bash -c '
  set -euo pipefail
  app=$1 shot=$2 title=$3; shift 3
  Xvfb :97 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap "kill \$xvfb 2>/dev/null || true" EXIT
  export DISPLAY=:97
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  "$app" "$@" &
  pid=$!
  # The splash needs a moment to load and paint.
  for _ in $(seq 100); do xdotool search --name "^$title\$" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 2
  import -window root "$shot"
  echo "screenshot of the running app: $shot"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$app" "$shot" "$title" "$@"

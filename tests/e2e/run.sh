#!/usr/bin/env bash
# Runs a Python test suite of tests/e2e (or any command) on a private X display
# with a window manager and in a private D-Bus session.
#   tests/e2e/run.sh <tallyvine-binary> [command...]
# Without a command it runs every test_*.py of the suites below this folder. All side effects of
# the run go under one throwaway folder, removed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "$1")"; shift
# The local origin's port is fixed per profile, so two runs on one machine (of
# anyone's build, from any checkout) would take it from each other: each run
# holds one machine-wide lock for its whole length and the next one waits.
exec 9>>/tmp/tallyvine-e2e.lock
flock 9
root="$(mktemp -d "${TMPDIR:-/tmp}/tv-e2e-run.XXXXXX")"
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ "${TALLYVINE_E2E_KEEP:-0}" = 1 ] || rm -rf "$root"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to descriptor 3. A suite
# may ask for a larger screen with TALLYVINE_E2E_SCREEN (WIDTHxHEIGHTxDEPTH).
Xvfb -displayfd 3 -screen 0 "${TALLYVINE_E2E_SCREEN:-1600x1000x24}" -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.log" 2>&1 9<&- &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$root/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$root/display" ] || { echo "run.sh: Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$root/display")"

export TALLYVINE_BINARY="$binary" TALLYVINE_E2E_ROOT="$root"
export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# The accessibility bus is not needed and only adds noise and start-up time.
export NO_AT_BRIDGE=1 GTK_A11Y=none

# A window manager makes focus, maximize and window frames behave as on a desktop.
openbox --sm-disable >"$root/openbox.log" 2>&1 9<&- &
wm_pid=$!

if [ $# -eq 0 ]; then
  set -- python3 -m unittest discover -s "$here" -t "$here" -p 'test_*.py' -v
fi
dbus-run-session -- "$@"

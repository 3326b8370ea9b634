#!/bin/sh
# Runs a command with its own Xvfb display and its own D-Bus session bus, with
# HOME, the XDG folders and the runtime folder inside one throwaway directory.
set -eu

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tv-tray-test.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" \
  XDG_DATA_HOME="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache" TMPDIR="$tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No accessibility bus on a test display, and X11 even where Wayland is around.
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# Xvfb writes its display number to the pipe once it accepts clients; reading
# the pipe is the wait. If it fails to start, the read ends empty.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$tmp/displayfd" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
read -r display <"$tmp/displayfd" || true
if [ -z "${display:-}" ]; then
  echo "run-in-session: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"

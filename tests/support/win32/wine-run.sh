#!/usr/bin/env bash
# Runs one Windows program under wine for CTest: each test, and the listing of
# a test program's tests before the run.
#
# Wine now and then ends a program before its main() with status 1 and not a
# byte of output (seen about once per full run, never when run alone). Such a
# run is made once more. A run that printed anything keeps its status, so a
# failing test still fails.
#
# usage: wine-run.sh <program> [arguments...]; WINEPREFIX and the rest of
# wine's environment come from the caller.
seen=$(mktemp -d "${TMPDIR:-/tmp}/tv-wine-run.XXXXXX") || exit 2
trap 'rm -rf "$seen"' EXIT
run() {
  /usr/lib/wine/wine64 "$@" 2> >(tee "$seen/err" >&2) | tee "$seen/out"
  return "${PIPESTATUS[0]}"
}
silent() {
  [ "$status" -ne 0 ] && [ ! -s "$seen/out" ] || return 1
  # The error stream's copy is written by a process of its own: give it a moment.
  sleep 0.2
  [ ! -s "$seen/err" ]
}
run "$@"
status=$?
if silent; then
  echo "wine-run: $1 ended with status $status before printing anything; running it once more" >&2
  run "$@"
  status=$?
fi
exit "$status"

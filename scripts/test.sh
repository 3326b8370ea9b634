#!/usr/bin/env bash
# Installs what is missing, builds the test profile and runs every test: web unit
# tests, the export's route inventory, and the native suites through CTest
# (unit, integration, fuzz and end-to-end; the end-to-end suites start their own
# Xvfb, private D-Bus session and loopback fixtures).
# usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

"$root/scripts/install-deps.sh"
TALLYVINE_PROFILE=test "$root/scripts/build.sh" "$build"
# CI starts work that reads the finished build (clang-tidy over its compile
# database) as soon as this file appears.
if [ -n "${TALLYVINE_BUILT_FILE:-}" ]; then
  touch "$TALLYVINE_BUILT_FILE"
fi

# One worker per core: vitest's default leaves a core free, which on a
# machine of two is a single worker.
echo "== web unit tests"
(cd "$root/web" && npx vitest run --maxWorkers="$(nproc)")

echo "== route inventory of the export"
node "$root/web/scripts/check-inventory.mjs" "$root/web/out"

# Every side effect of the native suites (home, XDG folders, runtime dir, temp)
# goes under one throwaway folder.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallyvine-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,state,cache,runtime,tmp}
chmod 700 "$scratch/runtime"
# The temporary folder behaves like /tmp: the printing tests' private CUPS
# scheduler runs its filters as the lp user, who must reach it.
chmod 755 "$scratch"
chmod 1777 "$scratch/tmp"

# CI runs its web lint beside this script's build; the end-to-end suites are
# timing sensitive, so they wait until it has finished (TALLYVINE_QUIET_LOCK:
# a file the background work holds a lock on).
if [ -n "${TALLYVINE_QUIET_LOCK:-}" ]; then
  flock "$TALLYVINE_QUIET_LOCK" true
fi

echo "== native suites (ctest), side effects under $scratch"
suites() {
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
    TMPDIR="$scratch/tmp" \
    ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"
}
# The fuzz targets are built and run by clang, each on its own, and keep no
# port or clock: they run side by side, one per core. Everything else runs one
# at a time (the end-to-end suites and some integration suites use fixed ports).
status=0
suites -LE '^fuzz$' "$@" || status=$?
suites -L '^fuzz$' -j"$(nproc)" "$@" || status=$?
exit "$status"

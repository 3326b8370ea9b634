#!/usr/bin/env bash
# Builds the native unit, integration and fuzz suites with AddressSanitizer and
# UndefinedBehaviorSanitizer (test profile) and runs them; the end-to-end suites
# are left to scripts/test.sh. Any sanitizer report ends the process that made
# it, so it fails its test. The fuzz targets, already built with both
# sanitizers by clang, run longer here: TALLYVINE_FUZZ_SECONDS each (default
# 60). Only the suites' programs are built (tv_native_suites), not the
# application; the unit and integration suites run one at a time, the fuzz
# targets side by side, one per core (each still runs its full time).
# usage: scripts/sanitize.sh [build-dir] [extra ctest arguments]
#   TALLYVINE_SANITIZE_PHASE: "build" only builds, "suites" only runs what an
#   earlier build made, "all" (the default) does both. CI builds while the
#   tests' end-to-end suites run, and runs the suites after them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-sanitize}
shift $(( $# > 0 ? 1 : 0 ))
werror=${TALLYVINE_WERROR:-OFF}
phase=${TALLYVINE_SANITIZE_PHASE:-all}
case "$phase" in build|suites|all) ;; *) echo "sanitize: TALLYVINE_SANITIZE_PHASE is build, suites or all, not '$phase'" >&2; exit 2 ;; esac
started=$(date +%s)

# The build: the suites' programs only (tv_native_suites), not the application.
build_suites() {
  # The bundle embeds the web export of the test profile. scripts/test.sh has
  # usually just made it for this revision; otherwise it is made here.
  local stamp
  stamp="test $(git -C "$root" rev-parse HEAD 2>/dev/null || echo none)"
  if [ ! -d "$root/web/out" ] || [ "$(cat "$root/web/.build-stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== web export (profile test)"
    (cd "$root/web" && flock /tmp/tv-web-build.lock env TALLYVINE_PROFILE=test node scripts/build.mjs)
  fi
  echo "== sanitizer build in $build"
  # -O1 and line tables only (-g1): what the sanitizers' own guides advise.
  # Every access is still instrumented and reports still name file and line,
  # and the build takes about a third less CPU than at -O2 with full debug
  # information.
  local flags="-O1 -g1 -DNDEBUG"
  cmake -S "$root" -B "$build" -G Ninja -DTALLYVINE_PROFILE=test -DTALLYVINE_SANITIZE=ON -DTALLYVINE_BUILD_BENCH=OFF \
    -DTALLYVINE_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  ninja -C "$build" -j"$(nproc)" tv_native_suites
}
[ "$phase" = suites ] || build_suites
built=$(date +%s)
if [ "$phase" = build ]; then
  echo "== sanitizer build: $((built - started)) s"
  exit 0
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "sanitize: no sanitizer build in $build" >&2; exit 2; }

# Side effects under one throwaway folder, as in scripts/test.sh.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tallyvine-sanitize.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,state,cache,runtime,tmp}
chmod 700 "$scratch/runtime"
chmod 755 "$scratch"
chmod 1777 "$scratch/tmp"

# Leaks that are not ours: GLib, GIO, fontconfig, GTK and the web engine keep
# type, cache and engine data for the life of the process by design (seen:
# JavaScriptCore's, when the shell quits with its window open).
cat > "$scratch/lsan.supp" <<'SUPP'
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libgio-2.0.so
leak:libfontconfig.so
leak:libgtk-3.so
leak:libgdk-3.so
leak:libjavascriptcoregtk-4.1.so
leak:libwebkit2gtk-4.1.so
SUPP

echo "== native unit, integration and fuzz suites under the sanitizers"
status=0
suites() {
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
  TMPDIR="$scratch/tmp" \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$scratch/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  TALLYVINE_FUZZ_SECONDS="${TALLYVINE_FUZZ_SECONDS:-60}" \
  ctest --test-dir "$build" --output-on-failure --timeout 900 "$@"
}
suites -L '^(unit|integration)$' "$@" || status=$?
# TALLYVINE_SANITIZE_FUZZ=0 leaves the fuzz targets out: run_fuzzer.sh builds
# them with clang and both sanitizers whichever build folder runs them, so a
# caller that has already run them for their full time (CI, in its tests step)
# need not run them twice.
if [ "${TALLYVINE_SANITIZE_FUZZ:-1}" != 0 ]; then
  suites -L '^fuzz$' -j"$(nproc)" "$@" || status=$?
else
  echo "== fuzz targets: run by the caller for ${TALLYVINE_FUZZ_SECONDS:-60} s each (TALLYVINE_SANITIZE_FUZZ=0)"
fi

finished=$(date +%s)
echo "== sanitizer step: build $((built - started)) s, suites $((finished - built)) s, total $((finished - started)) s"
exit "$status"

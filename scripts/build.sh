#!/usr/bin/env bash
# Builds the web export and the native executable for one settings profile.
# usage: scripts/build.sh [build-dir]   (profile from TALLYVINE_PROFILE, default release)
# TALLYVINE_BUILD_TARGETS, when set, names the ninja targets to build (for
# example "tallyvine"); by default everything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=${TALLYVINE_PROFILE:-release}
build=${1:-$root/build-$profile}
werror=${TALLYVINE_WERROR:-OFF}

echo "== web export (profile $profile)"
(cd "$root/web" && flock /tmp/tv-web-build.lock env TALLYVINE_PROFILE="$profile" node scripts/build.mjs)

echo "== native build in $build"
cmake -S "$root" -B "$build" -G Ninja -DTALLYVINE_PROFILE="$profile" -DTALLYVINE_WERROR="$werror" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
ninja -C "$build" -j"$(nproc)" ${TALLYVINE_BUILD_TARGETS:-}

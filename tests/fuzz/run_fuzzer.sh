#!/usr/bin/env bash
# Builds one libFuzzer target with clang (whatever compiler the main build
# uses) and runs it briefly. A crash, a sanitizer report or a failed check in
# the target fails the test; the corpus stays in the build folder.
# Usage: run_fuzzer.sh <clang++> <build-dir> <name> "<fuzzer flags>" <compile args...>
set -euo pipefail
clangxx=$1 out=$2 name=$3 flags=$4
shift 4
mkdir -p "$out/corpus-$name"
"$clangxx" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -o "$out/$name" "$@"
# shellcheck disable=SC2086
"$out/$name" "$out/corpus-$name" $flags 2>&1 | tail -n 15
exit "${PIPESTATUS[0]}"

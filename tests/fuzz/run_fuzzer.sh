#!/usr/bin/env bash
# Builds one libFuzzer target with clang (whatever compiler the main build
# uses) and runs it. A crash, a sanitizer report or a failed check in the target
# fails the test; the corpus stays in the build folder.
# By default the run is short, a fixed number of inputs. TALLYVINE_FUZZ_SECONDS
# turns it into a run of that many seconds (CI, and scripts/sanitize.sh).
# Usage: run_fuzzer.sh <clang++> <build-dir> <name> "<fuzzer flags>" <compile args...>
set -euo pipefail
clangxx=$1 out=$2 name=$3 flags=$4
shift 4
mkdir -p "$out/corpus-$name"
# clang 14 does not announce the concepts level that libstdc++ 12 asks for
# before it offers std::expected, although everything our sources use of it
# compiles; a newer clang makes this line unnecessary.
compat=()
if "$clangxx" --version | grep -q 'clang version 14\.'; then
  compat=(-Wno-macro-redefined -D__cpp_concepts=202002L)
fi
"$clangxx" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${compat[@]}" -o "$out/$name" "$@"
if [ -n "${TALLYVINE_FUZZ_SECONDS:-}" ]; then
  # Later flags win: no limit on inputs, a limit on time instead.
  flags="$flags -runs=-1 -max_total_time=$TALLYVINE_FUZZ_SECONDS"
fi
# shellcheck disable=SC2086
"$out/$name" "$out/corpus-$name" $flags 2>&1 | tail -n 15
exit "${PIPESTATUS[0]}"

#!/usr/bin/env bash
# Runs the linters and format checks; any finding fails it.
#  - clang-tidy (checks in .clang-tidy) over the project's own C/C++ sources in
#    the compile database of a configured and built folder: tracked files only,
#    so nothing generated in the build folder is read, and headers under src/,
#    tests/, bench/ and tools/ are checked through the sources that include them;
#  - clang-format --dry-run -Werror (style in .clang-format) over every tracked
#    C/C++ file;
#  - the web front-end's ESLint and Prettier check (npm run lint, npm run
#    format:check in web/).
# Every part runs even when an earlier one fails.
# usage: scripts/lint.sh <build-dir>   (TALLYVINE_LINT_JOBS: parallel tidy runs, default nproc;
#        TALLYVINE_LINT_PARTS: the parts to run, of "tidy format web", default all)
# The web part and clang-format need no build, so CI runs them while the
# native build runs (TALLYVINE_LINT_PARTS="format web"; the build folder
# argument is then not read).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parts=${TALLYVINE_LINT_PARTS:-tidy format web}
build=${1:-}
if [[ " $parts " == *" tidy "* ]]; then
  [ -n "$build" ] || { echo "usage: scripts/lint.sh <build-dir>" >&2; exit 2; }
  build=$(cd "$build" 2>/dev/null && pwd) || { echo "lint: no build folder $1" >&2; exit 2; }
fi
jobs=${TALLYVINE_LINT_JOBS:-$(nproc)}
status=0

part() {
  local name=$1 started rc
  shift
  started=$(date +%s)
  echo "== lint: $name"
  "$@"
  rc=$?
  echo "== lint: $name: exit $rc after $(( $(date +%s) - started )) s"
  if [ "$rc" -ne 0 ]; then status=1; fi
}

# clang-tidy 16: clang 14 cannot use libstdc++ 12's std::expected (it lacks
# conditionally trivial special members), so version 14 stops at compile errors
# in every file that copies one. clang 16 still does not announce the concepts
# level that <expected> checks for, hence the define (undefined first, so it is
# not a redefinition); -std=c++23 is spelled c++2b before clang 17.
tidy() {
  local db="$build/compile_commands.json"
  [ -f "$db" ] || { echo "lint: $db missing: configure and build $build first" >&2; return 2; }
  local cxx c rc=0
  # The build compiles a precompiled header of GCC's into every C++ source
  # (cmake/Precompiled.cmake); clang cannot read it, and the sources must
  # compile without it, so tidy reads a copy of the database without it (and
  # with the sources of unity builds apart).
  tidy_db=$(mktemp -d "${TMPDIR:-/tmp}/tallyvine-tidy.XXXXXX") || return 2
  # shellcheck disable=SC2064
  trap "rm -rf '$tidy_db'" RETURN
  without_pch "$db" >"$tidy_db/compile_commands.json" || return 2
  cxx=$(in_database "$tidy_db/compile_commands.json" '*.cc' '*.cpp') || return 2
  c=$(in_database "$tidy_db/compile_commands.json" '*.c') || return 2
  [ -n "$cxx$c" ] || { echo "lint: no project source in $db" >&2; return 2; }
  echo "lint: clang-tidy over $(grep -c . <<<"$cxx$c") sources, $jobs at a time"
  # The C++ arguments apply to C++ sources only.
  # shellcheck disable=SC2086
  [ -z "$cxx" ] || run_tidy -extra-arg=-std=c++2b -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L \
    $cxx || rc=1
  # shellcheck disable=SC2086
  [ -z "$c" ] || run_tidy $c || rc=1
  return "$rc"
}

# Prints one anchored pattern per tracked source (of the given globs) that the
# compile database has, and names on stderr the tracked ones it lacks.
in_database() {
  local db=$1
  shift
  (cd "$root" && git ls-files -z "$@") | python3 -c '
import json, re, sys
root, db = sys.argv[1], sys.argv[2]
in_db = {e["file"] for e in json.load(open(db))}
tracked = [f for f in sys.stdin.read().split("\0") if f]
missing = [f for f in tracked if f"{root}/{f}" not in in_db]
if missing:
    print(f"lint: {len(missing)} tracked source(s) not in this build, not tidied: " + " ".join(missing), file=sys.stderr)
print("\n".join("^" + re.escape(f"{root}/{f}") + "$" for f in tracked if f"{root}/{f}" in in_db))
' "$root" "$db"
}

# The compile database without the precompiled header's flags, and with each
# source of a unity build (src/shell compiles its facilities as one unit) as an
# entry of its own again, so each is tidied as the file it is.
without_pch() {
  python3 -c '
import json, os, re, shlex, sys
entries = []
for e in json.load(open(sys.argv[1])):
    if "/Unity/unity_" not in e["file"]:
        entries.append(e)
        continue
    args = e.get("arguments") or shlex.split(e["command"])
    for src in re.findall(r"^#include \"([^\"]+)\"", open(e["file"]).read(), re.M):
        one = dict(e)
        one.pop("command", None)
        one["arguments"] = [src if a == e["file"] or os.path.join(e["directory"], a) == e["file"] else a for a in args]
        one["file"] = src
        entries.append(one)
for e in entries:
    args = e.pop("arguments", None) or shlex.split(e.pop("command"))
    kept, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
        elif a == "-Winvalid-pch":
            pass
        elif a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            skip = True
        else:
            kept.append(a)
    e["arguments"] = kept
json.dump(entries, sys.stdout, indent=1)
' "$1"
}

run_tidy() {
  (cd "$root" && run-clang-tidy-16 -clang-tidy-binary "$(command -v clang-tidy-16)" -p "$tidy_db" -j "$jobs" -quiet \
    -header-filter "^$root/(src|tests|bench|tools)/" "$@" 2>&1 |
    { grep -v -E '^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter=)' || true; })
}

format() {
  local clang_format
  clang_format=$(command -v clang-format-14 || command -v clang-format) || { echo "lint: clang-format missing" >&2; return 2; }
  # One line per file that differs, with the number of places; `clang-format -i
  # <file>` shows them. One clang-format run reads every file.
  local report
  report=$(cd "$root" && git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
    xargs -0 "$clang_format" --dry-run -Werror 2>&1 | grep 'error: code should be clang-formatted' |
    cut -d: -f1 | sort | uniq -c | awk '{print $2 ": " $1 " place(s) not formatted"}')
  [ -z "$report" ] || { echo "$report"; return 1; }
}

web() {
  local rc=0
  (cd "$root/web" && npm run --silent lint) || rc=1
  (cd "$root/web" && npm run --silent format:check) || rc=1
  return "$rc"
}

[[ " $parts " != *" tidy "* ]] || part "clang-tidy" tidy
[[ " $parts " != *" format "* ]] || part "clang-format" format
[[ " $parts " != *" web "* ]] || part "web" web
exit "$status"

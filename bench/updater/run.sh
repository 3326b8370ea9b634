#!/usr/bin/env bash
# Compares the updater with the standard tools, side by side in one run:
#  1. signature verification of one 100 MB file: ours against `minisign -V`
#     (median of 3 interleaved runs each, file in the page cache; goal: ratio <= 1.0);
#  2. check + download + verify + install of a 20 MB package from a loopback
#     feed against a plain `curl -o` of the same package (median of 5 runs each;
#     goal: ratio <= 1.3).
# usage: bench/updater/run.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
tool="$build/bench/updater/updater_tool"
[ -x "$tool" ] || { echo "build $tool first (ninja -C $build updater_tool)" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null

echo "== verification of a 100 MB file"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$work/big"
minisign -S -s "$work/key.sec" -m "$work/big" -x "$work/big.minisig" -t "bench" >/dev/null
cat "$work/big" >/dev/null
# The machine is shared, so each side runs three times, interleaved, and the
# medians are compared.
m_times=(); o_times=(); i_times=()
for i in 1 2 3; do
  t0=$(now); minisign -V -q -p "$work/key.pub" -m "$work/big" -x "$work/big.minisig"; t1=$(now)
  inner=$("$tool" verify "$work/key.pub" "$work/big" "$work/big.minisig"); t2=$(now)
  m_times+=("$(ms "$t0" "$t1")"); o_times+=("$(ms "$t1" "$t2")"); i_times+=("$inner")
done
m=$(printf '%s\n' "${m_times[@]}" | median); o=$(printf '%s\n' "${o_times[@]}" | median)
in=$(printf '%s\n' "${i_times[@]}" | median)
echo "minisign -V: ${m} ms   ours as a process: ${o} ms   ours/minisign = $(ratio "$o" "$m") (goal <= 1.00)"
echo "   the verification alone, as the app runs it: ${in} ms   = $(ratio "$in" "$m") of minisign -V"
echo "   runs: minisign ${m_times[*]} ms; ours ${o_times[*]} ms; ours inside ${i_times[*]} ms"
rm -f "$work/big"

echo "== download + verify + install of a 20 MB package from a loopback feed"
mkdir -p "$work/feed"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/feed/tallyvine-1.0.1"
minisign -S -s "$work/key.sec" -m "$work/feed/tallyvine-1.0.1" -x "$work/feed/tallyvine-1.0.1.minisig" -t "bench" >/dev/null
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 - "$work/feed" "$port" <<'PY'
import json, sys, pathlib
d, port = pathlib.Path(sys.argv[1]), sys.argv[2]
(d / "latest.json").write_text(json.dumps({
    "version": "1.0.1", "notes": "bench", "pub_date": "2026-12-15T08:00:00Z",
    "platforms": {"linux-x86_64": {"url": f"http://127.0.0.1:{port}/tallyvine-1.0.1",
                                    "signature": (d / "tallyvine-1.0.1.minisig").read_text()}}}))
PY
(cd "$work/feed" && exec /usr/bin/python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1) &
server_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$port/latest.json" && break; sleep 0.05; done

curl_times=(); ours_times=(); inside_times=()
for i in 1 2 3 4 5; do
  t0=$(now); curl -sf -o "$work/curl-download" "http://127.0.0.1:$port/tallyvine-1.0.1"; t1=$(now)
  curl_times+=("$(ms "$t0" "$t1")"); rm -f "$work/curl-download"
  mkdir -p "$work/install"; printf 'old build\n' >"$work/install/tallyvine"; chmod 755 "$work/install/tallyvine"
  t0=$(now); inner=$("$tool" install "http://127.0.0.1:$port/latest.json" "$work/key.pub" "$work/install/tallyvine" 1.0.0); t1=$(now)
  ours_times+=("$(ms "$t0" "$t1")"); inside_times+=("$inner")
  cmp -s "$work/install/tallyvine" "$work/feed/tallyvine-1.0.1" || { echo "installed file differs" >&2; exit 1; }
  rm -rf "$work/install"
done
c=$(printf '%s\n' "${curl_times[@]}" | median); o=$(printf '%s\n' "${ours_times[@]}" | median)
in=$(printf '%s\n' "${inside_times[@]}" | median)
echo "curl -o: ${c} ms   check+download+verify+install as a process: ${o} ms   ours/curl = $(ratio "$o" "$c") (goal <= 1.30)"
echo "   the same inside the running app (no start-up): ${in} ms   = $(ratio "$in" "$c") of curl"
echo "   runs: curl ${curl_times[*]} ms; ours ${ours_times[*]} ms; ours inside ${inside_times[*]} ms"

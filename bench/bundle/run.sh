#!/usr/bin/env bash
# Runs the asset-serving benchmark and prints throughput as ratios to raw Brotli
# decoding and to memcpy, plus the largest asset's latency.
# usage: bench/bundle/run.sh [build-dir]
set -euo pipefail
build=${1:-build}
bin="$build/bench/bundle/bundle_serve_bench"
[ -x "$bin" ] || { echo "build $bin first (ninja -C $build bundle_serve_bench)" >&2; exit 1; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_format=json --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
bps = lambda n: runs[n]["bytes_per_second"]
serve, raw, mem = bps("BM_ServeAll"), bps("BM_RawDecodeAll"), bps("BM_MemcpyAll")
big = runs["BM_ServeLargest"]
print(f"serve all assets:   {serve/1e6:8.1f} MB/s")
print(f"raw Brotli decode:  {raw/1e6:8.1f} MB/s   serve/raw    = {serve/raw:.2f} (goal >= 0.90)")
print(f"memcpy plain bytes: {mem/1e6:8.1f} MB/s   serve/memcpy = {serve/mem:.4f}")
print(f"largest asset {big.get('label','')}: {big['real_time']:.0f} {big['time_unit']} (goal <= 15 ms)")
print(f"one HTML page with CSP: {runs['BM_ServeHtmlPage']['real_time']:.1f} {runs['BM_ServeHtmlPage']['time_unit']}")
PY

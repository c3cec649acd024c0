#!/usr/bin/env bash
# Decoder against memcpy of the same 64 MiB; prints both times and the ratio.
# bench/net_decoder.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/bench_net_decoder" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
decode, copy = runs["BM_DecodeFrames"], runs["BM_MemcpyChunks"]
print(f"decode {decode:.2f} ms, memcpy {copy:.2f} ms (medians of 5): ratio {decode / copy:.2f} (target <= 2)")
PY

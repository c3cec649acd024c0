#!/usr/bin/env bash
# Round trips and one-way throughput of the client's sockets against
# `corvid gameserver`, beside a minimal asio client and server; prints ratios.
# bench/net_roundtrip.sh BUILD_DIR [repetitions]
set -euo pipefail
build=${1:-build}
reps=${2:-5}
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# start VAR COMMAND...: runs a server in the background (its pid kept for the
# cleanup), waits for its "listening on HOST:PORT" line and sets VAR to the port.
start() {
  local var=$1
  shift
  "$@" >"$tmp/$var.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do
    if grep -q 'listening on' "$tmp/$var.out"; then
      printf -v "$var" '%s' "$(sed -n 's/.*listening on [^:]*:\([0-9]*\).*/\1/p' "$tmp/$var.out")"
      export "$var"
      return
    fi
    sleep 0.05
  done
  echo "net_roundtrip.sh: $var did not start" >&2
  exit 1
}

start GAMESERVER_ECHO_PORT "$build/bin/corvid" gameserver --port 0
start GAMESERVER_SINK_PORT "$build/bin/corvid" gameserver --port 0 --no-echo --close-after 1000000
start ASIO_ECHO_PORT "$build/bin/bench_net_roundtrip" --asio-server echo
start ASIO_SINK_PORT "$build/bin/bench_net_roundtrip" --asio-server sink

"$build/bin/bench_net_roundtrip" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/result.json" --benchmark_out_format=json >/dev/null
python3 - "$tmp/result.json" <<'PY'
import json, sys
rate = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rate[b["run_name"].split("/")[0] + "/" + b["run_name"].split("/")[1]] = b["items_per_second"]
rt_c, rt_a = rate["BM_RoundTrip/corvid"], rate["BM_RoundTrip/asio"]
ow_c, ow_a = rate["BM_OneWay/corvid"], rate["BM_OneWay/asio"]
print(f"round trips: corvid {rt_c:,.0f}/s, asio {rt_a:,.0f}/s: ratio {rt_c / rt_a:.2f} (target >= 0.8)")
print(f"one way, 1M messages: corvid {1e6 / ow_c:.3f} s, asio {1e6 / ow_a:.3f} s: ratio {ow_c / ow_a:.2f} (target >= 0.8)")
PY

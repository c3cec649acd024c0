#!/usr/bin/env bash
# Reading about 20 MB of Lua-table text without a type against LuaJIT's
# loadstring("return " .. text)() on the same text, in the same run; and the
# writer's throughput on the value read. bench/luatext.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin="$build/bin/bench_luatext"
file=$(mktemp "${TMPDIR:-/tmp}/corvid_luatext.XXXXXX")
out=$(mktemp)
trap 'rm -f "$file" "$out"' EXIT
"$bin" --emit="$file"
peer=$(luajit - "$file" <<'LUA'
local f = assert(io.open(arg[1], "rb"))
local text = f:read("*a")
f:close()
local best = math.huge
for _ = 1, 5 do
  collectgarbage()
  collectgarbage()
  local t0 = os.clock()
  local value = assert(loadstring("return " .. text))()
  local dt = os.clock() - t0
  if dt < best then best = dt end
  value = nil
end
print(best * 1000)
LUA
)
CORVID_LUATEXT_FILE="$file" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" "$peer" "$(stat -c %s "$file")" <<'PY'
import json, sys
rows = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
read = rows["BM_ReadUntyped"]["real_time"]
write_mb = rows["BM_Write"]["bytes_per_second"] / 1e6
peer = float(sys.argv[2])
size = int(sys.argv[3]) / 1e6
print(f"read {size:.1f} MB untyped: {read:.1f} ms (median of 5); luajit loadstring: {peer:.1f} ms (best of 5); "
      f"ratio {read / peer:.2f} (target <= 1.0)")
print(f"write: {write_mb:.0f} MB/s (target >= 200)")
PY

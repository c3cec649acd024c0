#!/usr/bin/env bash
# Workbook reading against openpyxl, and record-sheet conversion against
# reading alone, on workbooks made for this run in a temporary folder:
#   wide.xlsx     100,000 rows by 10 columns (numbers and shared strings), read
#                 with every sheet opened and every cell visited, by us and by
#                 openpyxl in read-only mode (target: ratio <= 0.1);
#   records.xlsx  a 50,000-record map sheet, converted by Excel::ParseExcel and
#                 read by the workbook reader alone (target: ratio <= 2).
# bench/workbook.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin="$build/bin/bench_workbook"
dir=$(mktemp -d "${TMPDIR:-/tmp}/corvid_workbook.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$bin" --make-workbooks "$dir"
py=/usr/bin/python3  # Debian's python3-openpyxl
cat >"$dir/openpyxl_read.py" <<'PY'
import sys, time
import warnings
warnings.simplefilter("ignore")
import openpyxl
start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        cells += len(row)
wb.close()
print(f"{(time.perf_counter() - start) * 1000:.1f} {cells}")
PY
# Alternate the two so that both see the same machine load; keep the best.
best_peer=""
for round in 1 2; do
  CORVID_WORKBOOK_DIR="$dir" "$bin" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$dir/ours_$round.json" --benchmark_out_format=json >/dev/null 2>&1
  read -r ms cells < <("$py" "$dir/openpyxl_read.py" "$dir/wide.xlsx")
  [ "$cells" = 1000000 ] || { echo "openpyxl saw $cells cells" >&2; exit 1; }
  best_peer=$(awk -v a="$best_peer" -v b="$ms" 'BEGIN {print (a == "" || b < a) ? b : a}')
done
python3 - "$best_peer" "$dir"/ours_*.json <<'PY'
import json, sys
peer = float(sys.argv[1])
best = {}
for path in sys.argv[2:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"]
            best[name] = min(best.get(name, float("inf")), b["real_time"])
wide, read, parse = best["BM_ReadWideWorkbook"], best["BM_ReadRecordSheet"], best["BM_ParseExcelRecords"]
print(f"100,000 x 10 read: corvid {wide:.0f} ms, openpyxl read-only {peer:.0f} ms: ratio {wide / peer:.3f} (target <= 0.1)")
print(f"50,000 records: ParseExcel {parse:.0f} ms, reader alone {read:.0f} ms: ratio {parse / read:.2f} (target <= 2)")
PY

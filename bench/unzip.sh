#!/usr/bin/env bash
# Extraction of a 200 MiB archive of 2,000 files through DecompressInCo
# against `unzip -o -q` of the same archive into an emptied folder; alternating
# rounds, best of each. Temporary files are removed at the end.
# bench/unzip.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin/bench_unzip"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_unzip.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Text-like content that deflates to about three quarters, as bytecode and
# manifests do; 2,000 files of 100 KiB in 20 folders.
python3 - "$work/src" <<'PY'
import base64, os, sys
root = sys.argv[1]
for i in range(2000):
    d = os.path.join(root, "Lua64", "m%02d" % (i % 20))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%04d.lua.bytes" % i), "wb") as f:
        f.write(base64.b64encode(os.urandom(78644))[:104858])
PY
(cd "$work/src" && zip -q -r "$work/patch.zip" Lua64)
rm -rf "$work/src"
seconds() { awk -v s="$1" -v e="$2" 'BEGIN {printf "%.4f", e - s}'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }
best_ours="" best_peer=""
for _ in 1 2 3; do
  rm -rf "$work/peer"
  s=$(date +%s.%N); unzip -o -q "$work/patch.zip" -d "$work/peer"; e=$(date +%s.%N)
  best_peer=$(best "$best_peer" "$(seconds "$s" "$e")")
  t=$(CORVID_UNZIP_ARCHIVE="$work/patch.zip" CORVID_UNZIP_DIR="$work/ours" \
      "$bin" --benchmark_filter=BM_DecompressInCo --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_DecompressInCo/ {printf "%.4f", $3 / 1000; exit}')
  best_ours=$(best "$best_ours" "$t")
done
diff -r -q "$work/peer" "$work/ours" >/dev/null || { echo "extracted trees differ" >&2; exit 1; }
awk -v o="$best_ours" -v p="$best_peer" -v n="$(stat -c %s "$work/patch.zip")" 'BEGIN {
  printf "extract 200 MiB in 2000 files (archive %.0f MiB): DecompressInCo %.3f s, unzip -o -q %.3f s, ratio %.3f (target <= 1.0)\n",
         n / 1048576, o, p, o / p }'

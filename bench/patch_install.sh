#!/usr/bin/env bash
# A chain of two patch archives of about 50 MiB each, served by nginx on
# loopback: DoDownloadPatch + DoUnzipPatch (download, checksum test,
# extraction into the persistent folder) against `curl -o`, `md5sum` and
# `unzip -o -q` of the same files, one after the other; alternating rounds,
# best of each. Then the hotfix run of 200 stored scripts. Temporary files are
# removed at the end.
# bench/patch_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin/bench_patch_install"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_patch.XXXXXX")
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/www/cdn/android"
# Bytecode-like text that deflates to about three quarters, 520 files of
# 128 KiB a patch in 26 folders; the second patch replaces half of the first's
# files and adds as many.
python3 - "$work/www/cdn/android" <<'PY'
import base64, hashlib, os, sys, zipfile
out = sys.argv[1]
def patch(name, first):
    path = os.path.join(out, name + ".zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(first, first + 520):
            z.writestr("Lua64/m%02d/f%04d.lua.bytes" % (i % 26, i), base64.b64encode(os.urandom(98304))[:131072])
    with open(path, "rb") as f:
        digest = hashlib.md5(f.read()).hexdigest().upper()
    with open(os.path.join(out, name + ".txt"), "w") as f:
        f.write(digest)
patch("patch_fw_1.0.0_1.0.1", 0)
patch("patch_fw_1.0.1_1.0.2", 260)
PY
start_nginx "$work/www"
base="http://127.0.0.1:$port/cdn"
names="patch_fw_1.0.0_1.0.1 patch_fw_1.0.1_1.0.2"

peer() { peer_chain "$base/android" $names; }
best_ours="" best_peer=""
for _ in 1 2 3; do
  s=$(date +%s.%N); peer; e=$(date +%s.%N)
  best_peer=$(best "$best_peer" "$(seconds "$s" "$e")")
  t=$(CORVID_PATCH_BASE="$base" CORVID_PATCH_PERSISTENT="$work/ours" \
      "$bin" --benchmark_filter=BM_PatchChain --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_PatchChain/ {printf "%.4f", $3 / 1000; exit}')
  [ -n "$t" ] || { echo "BM_PatchChain failed" >&2; exit 1; }
  best_ours=$(best "$best_ours" "$t")
done
rm -f "$work"/ours/patch_fw_*.zip
diff -r -q -x update_staging "$work/peer/out" "$work/ours" >/dev/null || { echo "extracted trees differ" >&2; exit 1; }
awk -v o="$best_ours" -v p="$best_peer" -v a="$(stat -c %s "$work/www/cdn/android/patch_fw_1.0.0_1.0.1.zip")" \
    -v b="$(stat -c %s "$work/www/cdn/android/patch_fw_1.0.1_1.0.2.zip")" 'BEGIN {
  printf "patch chain of 2 (%.0f + %.0f MiB): DoDownloadPatch + DoUnzipPatch %.3f s, curl + md5sum + unzip %.3f s, ratio %.3f (target <= 0.9)\n",
         a / 1048576, b / 1048576, o, p, o / p }'
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
"$bin" --benchmark_filter=BM_HotfixStored200 --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_HotfixStored200/ {printf "hotfix of 200 stored scripts: %.2f ms a run (target <= 20 ms)\n", $3; exit}'

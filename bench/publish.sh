#!/usr/bin/env bash
# `corvid publish` of three releases of 200 MiB in 2,000 files each, a tenth of
# the files changing from one release to the next, against `zip -q -r` of the
# same changed files (one archive per pair, one after the other); alternating
# rounds, best of each. The published archives must hold what zip's hold.
# bench/publish.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin/bench_publish"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_publish.XXXXXX")
. "$(dirname "$0")/lib.sh"
# Text-like content that deflates to about three quarters, as bytecode and
# manifests do; 2,000 files of 100 KiB in 20 folders. Every release is a copy
# of its own (no shared inodes), with 200 other files rewritten.
python3 - "$work/rel" <<'PY'
import base64, os, shutil, sys
root = sys.argv[1]
def write(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(base64.b64encode(os.urandom(78644))[:104858])
versions = ["1.0.1", "1.0.2", "1.0.3"]
for i in range(2000):
    write(os.path.join(root, versions[0], "Lua64", "m%02d" % (i % 20), "f%04d.lua.bytes" % i))
with open(os.path.join(root, versions[0], "assets_manifest.json"), "w") as f:
    f.write('{"bundles": [], "assets": {}}\n')
for n, v in enumerate(versions[1:], 1):
    shutil.copytree(os.path.join(root, versions[n - 1]), os.path.join(root, v))
    changed = [i for i in range(2000) if i % 10 == n]
    with open(os.path.join(root, v + ".changed"), "w") as f:
        for i in changed:
            p = os.path.join("Lua64", "m%02d" % (i % 20), "f%04d.lua.bytes" % i)
            write(os.path.join(root, v, p))
            f.write(p + "\n")
PY
mkdir -p "$work/changed"
mv "$work/rel"/*.changed "$work/changed/"
best_ours="" best_peer=""
for _ in 1 2 3; do
  rm -rf "$work/peer"; mkdir -p "$work/peer"
  s=$(date +%s.%N)
  (cd "$work/rel/1.0.2" && zip -q -r "$work/peer/patch_fw_1.0.1_1.0.2.zip" -@ < "$work/changed/1.0.2.changed")
  (cd "$work/rel/1.0.3" && zip -q -r "$work/peer/patch_fw_1.0.2_1.0.3.zip" -@ < "$work/changed/1.0.3.changed")
  e=$(date +%s.%N)
  best_peer=$(best "$best_peer" "$(seconds "$s" "$e")")
  t=$(CORVID_PUBLISH_RELEASES="$work/rel" CORVID_PUBLISH_OUT="$work/ours" \
      "$bin" --benchmark_filter=BM_Publish --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_Publish/ {printf "%.4f", $3 / 1000; exit}')
  [ -n "$t" ] || { echo "bench_publish failed" >&2; exit 1; }
  best_ours=$(best "$best_ours" "$t")
done
for p in patch_fw_1.0.1_1.0.2 patch_fw_1.0.2_1.0.3; do
  diff <(zipinfo -1 "$work/peer/$p.zip" | sort) <(zipinfo -1 "$work/ours/patch/android/$p.zip") >/dev/null ||
    { echo "$p: the archives list other files" >&2; exit 1; }
done
awk -v o="$best_ours" -v p="$best_peer" \
    -v a="$(stat -c %s "$work/ours/patch/android/patch_fw_1.0.1_1.0.2.zip")" \
    -v b="$(stat -c %s "$work/peer/patch_fw_1.0.1_1.0.2.zip")" 'BEGIN {
  printf "publish 3 releases of 200 MiB in 2000 files (200 changed a release): corvid publish %.3f s, zip -q -r of the changed files %.3f s, ratio %.3f (target <= 1.0); first patch %.1f MiB, zip %.1f MiB\n",
         o, p, o / p, a / 1048576, b / 1048576 }'

#!/usr/bin/env bash
# A client update through two patches of about 50 MiB each (`corvid publish`
# of three releases, served by nginx on loopback), from the start of DoUpdate
# to EnterMain, against `curl -o`, `md5sum` and `unzip -o -q` of the same
# archives one after the other; alternating rounds, best of each. The two
# persistent folders must end up alike. The tree is signed: a client that
# carries the key (release metadata, every file's size and digest checked)
# runs beside the same client without one, for the cost of the checks.
# bench/update_flow.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin/bench_update_flow"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_update.XXXXXX")
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/www"
# Bytecode-like text that deflates to about three quarters: each release
# rewrites 535 files of 128 KiB (the second half of 1.0.2's and as many new
# in 1.0.3), so each patch is about 50 MiB.
python3 - "$work/rel" <<'PY'
import base64, os, shutil, sys
root = sys.argv[1]
def write(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(base64.b64encode(os.urandom(98304))[:131072])
def release(v, base, files):
    if base: shutil.copytree(os.path.join(root, base), os.path.join(root, v))
    os.makedirs(os.path.join(root, v), exist_ok=True)
    with open(os.path.join(root, v, "assets_manifest.json"), "w") as f:
        f.write('{"bundles": [], "assets": {}, "version": "%s"}\n' % v)
    for i in files: write(os.path.join(root, v, "Lua64", "m%02d" % (i % 20), "f%04d.lua.bytes" % i))
release("1.0.1", None, range(0, 10))
release("1.0.2", "1.0.1", range(10, 545))
release("1.0.3", "1.0.2", range(278, 813))
PY
start_nginx "$work/www"
base="http://127.0.0.1:$port"
echo '{"wifi_auto_download_size": 2147483647}' > "$work/startup.json"
"$build/bin/corvid" keygen --out "$work/release" >/dev/null
"$build/bin/corvid" publish --releases "$work/rel" --url "$base" --out "$work/www" --startup "$work/startup.json" \
  --sign "$work/release.key" >/dev/null
mkdir -p "$work/streaming"
printf '1.0.1' > "$work/streaming/version.txt"
printf '{"domain_name": "%s", "client_label": "bench", "default_channel_no": "1"}' "$base" > "$work/streaming/client.json"
mkdir -p "$work/streaming-signed"
printf '1.0.1' > "$work/streaming-signed/version.txt"
printf '{"domain_name": "%s", "client_label": "bench", "default_channel_no": "1", "update_public_key": "%s"}' \
  "$base" "$(head -1 "$work/release.pub")" > "$work/streaming-signed/client.json"
names="patch_fw_1.0.1_1.0.2 patch_fw_1.0.2_1.0.3"
peer() { peer_chain "$base/patch/android" $names; }
# One client update into `persistent`, in seconds.
ours() {
  local t
  t=$(CORVID_UPDATE_STREAMING="$1" CORVID_UPDATE_PERSISTENT="$2" \
      "$bin" --benchmark_filter=BM_UpdateFlow --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_UpdateFlow/ {printf "%.4f", $3 / 1000; exit}')
  [ -n "$t" ] || { echo "BM_UpdateFlow failed ($1)" >&2; exit 1; }
  rm -f "$2.update_trust.json"
  echo "$t"
}
best_ours="" best_peer="" best_signed=""
for _ in 1 2 3 4 5; do
  s=$(date +%s.%N); peer; e=$(date +%s.%N)
  best_peer=$(best "$best_peer" "$(seconds "$s" "$e")")
  best_ours=$(best "$best_ours" "$(ours "$work/streaming" "$work/ours")")
  best_signed=$(best "$best_signed" "$(ours "$work/streaming-signed" "$work/signed")")
done
cp "$work/www/version.txt" "$work/peer/out/version.txt"
diff -r -q -x update_staging "$work/peer/out" "$work/ours" >/dev/null || { echo "the persistent folders differ" >&2; exit 1; }
diff -r -q -x update_staging "$work/ours" "$work/signed" >/dev/null || { echo "the signed client's folder differs" >&2; exit 1; }
awk -v o="$best_ours" -v p="$best_peer" -v a="$(stat -c %s "$work/www/patch/android/patch_fw_1.0.1_1.0.2.zip")" \
    -v b="$(stat -c %s "$work/www/patch/android/patch_fw_1.0.2_1.0.3.zip")" 'BEGIN {
  printf "update through 2 patches (%.1f + %.1f MiB), DoUpdate to EnterMain %.3f s, curl + md5sum + unzip %.3f s, ratio %.3f (target <= 0.9)\n",
         a / 1048576, b / 1048576, o, p, o / p }'
awk -v s="$best_signed" -v o="$best_ours" 'BEGIN {
  printf "the same update with the key (release metadata, sizes and digests checked) %.3f s, without %.3f s, ratio signed/unsigned %.3f (goal <= 1.03)\n",
         s, o, s / o }'

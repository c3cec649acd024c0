#!/usr/bin/env bash
# What deltas save, in bytes and in time, side by side with the peer tools.
# Bytes, per release pair (asset bundles of 200 MiB where 5 % of the assets
# inside 20 bundles change; the demo's releases): `corvid publish --delta`'s
# delta archive against `zstd --patch-from --long -19`, `xdelta3 -9 -e -s` and
# `bsdiff` summed over the changed files, and the full patch.
# Time, on a two-patch chain of the bundles: DoUpdate to EnterMain through
# `corvid serve --rate` at 20 Mbit/s with deltas and with full patches, against
# the archives' bytes at that rate; and unthrottled on loopback, the whole
# update against the longer of `curl -o` and `unzip` of the same archives.
# bench/delta_update.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
corvid="$build/bin/corvid"
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_delta.XXXXXX")
. "$(dirname "$0")/lib.sh"
servers=()
stop_servers() { for p in "${servers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; servers=(); }
trap 'stop_servers; cleanup' EXIT
rate=2500000  # 20 Mbit/s

"$build/bin/bench_delta_update" --benchmark_format=console 2>/dev/null | grep -E '^BM_' || true

# --- The releases -------------------------------------------------------------
# 40 bundles of 5 MiB: each a zip of 36 textures (random bytes, stored) and 4
# text assets (deflated). 1.0.2 replaces 2 of the 40 assets (5 %) in bundles
# 0-19, 1.0.3 two others in bundles 10-29. Seeded: the same bytes every run.
python3 - "$work/rel" <<'PY'
import os, random, sys, zipfile
root = sys.argv[1]
def asset(seed, n, text):
    r = random.Random(seed)
    if not text: return r.randbytes(n)
    words = ["position", "rotation", "scale", "material", "shader", "texture", "_MainTex", "true", "false"]
    out = []
    while sum(map(len, out)) < n: out.append('"%s": %d.%03d,\n' % (r.choice(words), r.randrange(1000), r.randrange(1000)))
    return "".join(out).encode()[:n]
def bundle(path, b, changed):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for a in range(40):
            text = a >= 36
            seed = (b * 100 + a) * 10 + changed.get(a, 0)
            info = zipfile.ZipInfo("assets/a%02d.%s" % (a, "json" if text else "tex"), (2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if text else zipfile.ZIP_STORED
            z.writestr(info, asset(seed, 65536 if text else 138000, text))
def release(v, step):
    d = os.path.join(root, v)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "assets_manifest.json"), "w") as f:
        f.write('{"bundles": [], "assets": {}, "version": "%s"}\n' % v)
    for b in range(40):
        changed = {}
        if step >= 1 and b < 20: changed.update({b % 36: 1, 36 + b % 4: 1})
        if step >= 2 and 10 <= b < 30: changed.update({(b + 7) % 36: 2, 36 + (b + 1) % 4: 2})
        bundle(os.path.join(d, "AssetBundles", "b%02d.ab" % b), b, changed)
release("1.0.1", 0)
release("1.0.2", 1)
release("1.0.3", 2)
PY

# The demo's releases, built as scripts/demo.sh builds them.
"$corvid" map generate --width 256 --height 256 --seed 7 --name demo --out "$work/map" --png "$work/map.png" --plain >/dev/null
for v in 1.0.0 1.0.1 1.0.2; do
  c=$work/demo-content/$v/Assets/Media
  mkdir -p "$c/Base/Lua64" "$c/UI/Map"
  cp -r "$src/examples/demo/Content/Assets/Media/." "$c/"
  cp "$src/examples/demo/Engine/Lua/Bootstrap.lua" "$c/Base/Lua64/"
  cp -r "$src/examples/demo/Engine/Lua/Base/." "$c/Base/Lua64/"
  cp "$work/map.png" "$c/UI/Map/map.png"
  printf 'return {\n  version = "%s",\n  gameserver = {host = "127.0.0.1", port = 7000},\n}\n' "$v" >"$c/Base/Lua64/Demo/Release.lua"
  [ "$v" = 1.0.2 ] && { echo "欢迎回来 (1.0.2)" >"$c/UI/Welcome.txt"; echo "news of 1.0.2" >"$c/UI/News.txt"; }
  "$corvid" bundle --lua-bytecode --content "$work/demo-content/$v" --map "$src/examples/demo/bundles.json" \
    --modules "$src/examples/demo/StreamingAssets/modules_conf.json" --out "$work/demo-rel/$v" >/dev/null
done

echo '{"wifi_auto_download_size": 2147483647}' >"$work/startup.json"
publish() {  # RELEASES OUT URL: corvid publish --delta, its per-step lines kept
  local s e
  s=$(date +%s.%N)
  "$corvid" publish --releases "$1" --url "$3" --out "$2" --startup "$work/startup.json" --delta >"$2.log"
  e=$(date +%s.%N)
  grep -E '^ *delta ' "$2.log" | sed 's/^ */  corvid publish: /'
  echo "  (publish --delta took $(seconds "$s" "$e") s)"
}

# --- Bytes --------------------------------------------------------------------
# The peers on every file that differs between OLD and NEW, in parallel; prints
# the four sums and the ratios against the goals.
bytes() {  # NAME OLD NEW PATCHDIR STEP
  local name=$1 old=$2 new=$3 step="$4/$5" out="$work/peers/$1"
  mkdir -p "$out"
  (cd "$new" && find . -type f | sort) | while read -r f; do
    if [ -f "$old/$f" ] && ! cmp -s "$old/$f" "$new/$f"; then printf '%s\n' "${f#./}"; fi
  done >"$out/changed.txt"
  # zstd's window must reach back over the base to the result's start.
  xargs -a "$out/changed.txt" -P "$(nproc)" -I{} sh -c '
    o="$1/$3"; n="$2/$3"; t="$4/$(echo "$3" | tr / _)"
    w=10; span=$(( $(stat -c %s "$o") + $(stat -c %s "$n") )); while [ $((1 << w)) -lt "$span" ]; do w=$((w + 1)); done
    zstd -q -f -19 --long=$w --patch-from="$o" "$n" -o "$t.zst" 2>/dev/null
    xdelta3 -9 -e -f -s "$o" "$n" "$t.xd3"
    bsdiff "$o" "$n" "$t.bsdiff"' _ "$old" "$new" {} "$out"
  sum() { find "$out" -name "*.$1" -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }
  # The deltas inside the archive, without its list and zip headers.
  payload=$(python3 -c 'import sys, zipfile
print(sum(i.compress_size for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.filename != ".corvid/delta.json"))' "$step.delta.zip")
  awk -v name="$name" -v n="$(wc -l <"$out/changed.txt")" -v ours="$(stat -c %s "$step.delta.zip")" -v pay="$payload" \
      -v full="$(stat -c %s "$step.zip")" -v z="$(sum zst)" -v x="$(sum xd3)" -v b="$(sum bsdiff)" 'BEGIN {
    best = z; if (x < best) best = x; if (b < best) best = b
    printf "%s (%d changed files): delta archive %d bytes (its entries %d), zstd --patch-from %d, xdelta3 %d, bsdiff %d, full patch %d\n",
           name, n, ours, pay, z, x, b, full
    printf "  delta archive / best peer %.3f (goal <= 1.1; its entries alone %.3f), delta archive / full patch %.3f (goal <= 0.25)\n",
           ours / best, pay / best, ours / full }'
}

echo "== bytes"
mkdir -p "$work/www" "$work/demo-www"
publish "$work/demo-rel" "$work/demo-www" "http://127.0.0.1:1"
bytes "demo 1.0.0 -> 1.0.1" "$work/demo-rel/1.0.0" "$work/demo-rel/1.0.1" "$work/demo-www/patch/android" patch_fw_1.0.0_1.0.1
bytes "demo 1.0.1 -> 1.0.2" "$work/demo-rel/1.0.1" "$work/demo-rel/1.0.2" "$work/demo-www/patch/android" patch_fw_1.0.1_1.0.2

# The bundle tree is served by `corvid serve` (below), whose address goes into it.
serve_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
publish "$work/rel" "$work/www" "http://127.0.0.1:$serve_port"
bytes "bundles 1.0.1 -> 1.0.2" "$work/rel/1.0.1" "$work/rel/1.0.2" "$work/www/patch/android" patch_fw_1.0.1_1.0.2
bytes "bundles 1.0.2 -> 1.0.3" "$work/rel/1.0.2" "$work/rel/1.0.3" "$work/www/patch/android" patch_fw_1.0.2_1.0.3

# --- Time ---------------------------------------------------------------------
# serve PORT [--rate N]: `corvid serve` of the bundle tree, its request log in $work/serve-PORT.log.
serve() {
  local p=$1
  shift
  "$corvid" serve "$work/www" --port "$p" "$@" >"$work/serve-$p.log" 2>&1 &
  servers+=($!)
  for _ in $(seq 200); do grep -q '^serving ' "$work/serve-$p.log" && return 0; sleep 0.05; done
  echo "corvid serve did not start: $(cat "$work/serve-$p.log")" >&2
  return 1
}
serve "$serve_port" --rate "$rate"
# The installed package: release 1.0.1 (the deltas' first bases).
mkdir -p "$work/streaming"
cp -al "$work/rel/1.0.1/." "$work/streaming/"
printf '1.0.1' >"$work/streaming/version.txt"
names="patch_fw_1.0.1_1.0.2 patch_fw_1.0.2_1.0.3"
# update PORT DELTAS(true|false): one update, seconds from DoUpdate to EnterMain;
# the archives it fetched (from the server's log) in $work/fetched.
update() {
  local log="$work/serve-$1.log" before t
  printf '{"domain_name": "http://127.0.0.1:%s", "client_label": "bench", "default_channel_no": "1", "update_deltas": %s}' \
    "$1" "$2" >"$work/streaming/client.json"
  before=$(wc -l <"$log")
  t=$(CORVID_UPDATE_STREAMING="$work/streaming" CORVID_UPDATE_PERSISTENT="$work/ours" \
      "$build/bin/bench_update_flow" --benchmark_filter=BM_UpdateFlow --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_UpdateFlow/ {printf "%.4f", $3 / 1000; exit}')
  [ -n "$t" ] || { echo "the update failed" >&2; exit 1; }
  tail -n +"$((before + 1))" "$log" | grep -oE 'GET /patch/android/patch_fw_[^ ]+\.zip 200 [0-9]+' >"$work/fetched"
  diff -r -q -x update_staging -x 'preferences*' -x version.txt "$work/rel/1.0.3" "$work/ours" | grep -v "^Only in $work/rel" >&2 &&
    { echo "the persistent folder is not release 1.0.3" >&2; exit 1; }
  echo "$t"
}
fetched_bytes() { awk '{s += $4} END {print s + 0}' "$work/fetched"; }
fetched_names() { awk '{sub(".*/", "", $2); printf "%s%s", sep, $2; sep = " "}' "$work/fetched"; }

echo "== time to playable at 20 Mbit/s (corvid serve --rate $rate), two patches"
t_delta=$(update "$serve_port" true)
b_delta=$(fetched_bytes)
n_delta=$(fetched_names)
t_full=$(update "$serve_port" false)
b_full=$(fetched_bytes)
n_full=$(fetched_names)
awk -v td="$t_delta" -v bd="$b_delta" -v tf="$t_full" -v bf="$b_full" -v r="$rate" -v nd="$n_delta" -v nf="$n_full" 'BEGIN {
  printf "deltas (%s): %d bytes, DoUpdate to EnterMain %.3f s, their transfer at the rate %.3f s, ratio %.3f (goal <= 1.15)\n",
         nd, bd, td, bd / r, td / (bd / r)
  printf "full patches (%s): %d bytes, DoUpdate to EnterMain %.3f s, their transfer at the rate %.3f s, ratio %.3f\n",
         nf, bf, tf, bf / r, tf / (bf / r)
  printf "deltas against full patches: %.3f of the time, %.3f of the bytes\n", td / tf, bd / bf }'

echo "== unthrottled loopback (corvid serve), two patches, best of 3"
# The tree names the paced server's address: the same port again, unpaced.
stop_servers
serve "$serve_port"
fast_port=$serve_port
base="http://127.0.0.1:$fast_port/patch/android"
for mode in false true; do
  ext=.zip
  [ "$mode" = true ] && ext=.delta.zip
  best_ours="" best_curl="" best_unzip=""
  for _ in 1 2 3; do
    rm -rf "$work/peer" && mkdir -p "$work/peer/out"
    s=$(date +%s.%N)
    for n in $names; do curl -s -o "$work/peer/$n$ext" "$base/$n$ext"; done
    e=$(date +%s.%N)
    best_curl=$(best "$best_curl" "$(seconds "$s" "$e")")
    s=$(date +%s.%N)
    for n in $names; do unzip -o -q "$work/peer/$n$ext" -d "$work/peer/out"; done
    e=$(date +%s.%N)
    best_unzip=$(best "$best_unzip" "$(seconds "$s" "$e")")
    best_ours=$(best "$best_ours" "$(update "$fast_port" "$mode")")
  done
  awk -v o="$best_ours" -v c="$best_curl" -v u="$best_unzip" -v m="$mode" 'BEGIN {
    l = c > u ? c : u
    printf "%s: whole update %.3f s, curl -o %.3f s, unzip %.3f s, update / the longer %.3f%s\n",
           m == "true" ? "deltas" : "full patches", o, c, u, o / l, m == "true" ? " (a delta is decoded, not copied out)" : " (goal <= 1.15)" }'
done

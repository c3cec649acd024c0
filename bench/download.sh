#!/usr/bin/env bash
# A 512 MiB download from nginx on loopback through HttpDownLoad against
# `curl -o` of the same file, and GetFileMD5 of a 1 GiB file against md5sum;
# alternating rounds, best of each. Temporary files are removed at the end.
# bench/download.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin/bench_download"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_download.XXXXXX")
. "$(dirname "$0")/lib.sh"
mkdir -p "$work/www"
head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
start_nginx "$work/www"
url="http://127.0.0.1:$port/big.bin"

ours_time() {  # real_time in ms of one benchmark, as seconds
  "$bin" --benchmark_filter="$1" --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="$1" 'index($1, n) {printf "%.4f", $3 / 1000; exit}'
}

best_ours="" best_curl=""
for _ in 1 2 3; do
  rm -f "$work/curl.bin"
  s=$(date +%s.%N); curl -s -o "$work/curl.bin" "$url"; e=$(date +%s.%N)
  best_curl=$(best "$best_curl" "$(seconds "$s" "$e")")
  t=$(CORVID_DOWNLOAD_URL="$url" CORVID_DOWNLOAD_PATH="$work/ours.bin" ours_time BM_HttpDownLoad)
  best_ours=$(best "$best_ours" "$t")
done
cmp -s "$work/curl.bin" "$work/ours.bin" || { echo "downloaded files differ" >&2; exit 1; }
awk -v o="$best_ours" -v c="$best_curl" 'BEGIN {
  printf "download 512 MiB: HttpDownLoad %.3f s, curl -o %.3f s, ratio %.3f (target <= 1.1)\n", o, c, o / c }'
rm -f "$work/curl.bin" "$work/ours.bin" "$work/www/big.bin"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/md5.bin"
md5sum "$work/md5.bin" >/dev/null  # the page cache holds it for both
best_ours="" best_peer=""
for _ in 1 2 3; do
  s=$(date +%s.%N); md5sum "$work/md5.bin" >/dev/null; e=$(date +%s.%N)
  best_peer=$(best "$best_peer" "$(seconds "$s" "$e")")
  t=$(CORVID_MD5_FILE="$work/md5.bin" ours_time BM_GetFileMD5)
  best_ours=$(best "$best_ours" "$t")
done
awk -v o="$best_ours" -v p="$best_peer" 'BEGIN {
  printf "MD5 of 1 GiB: GetFileMD5 %.3f s, md5sum %.3f s, ratio %.3f (target <= 1.05)\n", o, p, o / p }'

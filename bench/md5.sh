#!/usr/bin/env bash
# MD5 of a 1 GiB file: Md5::EncodeFile against md5sum on the same file in the
# same run, alternating so that both see the same page-cache state.
# bench/md5.sh BUILD_DIR   (prints both throughputs and the ratio)
set -euo pipefail
build=${1:-build}
bin="$build/bin/bench_md5"
file=$(mktemp "${TMPDIR:-/tmp}/corvid_md5.XXXXXX")
trap 'rm -f "$file"' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$file"
size=$(stat -c %s "$file")
md5sum "$file" >/dev/null  # warm the page cache
best_ours=0
best_peer=0
for round in 1 2 3; do
  ours=$(CORVID_MD5_FILE="$file" "$bin" --benchmark_filter=BM_Md5File --benchmark_repetitions=1 \
           --benchmark_format=csv 2>/dev/null | awk -F, '/BM_Md5File/ {print $6; exit}')
  start=$(date +%s.%N)
  md5sum "$file" >/dev/null
  end=$(date +%s.%N)
  peer=$(awk -v s="$start" -v e="$end" -v n="$size" 'BEGIN {printf "%.0f", n / (e - s)}')
  best_ours=$(awk -v a="$best_ours" -v b="$ours" 'BEGIN {print (b > a) ? b : a}')
  best_peer=$(awk -v a="$best_peer" -v b="$peer" 'BEGIN {print (b > a) ? b : a}')
done
awk -v o="$best_ours" -v p="$best_peer" 'BEGIN {
  printf "Md5::EncodeFile %.0f MiB/s, md5sum %.0f MiB/s, ratio %.3f (target >= 0.95)\n",
         o / 1048576, p / 1048576, o / p }'

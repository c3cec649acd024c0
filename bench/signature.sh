#!/usr/bin/env bash
# A 100 MiB archive: verifying its signature against taking its MD5, on the
# same file in the same run (the page cache warm for both).
# bench/signature.sh BUILD_DIR   (prints both times and the ratio)
set -euo pipefail
build=${1:-build}
bin="$build/bin/bench_signature"
file=$(mktemp "${TMPDIR:-/tmp}/corvid_sig.XXXXXX")
trap 'rm -f "$file"' EXIT
head -c $((100 * 1024 * 1024)) /dev/urandom >"$file"
cat "$file" >/dev/null  # warm the page cache
CORVID_SIG_FILE="$file" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"?,/ { gsub(/"/, "", $1); sub(/\/.*/, "", $1); t[$1] = $3; c[$1] = $4 }
    END {
      md5 = t["BM_Md5File"]; sig = t["BM_VerifySignatureFile"]
      printf "100 MiB: MD5 %.1f ms, signature check %.1f ms, ratio %.3f (target <= 1.0)\n", md5, sig, sig / md5
      printf "         CPU: MD5 %.1f ms, signature check %.1f ms, ratio %.3f\n", c["BM_Md5File"], c["BM_VerifySignatureFile"], c["BM_VerifySignatureFile"] / c["BM_Md5File"]
    }'

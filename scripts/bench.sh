#!/usr/bin/env bash
# Builds and runs the benchmarks; peer tools run on the same input in the same run.
# scripts/bench.sh [name...]   (names of bench/<name>.cpp; default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
for n in "${names[@]}"; do
  echo "== bench_$n"
  if [ -x "bench/$n.sh" ]; then "bench/$n.sh" build; else "build/bin/bench_$n"; fi
done

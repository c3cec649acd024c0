#!/usr/bin/env bash
# Runs each test program whole, once in order and once shuffled, so that state
# one case leaves behind for the next fails the build (CTest runs every case
# in a process of its own and cannot see it). Usage: scripts/test_whole.sh [BUILD_DIR]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
seed=${CORVID_SHUFFLE_SEED:-$((RANDOM % 10000 + 1))}
run() {  # program mode
  local name; name=$(basename "$1")
  local args=()
  [ "$2" = shuffled ] && args=(--gtest_shuffle --gtest_random_seed="$seed")
  if (cd "$build/tests" && "$1" "${args[@]}" >"$logs/$name.$2.log" 2>&1); then
    echo "ok      $name ($2)"
  else
    echo "FAILED  $name ($2)"
    grep -E '^\[  FAILED  \] [A-Za-z]|Failure$' "$logs/$name.$2.log" | head -20
    return 1
  fi
}
export -f run
export build logs seed
programs=("$build"/bin/test_*)
status=0
# A program's two runs one after the other (two of the same at once would
# crowd its timed cases), the programs side by side, the largest first.
both() { run "$1" in-order && run "$1" shuffled; }
export -f both
ls -S "${programs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'both {}' || status=1
echo "whole programs: shuffle seed $seed (CORVID_SHUFFLE_SEED=$seed repeats it)"
exit $status

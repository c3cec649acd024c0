#!/usr/bin/env bash
# Set up, build the release preset into build/, and run every test: each case
# on its own (CTest), then each program whole, in order and shuffled.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A warning in the project's own code is an error (the release preset sets
# CORVID_WERROR); on CI it always is, whatever a local cache says.
if [ "${CI:-}" = true ]; then
  cmake --preset release -DCORVID_WERROR=ON >/dev/null
else
  cmake --preset release >/dev/null
fi
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
# The whole suite (no arguments): each program once more whole, in order and shuffled.
if [ $# -eq 0 ]; then scripts/test_whole.sh build; fi

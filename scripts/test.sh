#!/usr/bin/env bash
# Set up, build the release preset into build/, and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# On CI a warning in the project's own code is an error; by hand it is shown.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake --preset release -DCORVID_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"

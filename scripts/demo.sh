#!/usr/bin/env bash
# Set up, build, and run the demo game for a few seconds of fixed frames.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)" --target corvid
persistent=$(mktemp -d)
trap 'rm -rf "$persistent"' EXIT
exec build/bin/corvid run --game examples/demo --frames 600 --fast --persistent "$persistent" "$@"

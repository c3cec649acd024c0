#!/usr/bin/env bash
# Set up, build, and run the demo game twice, for a few seconds of fixed frames each:
# as on a desktop (scripts from the development folders, no update), then as on an
# Android phone (bundles built from examples/demo/Content, packed into an APK with the
# streaming assets, the boot template loaded from its bundle).
#   scripts/demo.sh [extra options for corvid run]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)" --target corvid
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corvid=build/bin/corvid

echo "== desktop (linux)" >&2
"$corvid" run --game examples/demo --frames 600 --fast --persistent "$work/desktop" "$@"

echo "== device (android)" >&2
cp -r examples/demo/StreamingAssets "$work/streaming"
"$corvid" bundle --content examples/demo/Content --map examples/demo/bundles.json --out "$work/streaming" >&2
"$corvid" package --streaming "$work/streaming" --out "$work/package.apk" >&2
"$corvid" run --game examples/demo --platform android --package "$work/package.apk" \
  --frames 600 --fast --persistent "$work/device" "$@"

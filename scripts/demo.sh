#!/usr/bin/env bash
# Set up, build, and run the demo game twice, for a few seconds of fixed frames each,
# with the reference game server beside it:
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
corvid=build/bin/corvid
# The demo's scripts connect to a reference game server on 127.0.0.1:9700 when one
# runs; without it (the port taken) they log the failed connect and go on.
"$corvid" gameserver --port 9700 --bind 127.0.0.1 > "$work/gameserver.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q listening "$work/gameserver.log" 2>/dev/null && break; sleep 0.05; done

echo "== desktop (linux)" >&2
"$corvid" run --game examples/demo --frames 600 --fast --persistent "$work/desktop" --press 确定 "$@"

echo "== device (android)" >&2
cp -r examples/demo/StreamingAssets "$work/streaming"
"$corvid" bundle --content examples/demo/Content --map examples/demo/bundles.json --out "$work/streaming" >&2
"$corvid" package --streaming "$work/streaming" --out "$work/package.apk" >&2
"$corvid" run --game examples/demo --platform android --package "$work/package.apk" \
  --frames 600 --fast --persistent "$work/device" --press 确定 "$@"

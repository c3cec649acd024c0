#!/usr/bin/env bash
# The whole product on one machine: three releases of examples/demo built and
# published (signed) into a content server tree, the content server and the
# game server on free loopback ports, a client packaged at 1.0.0 that runs as
# an Android device, updates itself through two patches and then runs the
# 1.0.2 scripts: they talk to the game server, log in through the SDK, react to
# a replayed touch script and draw a window with a paged view and a mini-map.
# Then the same scripts in development mode (desktop, from the folders, no
# update), the skill preview, and a summary. Exit status 1 if a step failed.
#   scripts/demo.sh [extra options for the device's corvid run]
# Pictures go to $CORVID_DEMO_OUT (default: ./demo-output).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)" --target corvid
corvid=$root/build/bin/corvid
out=${CORVID_DEMO_OUT:-$root/demo-output}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid-demo.XXXXXX")

# Servers end with this script however it ends (setpriv: even when it is killed).
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start_server() {  # LOG COMMAND...: starts it in the background, its pid in servers[]
  local log=$1
  shift
  setpriv --pdeathsig TERM "$@" >"$log" 2>&1 &
  servers+=($!)
}
wait_for() {  # FILE PATTERN: the first line of FILE that matches, within 10 s
  for _ in $(seq 200); do
    if grep -q "$2" "$1" 2>/dev/null; then grep -m1 "$2" "$1"; return 0; fi
    sleep 0.05
  done
  echo "demo: no line '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}
declare -a summary=()
failed=0
step() {  # NAME OK|FAILED DETAIL
  summary+=("$(printf '%-12s %-6s %s' "$1" "$2" "$3")")
  [ "$2" = ok ] || [ "$2" = left-out ] || failed=1
}
say() { printf '\n== %s\n' "$*" >&2; }

say "servers"
mkdir -p "$work/server"
start_server "$work/serve.log" "$corvid" serve "$work/server" --port 0 --quiet
content_url=$(wait_for "$work/serve.log" '^serving ' | sed 's/.* on //')
start_server "$work/gameserver.log" "$corvid" gameserver --port 0
game_port=$(wait_for "$work/gameserver.log" 'listening on' | sed 's/.*://')
echo "content server $content_url, game server 127.0.0.1:$game_port" >&2

say "three releases (1.0.0, 1.0.1: a script changes, 1.0.2: a bundle changes and an asset is added)"
"$corvid" keygen --out "$work/demo" >/dev/null
# The bare picture goes into the game's content; the framed one (legend, scale, hatched blocked cells) is for people.
"$corvid" map generate --width 256 --height 256 --seed 7 --name demo --out "$work/map" --png "$work/map.png" --plain >/dev/null
"$corvid" map generate --width 256 --height 256 --seed 7 --name demo --out "$work/map" --png "$out/map.png" >/dev/null
for v in 1.0.0 1.0.1 1.0.2; do
  c=$work/content/$v/Assets/Media
  mkdir -p "$c/Base/Lua64" "$c/UI/Map"
  cp -r examples/demo/Content/Assets/Media/. "$c/"
  cp examples/demo/Engine/Lua/Bootstrap.lua "$c/Base/Lua64/"
  cp -r examples/demo/Engine/Lua/Base/. "$c/Base/Lua64/"
  cp "$work/map.png" "$c/UI/Map/map.png"
  cat >"$c/Base/Lua64/Demo/Release.lua" <<EOF
-- Written by scripts/demo.sh for release $v.
return {
  version = "$v",
  gameserver = {host = "127.0.0.1", port = $game_port},
}
EOF
  [ "$v" = 1.0.2 ] && { echo "欢迎回来 (1.0.2)" >"$c/UI/Welcome.txt"; echo "news of 1.0.2" >"$c/UI/News.txt"; }
  "$corvid" bundle --lua-bytecode --content "$work/content/$v" --map examples/demo/bundles.json \
    --modules examples/demo/StreamingAssets/modules_conf.json --out "$work/releases/$v" >/dev/null
done
# A hot fix of one script for the newest release: it replaces the bundle's copy on the device.
mkdir -p "$work/hotfix/Demo"
echo 'return "hello from the 1.0.2 hotfix"' >"$work/hotfix/Demo/Greeting.lua"
"$corvid" publish --releases "$work/releases" --url "$content_url" --out "$work/server" --label demo \
  --sign "$work/demo.key" --hotfix "1.0.2=$work/hotfix" >"$work/publish.log"
grep -E 'patch_fw|version.txt' "$work/publish.log" | grep -v '\.sig' >&2 || true

say "a client packaged at 1.0.0, as an Android device"
device=$work/device-game
mkdir -p "$device/streaming"
cp -r examples/demo/Resources examples/demo/game.json "$device/"
mkdir -p "$device/Scenes"
python3 - examples/demo/Scenes/boot.json "$device/Scenes/boot.json" "$device/Resources/game_settings.json" <<'EOF'
import json, sys
scene = json.load(open(sys.argv[1]))
for o in scene["objects"]:
    for c in o.get("components", []):
        if c["type"] == "Startup":
            c.setdefault("fields", {})["bootPrefab"] = "Base/Prefabs/GameRoot.prefab"
# The boot template brings the device's cameras.
scene["objects"] = [o for o in scene["objects"] if o["name"] != "Main Camera"]
json.dump(scene, open(sys.argv[2], "w"), ensure_ascii=False, indent=1)
settings = json.load(open(sys.argv[3]))
settings["EnableHotUpdate"] = True
json.dump(settings, open(sys.argv[3], "w"), indent=1)
EOF
cp -r "$work/releases/1.0.0/." "$device/streaming/"
printf '1.0.0' >"$device/streaming/version.txt"
cp examples/demo/StreamingAssets/modules_conf.json "$device/streaming/"
printf '{"domain_name": "%s", "client_label": "demo", "default_channel_no": "1", "update_public_key": "%s"}\n' \
  "$content_url" "$(cat "$work/demo.pub")" >"$device/streaming/client.json"
"$corvid" package --streaming "$device/streaming" --out "$device/package.apk" >/dev/null
rm -rf "$device/streaming"
cat >"$work/touches.txt" <<'EOF'
# a tap, then a drag to the right (seconds from the end of start-up; pixels)
0.30 down 0 400 300
0.35 up 0
0.80 down 0 300 200
0.90 move 0 420 200
1.00 move 0 560 220
1.10 up 0
EOF

say "the device updates itself, then runs the 1.0.2 scripts"
run_log=$work/device.log
run=(setpriv --pdeathsig TERM timeout 120 "$corvid" run --game "$device" --platform android --persistent "$work/device" --sdk default --lang en
     --touches "$work/touches.txt" --frames 7200 "$@")
started=$(date +%s.%N)
if [ -t 2 ]; then
  # A terminal sees the loading screen redrawn in place; the log is kept too.
  script -qefc "$(printf '%q ' "${run[@]}")" /dev/null 2>&1 | tee "$run_log" >&2 || true
else
  "${run[@]}" 2>&1 | tee "$run_log" >&2 || true
fi
ended=$(date +%s.%N)
clean_log=$work/device.clean.log
tr -d '\r' <"$run_log" | sed 's/\x1b\[[0-9;]*[A-Za-z]//g' >"$clean_log"

# The update: every patch downloaded, the version recorded, no archive left.
patch_bytes=$(find "$work/server" -name 'patch_fw_*.zip' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
if cmp -s "$work/server/version.txt" "$work/device/version.txt" && ! ls "$work/device"/patch_*.zip >/dev/null 2>&1 &&
   grep -q 'DEMO release: ok the scripts of 1.0.2' "$clean_log"; then
  launch=$(grep -m1 'DEMO release: ok' "$clean_log" | sed 's/.*run, \([0-9.]*\) s after launch.*/\1/')
  step update ok "1.0.0 -> 1.0.2 through 2 signed patches, $patch_bytes bytes; the 1.0.2 scripts ran $launch s after launch (3.5 s of it the launcher's wait); the run took $(awk -v a="$started" -v b="$ended" 'BEGIN {printf "%.1f", b - a}') s"
else
  step update FAILED "the device did not end at 1.0.2 (see the log above)"
fi
if grep -q 'DEMO greeting: ok hello from the 1.0.2 hotfix' "$clean_log"; then
  step hotfix ok "Demo/Greeting.lua came from the hotfix list, signed"
else
  step hotfix FAILED "$(grep -m1 'DEMO greeting' "$clean_log" || echo 'no greeting line')"
fi
for name in network login touches window; do
  line=$(grep -m1 "DEMO $name:" "$clean_log" || true)
  if [ -z "$line" ]; then step "$name" FAILED "no result line"; continue; fi
  detail=${line#*DEMO $name: }
  case $detail in ok*) step "$name" ok "${detail#ok }" ;; *) step "$name" FAILED "${detail#FAILED }" ;; esac
done
[ -f "$work/device/window.png" ] && cp "$work/device/window.png" "$out/window.png"
summary=("${summary[@]//$work\/device\/window.png/$out/window.png}")

say "the mini-map of the demo's map, and the skill preview"
if "$corvid" map minimap --map "$work/map.png" --icons examples/demo/Content/Assets/Media/UI/Map/icons.png \
     --player 128,128 --icon 200,60,1 --map-size 256,256 --whole --icon-num 2 \
     --blocks "$work/map/map/demo.json" --out "$out/minimap.png" >/dev/null 2>"$work/minimap.err"; then
  step minimap ok "$out/minimap.png, $out/map.png"
else
  step minimap FAILED "$(head -1 "$work/minimap.err")"
fi
skill=examples/demo/Content/Assets/Media/Skills/demo_skill.json
if "$corvid" skill play --help >/dev/null 2>&1 && [ -f "$skill" ]; then
  if "$corvid" skill play "$skill" --content examples/demo/Content/Assets/Media --enemies 8 --layout ring \
       --seed 7 --trace "$work/skill.trace" --svg "$out/skill.svg" --html "$out/skill.html" --check >"$work/skill.out" 2>&1; then
    step skill ok "$(grep -c '"kind":"hit"' "$work/skill.trace") hits, $(grep -c '"kind":"knockback"' "$work/skill.trace") knock-backs; $out/skill.svg, $out/skill.html"
  else
    step skill FAILED "$(tail -1 "$work/skill.out")"
  fi
else
  step skill left-out "the skill preview has not landed in this build"
fi

say "development mode: the same scripts from the folders on a desktop, no update"
dev=$work/dev-game
cp -r examples/demo "$dev"
sed -i "s/port = 9700/port = $game_port/" "$dev/Engine/Lua/Base/Demo/Release.lua"
# Paced in real time, as a desktop runs: the scripts wait for loopback answers in real seconds.
if setpriv --pdeathsig TERM timeout 60 "$corvid" run --game "$dev" --persistent "$work/desktop" --sdk default --touches "$work/touches.txt" \
     >"$work/desktop.log" 2>&1 &&
   [ "$(grep -c 'DEMO .*: ok' "$work/desktop.log")" -ge 5 ] && ! grep -q 'DEMO .*: FAILED' "$work/desktop.log"; then
  step desktop ok "$(grep -c 'DEMO .*: ok' "$work/desktop.log") steps ok"
else
  step desktop FAILED "$(grep -m1 -E 'DEMO .*FAILED|^error' "$work/desktop.log" || tail -1 "$work/desktop.log")"
fi

say "summary"
for line in "${summary[@]}"; do echo "$line"; done
echo "pictures: $(ls "$out"/*.png "$out"/*.svg 2>/dev/null | tr '\n' ' ')"
exit "$failed"

#!/usr/bin/env bash
# The skill preview's page, for a 10 s skill (100 attacks, 20 bullets) against
# 100 enemies: writing it against the trace alone (bench_skill_page, ratio
# target <= 2), its size (target < 5 MB), and in headless chromium the time to
# open it (target < 1 s) and the frames a second it plays at, counted by the
# page itself (#bench=5; target 60). Chromium is driven over its debugging
# pipe (no port is opened); the page is read from disk.
# bench/skill_page.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid_skill_page.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/ten.json" <<'PY'
import json, sys
events = []
for i in range(100):  # an attack every 0.1 s, a circle of 20 about the owner (every enemy), knocking back
    events.append({"CurationType": "AttackCircleEvent", "Name": "slash%d" % i, "Time": round(0.05 + i * 0.1, 3),
                   "nodeTargetType": 1, "bindType": 0, "areaType": 1, "radius": 20.0,
                   "hitCfg": {"isKnockback": True, "maxHurtCount": -1, "hitAnimation": "hit",
                              "knockBackCfg": {"knockBackType": 0, "knockBackSpeed": 4.0, "knockBackDistance": 0.1}}})
for i in range(20):  # a bullet every 0.5 s, turning round the owner
    events.append({"CurationType": "CreateBulletEvent", "Name": "bolt%d" % i, "Time": round(0.25 + i * 0.5, 3),
                   "Duration": 1.0, "_Type": 1,
                   "BulletCfg": {"maxDistance": 10.0, "EulerAngle": float(i * 18), "MaxLifeTime": 1.0,
                                 "curve": {"type": "AnimationCurve", "KeyFrames": [
                                     {"time": 0.0, "value": 0.0, "inTangent": 1.0, "outTangent": 1.0},
                                     {"time": 1.0, "value": 1.0, "inTangent": 1.0, "outTangent": 1.0}]},
                                 "ColliderST": {"type": "Vector4", "X": 1.0, "Y": 1.0, "Z": 0.0, "W": 0.0},
                                 "bulletFx": "Assets/Media/Skills/Prefabs/bolt.prefab",
                                 "hitCfg": {"maxHurtCount": 3, "isKnockback": False}}})
json.dump({"SkillPreviewTime": 10.0, "Events": events}, open(sys.argv[1], "w"), indent=1)
PY
echo "-- writing the page beside the trace alone (the demo skill, then the 10 s one)"
"$build/bin/bench_skill_page" --benchmark_min_time=1 2>/dev/null | grep '^Play'
CORVID_SKILL_FILE="$work/ten.json" "$build/bin/bench_skill_page" 2>/dev/null | grep '^Play'
"$build/bin/corvid" skill play "$work/ten.json" --content examples/demo/Content --enemies 100 --layout grid \
  --spread 4 --html "$work/ten.html" --trace "$work/ten.trace" 2>&1 | tail -1
echo "page: $(stat -c %s "$work/ten.html") bytes; trace: $(stat -c %s "$work/ten.trace") bytes"
python3 - "$work/ten.html" "$work" <<'PY'
import json, os, subprocess, sys, time
page, work = sys.argv[1], sys.argv[2]
to_chrome_r, to_chrome_w = os.pipe()
from_chrome_r, from_chrome_w = os.pipe()
def fds():
    os.dup2(to_chrome_r, 3)
    os.dup2(from_chrome_w, 4)
flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", "--window-size=1200,1400",
         "--user-data-dir=" + os.path.join(work, "profile")]
if os.geteuid() == 0:
    flags.append("--no-sandbox")
chrome = subprocess.Popen(["/usr/bin/chromium"] + flags + ["about:blank"], preexec_fn=fds, pass_fds=(3, 4),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(to_chrome_r); os.close(from_chrome_w)
out = os.fdopen(to_chrome_w, "wb", buffering=0)
inp = os.fdopen(from_chrome_r, "rb", buffering=0)
buffer = b""
ids = [0]
def call(method, params=None, session=None):
    global buffer
    ids[0] += 1
    msg = {"id": ids[0], "method": method, "params": params or {}}
    if session: msg["sessionId"] = session
    out.write(json.dumps(msg).encode() + b"\0")
    deadline = time.time() + 30
    while time.time() < deadline:
        while b"\0" in buffer:
            raw, buffer = buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == ids[0]:
                if "error" in reply: raise SystemExit("chromium: %s: %s" % (method, reply["error"]))
                return reply["result"]
        buffer += inp.read(65536)
    raise SystemExit("chromium did not answer " + method)
try:
    target = call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    call("Page.enable", session=session)
    def evaluate(expr):
        return call("Runtime.evaluate", {"expression": expr, "returnByValue": True}, session).get("result", {}).get("value")
    call("Page.navigate", {"url": "file://" + os.path.abspath(page) + "#bench=5"}, session)
    deadline = time.time() + 60
    fps = None
    while time.time() < deadline and fps is None:
        time.sleep(0.25)
        fps = evaluate("document.body && document.body.getAttribute('data-bench-fps')")
    opened = evaluate("(function(){var n=performance.getEntriesByType('navigation')[0];return n?n.loadEventEnd:null})()")
    script = evaluate("document.body.getAttribute('data-bench-script-ms')")
    print("chromium: the page opened in %.0f ms (load event); it played at %s frames a second for 5 s (its own "
          "counter; the goal is 60), %s ms of its script a frame" % (opened or -1, fps, script))
finally:
    try: call("Browser.close")
    except BaseException: pass
    chrome.wait(timeout=30)
PY

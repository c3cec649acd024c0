-- The demo's steps. Each is a coroutine that does one thing through the
-- native services and waits for its answers with a bound in real time (not a
-- frame count: a fast machine must not outrun a loopback answer); each ends
-- with a result line "DEMO <step>: ok ..." or "DEMO <step>: FAILED ...",
-- which scripts/demo.sh collects for its summary.
local Log = require "Common.Log"
local Release = require "Demo.Release"
local cjson = require "cjson"

local Steps = {}

local results = {}
local events = {}  -- native events seen, by name: the last values

local function Report(step, ok, detail)
  results[#results + 1] = {step = step, ok = ok}
  Log.Info(string.format("DEMO %s: %s%s", step, ok and "ok" or "FAILED", detail and (" " .. detail) or ""))
end

-- Waits until `done()` holds or `seconds` of real time have passed.
local function WaitFor(seconds, done)
  local deadline = Time.realtimeSinceStartup + seconds
  while not done() do
    if Time.realtimeSinceStartup > deadline then return false end
    coroutine.step(1)
  end
  return true
end

function Steps.OnEvent(name, ...)
  local list = events[name] or {}
  list[#list + 1] = {...}
  events[name] = list
end

local function Seen(name, match)
  for _, values in ipairs(events[name] or {}) do
    if not match or match(unpack(values)) then return values end
  end
  return nil
end

function Steps.Release()
  Report("release", true, string.format("the scripts of %s run, %.1f s after launch (3.5 s of it the launcher's wait)",
    Release.version, Time.realtimeSinceStartup))
  Report("greeting", true, require("Demo.Greeting"))
end

function Steps.Network()
  local server = Release.gameserver
  Network.Connect(server.host, server.port, "game")
  local opened = WaitFor(5, function() return Seen("EID_NETWORK_EVENT", function(n, what) return n == "game" and what == "open" end) end)
  if not opened then return Report("network", false, "no connection to " .. server.host .. ":" .. server.port) end
  Network.Send("game", "hello from the demo")
  Network.SendPing("game")
  local echoed = WaitFor(5, function()
    return Seen("EID_NETWORK_MESSAGE", function(n, text) return n == "game" and text == "hello from the demo" end)
  end)
  local ponged = WaitFor(5, function()
    return Seen("EID_NETWORK_EVENT", function(n, what) return n == "game" and what == "pong" end)
  end)
  Report("network", echoed and ponged, string.format("message echoed: %s, pong: %s", tostring(echoed ~= false), tostring(ponged ~= false)))
end

function Steps.Login()
  local answer
  PelicanSdk.Instance:Login(function(text) answer = text end)
  if not WaitFor(5, function() return answer ~= nil end) then return Report("login", false, "no answer from the SDK") end
  local result = cjson.decode(answer)
  Report("login", result.status == "1", "user " .. tostring(result.userId) .. " (" .. tostring(result.memo) .. ")")
end

-- The touch script that scripts/demo.sh replays (--touches) taps and drags.
function Steps.Touches()
  local ok = WaitFor(10, function() return Seen("EID_ET_SIMPLE_TAP") and Seen("EID_ET_DRAG_END") end)
  if not ok then return Report("touches", false, "the tap and the drag did not arrive") end
  local tap = Seen("EID_ET_SIMPLE_TAP")[1]
  local drag = Seen("EID_ET_DRAG_END")[1]
  Report("touches", true, string.format("tap at (%d, %d); drag from (%d, %d) to (%d, %d)",
    tap.Position.x, tap.Position.y, drag.InitPosition.x, drag.InitPosition.y, drag.Position.x, drag.Position.y))
end

-- A window with a paged view and a mini-map, drawn into a picture.
function Steps.Window()
  local window = ResourceManager.LoadObject("UI/Window.prefab")
  if IsNil(window) then return Report("window", false, "UI/Window.prefab did not load") end
  window:GetComponent("UIWindow"):SetSoringOrder(1, 100)
  local map = window.transform:Find("MiniMap").gameObject:GetComponent("MiniMap")
  map.Type = MapType.Map
  map:SetMapTexture("UI/Map/map.png")
  map:SetMapWidthHeight(256, 256)
  map:SetUI2RealScale(256)
  map:SetPlayerPos(Vector3(128, 128, 0))
  -- The icons' pictures: the atlas, and the rectangle (pixels from its top left) of each kind.
  map:SetIconAtlas("UI/Map/icons.png")
  map:SetIconRect(0, 0, 32, 32, 32)   -- the hero
  map:SetIconRect(1, 32, 32, 32, 32)  -- the chest
  map:UpdateIcon("hero", Vector3(128, 128, 0), 24, 0, Vector3(0, 1, 0))
  map:UpdateIcon("chest", Vector3(200, 60, 0), 24, 1, Vector3(0, 1, 0))
  map:SetDirty()
  local pages = window.transform:Find("Pages").gameObject:GetComponent("PageScrollView")
  -- Auto paging moves to the next page after a second; wait for it to get there.
  WaitFor(4, function() return pages.CurrentIndex == 1 and pages.Timer >= 1 end)
  local file = Application.persistentDataPath .. "/window.png"
  UISnapshot.WriteFile(file)
  Report("window", pages.CurrentIndex == 1, "page " .. pages.CurrentIndex .. " shown; picture " .. file)
end

function Steps.Run(list)
  coroutine.start(function()
    for _, step in ipairs(list) do
      local ok, err = pcall(step)
      if not ok then Report("step", false, tostring(err)) end
    end
    local failed = 0
    for _, r in ipairs(results) do if not r.ok then failed = failed + 1 end end
    Log.Info(string.format("DEMO done: %d steps, %d failed", #results, failed))
    Application.Quit()
  end)
end

return Steps

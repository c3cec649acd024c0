-- The demo's boot script. The Lua host runs this file, then calls init;
-- every native event arrives at _OnEvent; OnApplicationQuit runs when the run ends.
local Log = require "Common.Log"
local Services = require "Demo.Services"

local frames = 0

function init()
  Log.Info("init: the demo's scripts are running")
  Services.ShowAll()

  -- The scripts' own per-frame beat and a coroutine on the game clock.
  UpdateBeat:Add(function() frames = frames + 1 end)
  coroutine.start(function()
    coroutine.wait(1)
    Log.Info(string.format("one second of game time later (frame %d)", frames))
    Engine.EventSystem.Send("EID_DEMO_TICK", frames)
  end)

  -- _OnEvent is handed to the native channel once init has returned, so an
  -- event sent from the next frame on comes back through it.
  coroutine.start(function()
    coroutine.step(1)
    Engine.EventSystem.Send("EID_DEMO_READY", "hello", 42)
  end)
end

function _OnEvent(name, ...)
  local values = {}
  for i = 1, select("#", ...) do values[i] = tostring(select(i, ...)) end
  Log.Info("_OnEvent " .. name .. "(" .. table.concat(values, ", ") .. ")")
end

function OnApplicationQuit()
  Log.Info(string.format("OnApplicationQuit after %d frames", frames))
end

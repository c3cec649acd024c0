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

-- ---------------------------------------------------------------------------
-- Game server (network). Connects to a reference game server when one runs:
--   build/bin/corvid gameserver --port 9700
-- greets it, pings it and logs what comes back through _OnEvent. Without a
-- server the connect fails with an "error" event, which is only logged.
-- ---------------------------------------------------------------------------
local GameServer = {host = "127.0.0.1", port = 9700, name = "game"}

local initBeforeNetwork, onEventBeforeNetwork, quitBeforeNetwork = init, _OnEvent, OnApplicationQuit

function init()
  initBeforeNetwork()
  Network.Connect(GameServer.host, GameServer.port, GameServer.name)
end

function _OnEvent(name, ...)
  onEventBeforeNetwork(name, ...)
  local server, what = ...
  if server ~= GameServer.name then return end
  if name == "EID_NETWORK_EVENT" and what == "open" then
    Network.Send(server, "hello from the demo")
    Network.SendPing(server)
  elseif name == "EID_NETWORK_EVENT" and what == "error" then
    Log.Info(string.format("no game server on %s:%d; the demo goes on without one",
      GameServer.host, GameServer.port))
  elseif name == "EID_NETWORK_MESSAGE" then
    Log.Info(string.format("game server echoed %d bytes: %s", #what, what))
  end
end

function OnApplicationQuit()
  Network.Disconnect(GameServer.name)
  quitBeforeNetwork()
end

-- ---------------------------------------------------------------------------
-- Update screens and localisation: a message box that `--press LABEL` (or a
-- person typing its number on a terminal) answers.
-- ---------------------------------------------------------------------------
local Screens = require "Demo.Screens"

local initBeforeScreens = init

function init()
  initBeforeScreens()
  Screens.Show()
end

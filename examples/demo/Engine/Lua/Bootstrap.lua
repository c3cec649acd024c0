-- The demo's boot script. The Lua host runs this file, then calls init;
-- every native event arrives at _OnEvent; OnApplicationQuit runs when the
-- run ends. init starts the demo's steps (Demo/Steps.lua), which use the
-- client's services one after the other and quit the game when all is done.
local Log = require "Common.Log"
local Services = require "Demo.Services"
local Steps = require "Demo.Steps"

function init()
  Log.Info("init: the demo's scripts are running")
  Services.ShowAll()
  local steps = {Steps.Release, Steps.Network, Steps.Login, Steps.Touches}
  -- Assets come from bundles, which a device reads through its manifest; a
  -- desktop run (development mode) reads no manifest, so it has no window.
  if Application.platform == "android" or Application.platform == "ios" then steps[#steps + 1] = Steps.Window end
  Steps.Run(steps)
end

function _OnEvent(name, ...)
  Steps.OnEvent(name, ...)
  if name == "EID_NETWORK_MESSAGE" then
    local server, text = ...
    Log.Info(string.format("game server %s echoed %d bytes: %s", server, #text, text))
  elseif name == "EID_ET_SIMPLE_TAP" or name == "EID_ET_DRAG_BEGIN" or name == "EID_ET_DRAG_END" then
    local args = ...
    Log.Info(string.format("%s at (%d, %d)", name, args.Position.x, args.Position.y))
  end
end

function OnApplicationQuit()
  Network.Disconnect("game")
  Log.Info("OnApplicationQuit")
end

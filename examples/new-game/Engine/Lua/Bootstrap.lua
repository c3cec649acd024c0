-- The boot script. The Lua host runs this file, then calls init; every native
-- event (touch gestures, sockets) arrives at _OnEvent; OnApplicationQuit runs
-- when the game ends. Scripts of Engine/Lua are found by module name:
-- require "Game.Title" reads Engine/Lua/Game/Title.lua.
local Title = require "Game.Title"
local Hello = require "Game.Hello"
local Net = require "Game.Net"

function init()
  Title.Show()  -- a screen laid out by a script
  Hello.Show()  -- a screen from a template of Content/
  Net.Start()   -- a game server, when Game/Config.lua names one
end

function _OnEvent(name, ...)
  if name == "EID_NETWORK_EVENT" or name == "EID_NETWORK_MESSAGE" then
    Net.OnEvent(name, ...)
  elseif name == "EID_ET_SIMPLE_TAP" then
    local args = ...
    print(string.format("tap at (%d, %d)", args.Position.x, args.Position.y))
  end
end

function OnApplicationQuit()
  Net.Stop()
end

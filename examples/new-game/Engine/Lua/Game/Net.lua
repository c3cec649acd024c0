-- A game server connection: Network.Connect opens it on a socket thread; its
-- events come back on the main thread through _OnEvent ("EID_NETWORK_EVENT"
-- with "open", "close" or "error", "EID_NETWORK_MESSAGE" with each message).
local Config = require "Game.Config"
local M = {}

function M.Start()
  if Config.server == nil then return end
  Network.Connect(Config.server.ip, Config.server.port, "game")
end

function M.OnEvent(name, server, what, ...)
  if name == "EID_NETWORK_EVENT" and what == "open" then
    Network.Send(server, "hello from " .. Application.productName)
  elseif name == "EID_NETWORK_MESSAGE" then
    print(string.format("server %s says: %s", server, what))
  elseif name == "EID_NETWORK_EVENT" then
    print(string.format("server %s: %s %s", server, what, tostring((...))))
  end
end

function M.Stop()
  if Config.server ~= nil then Network.Disconnect("game") end
end

return M

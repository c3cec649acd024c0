-- A tour of the native services the client offers to scripts.
local Log = require "Common.Log"

local Services = {}

function Services.Settings()
  local settings = GameSettings.Instance
  local config = settings.config
  Log.Info(string.format("settings: EnableHotUpdate=%s login_type=%d runtime=%d",
    tostring(config and config.EnableHotUpdate), settings.login_type, settings.runtime_mode))
  Log.Info("boot component: debugMode=" .. tostring(Startup.Instance and Startup.Instance.debugMode)
    .. " isDebug=" .. tostring(Startup.isDebug) .. " DebugMode.DEBUG=" .. Startup.DebugMode.DEBUG)
  Log.Tag(TagLog.Hotfix, "tagged line from the demo's scripts")
end

function Services.Utilities()
  Log.Info("version " .. ClientUtil.GetCurrentVersion()
    .. ", 1.0.1 vs 1.0.2 -> " .. ClientUtil.CompareVersion("1.0.1", "1.0.2"))
  Log.Info("PathUtil: " .. PathUtil.Combine("Lua", "Game") .. " "
    .. PathUtil.GetFileName("Lua/Game/Login.lua.bytes", true))
  Log.Info("Md5 of 'corvid': " .. Md5.Encode("corvid"))
  Log.Info("platform " .. LuaUtil.GetPlatformName() .. ", dir of Game/UI/Login.lua under UI: "
    .. tostring(LuaUtil.GetLuaDir("Game/UI/Login.lua", "UI")))
  -- Wrong argument types raise a Lua error that names the function and the argument.
  local ok, err = pcall(ClientUtil.CompareVersion, "1.0", nil)
  Log.Info("a wrong argument gives: " .. tostring(err))
end

function Services.Modules()
  local cjson = require "cjson"
  local t = cjson.decode(cjson.encode({name = "demo", list = {1, 2, 3}}))
  Log.Info("cjson: " .. t.name .. " with " .. #t.list .. " items")
  local packed = cmsgpack.pack({hp = 100, tags = {"a", "b"}})
  Log.Info("cmsgpack: " .. #packed .. " bytes, hp=" .. cmsgpack.unpack(packed).hp)
  local bytes = struct.pack(">I2s", 513, "hi")
  local n, s = struct.unpack(">I2s", bytes)
  Log.Info("struct: " .. #bytes .. " bytes -> " .. n .. " " .. s)
  local word = lpeg.C(lpeg.R("az") ^ 1)
  Log.Info("lpeg: first word of 'corvid client' is " .. lpeg.match(word, "corvid client"))
  Log.Info("pb: " .. type(pb.load) .. ", " .. type(pb.encode) .. ", " .. type(pb.decode))
  LuaManager.OpenLuaSocket()
  local socket = require "socket.core"
  Log.Info("socket.core after OpenLuaSocket: " .. tostring(socket._VERSION))
end

function Services.ShowAll()
  Services.Settings()
  Services.Utilities()
  Services.Modules()
end

return Services

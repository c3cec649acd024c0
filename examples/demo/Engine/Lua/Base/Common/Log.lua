-- Script-side logging: plain lines through print (the engine log), tagged
-- lines through CustomLog, which writes them only for tags switched on.
local Log = {}

function Log.Info(text)
  print("[demo] " .. text)
end

function Log.Tag(tag, text)
  CustomLog.LogTag(tag, text)
end

return Log

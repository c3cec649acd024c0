#include "platform/lua/lua_start_script.h"

namespace corvid {

// Beats keep their functions in order; a function added or removed while a
// beat runs takes effect from the next frame. Coroutine helpers wait on the
// game clock the looper passes (Time.deltaTime) or on frames.
const char kLuaStartScript[] = R"lua(
local Beat = {}
Beat.__index = Beat

local function NewBeat(name)
  return setmetatable({name = name, list = {}}, Beat)
end

function Beat:Add(fn, self_)
  assert(type(fn) == "function", self.name .. ":Add expects a function")
  local list = {}
  for i, e in ipairs(self.list) do list[i] = e end
  list[#list + 1] = {fn = fn, obj = self_}
  self.list = list
end

function Beat:Remove(fn, self_)
  local list = {}
  local removed = false
  for _, e in ipairs(self.list) do
    if not removed and e.fn == fn and e.obj == self_ then
      removed = true
    else
      list[#list + 1] = e
    end
  end
  self.list = list
  return removed
end

function Beat:Count() return #self.list end

function Beat:Clear() self.list = {} end

local traceback = debug.traceback
function Beat:__call(...)
  local list = self.list
  for i = 1, #list do
    local e = list[i]
    local ok, err
    if e.obj ~= nil then
      ok, err = xpcall(function(...) return e.fn(e.obj, ...) end, traceback, ...)
    else
      ok, err = xpcall(e.fn, traceback, ...)
    end
    if not ok then print_error(err) end
  end
end

UpdateBeat = NewBeat("UpdateBeat")
LateUpdateBeat = NewBeat("LateUpdateBeat")
FixedUpdateBeat = NewBeat("FixedUpdateBeat")

Time = Time or {}
Time.deltaTime, Time.unscaledDeltaTime, Time.time, Time.frameCount = 0, 0, 0, 0
Time.realtimeSinceStartup = Application and Application.realtimeSinceStartup or 0

function Update(deltaTime, unscaledDeltaTime)
  if Application then Time.realtimeSinceStartup = Application.realtimeSinceStartup end
  Time.deltaTime = deltaTime
  Time.unscaledDeltaTime = unscaledDeltaTime
  Time.time = Time.time + deltaTime
  Time.frameCount = Time.frameCount + 1
  UpdateBeat(deltaTime, unscaledDeltaTime)
end

function LateUpdate() LateUpdateBeat() end

function FixedUpdate(fixedDeltaTime)
  Time.fixedDeltaTime = fixedDeltaTime
  FixedUpdateBeat(fixedDeltaTime)
end

-- Coroutines resumed by the update beat: a waiting coroutine keeps its
-- timer (seconds left, or frames left) in `waiting`.
local create, running, resume, yield = coroutine.create, coroutine.running, coroutine.resume, coroutine.yield
local waiting = {}
local order = {}

local function Resume(co, ...)
  local ok, err = resume(co, ...)
  if not ok then print_error(traceback(co, tostring(err))) end
end

local function Tick(_, deltaTime)
  local current = order
  order = {}
  for _, co in ipairs(current) do
    local w = waiting[co]
    if w then
      if w.frames then w.frames = w.frames - 1 else w.seconds = w.seconds - deltaTime end
      if (w.frames and w.frames <= 0) or (w.seconds and w.seconds <= 0) then
        waiting[co] = nil
        Resume(co)  -- a new wait puts it back in the order itself
      else
        order[#order + 1] = co
      end
    end
  end
end
UpdateBeat:Add(Tick, waiting)

local function Wait(co, entry)
  co = co or running()
  assert(co, "coroutine helpers must be called from inside a coroutine")
  waiting[co] = entry
  order[#order + 1] = co
  return yield()
end

function coroutine.start(f, ...)
  local co = create(f)
  Resume(co, ...)
  return co
end

function coroutine.wait(seconds, co)
  return Wait(co, {seconds = seconds})
end

function coroutine.step(frames, co)
  return Wait(co, {frames = frames or 1})
end

function coroutine.stop(co)
  waiting[co] = nil
end

function coroutine.waiting()
  local n = 0
  for _ in pairs(waiting) do n = n + 1 end
  return n
end
)lua";

}  // namespace corvid

#include "boot/event_system.h"

namespace corvid::Engine {

namespace {
ScriptFunctionPtr& Callback() {
  static ScriptFunctionPtr callback;
  return callback;
}
}  // namespace

void EventSystem::SetLuaFunction(ScriptFunctionPtr func) { Callback() = std::move(func); }

const ScriptFunctionPtr& EventSystem::LuaFunction() { return Callback(); }

void EventSystem::Shutdown() { Callback().reset(); }

void EventSystem::SendValues(std::span<const ScriptValue> values) {
  // Hold our own reference: the script may replace the callback while it runs.
  ScriptFunctionPtr callback = Callback();
  if (callback) callback->Call(values);
}

}  // namespace corvid::Engine

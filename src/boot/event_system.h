#pragma once
// Engine.EventSystem: the native-to-script event channel. Every native
// notification (gestures, socket events) is one call of the boot script's
// global `_OnEvent` with the event name first and the event's values after it.
// Inert until the Lua host sets the callback; events sent before that, or
// after Shutdown, are dropped without a word. Main thread only.
#include <initializer_list>
#include <vector>

#include "boot/script_value.h"

namespace corvid::Engine {

class EventSystem {
 public:
  static void Init() {}
  static void SetLuaFunction(ScriptFunctionPtr func);
  static const ScriptFunctionPtr& LuaFunction();
  // Releases the callback reference.
  static void Shutdown();

  static void SendValues(std::span<const ScriptValue> values);

  template <typename... Args>
  static void Send(Args&&... cookie) {
    if (!LuaFunction()) return;  // no callback: nothing to build
    const ScriptValue values[] = {ToScriptValue(std::forward<Args>(cookie))...};
    SendValues(values);
  }
};

}  // namespace corvid::Engine

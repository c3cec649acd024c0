#pragma once
// Client.EventManager: script listeners keyed by event name. Each listener is
// a script function with a script table as its owner; native code fires
// string events to every listener of a name. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "boot/script_value.h"

namespace corvid::Client {

struct EvtInfo {
  ScriptFunctionPtr function;
  ScriptRefPtr userData;  // the listener's owner; may be none
};

class EventManager {
 public:
  // The same pair may be registered twice and is then called twice.
  static void RegisterLuaEvent(const std::string& evt, ScriptFunctionPtr func, ScriptRefPtr userdata);
  static bool IsListeningEvent(const ScriptRefPtr& userdata, const std::string& evt);
  // Removes the first entry whose function and owner are the given ones.
  static bool UnregisterLuaEvent(const std::string& evt, const ScriptFunctionPtr& func,
                                 const ScriptRefPtr& userdata);
  // For every event name, removes the first entry owned by `listener`.
  static void UnregisterLuaEvents(const ScriptRefPtr& listener);

  // Calls each listener with (owner, evt, args...). Registrations made or
  // removed while firing take effect from the next firing.
  static void FireScriptEvent(const std::string& evt, const std::vector<std::string>& args);
  static void FireScriptEvent(const std::string& evt, const std::string& arg1, const std::string& arg2);
  static void FireScriptEvent(const std::string& evt, const std::string& arg1, const std::string& arg2,
                              const std::string& arg3);

  static void Clear();
  static size_t ListenerCount(const std::string& evt);
};

}  // namespace corvid::Client

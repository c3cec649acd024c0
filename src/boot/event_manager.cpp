/*
 * Keeps one process-wide map from event name to an ordered list of script listeners, and calls
 * them. Registering appends to a name's list and unregistering erases from it, while firing walks
 * a copy. Owners and functions are matched with SameScriptRef on the referenced objects, not by
 * comparing the shared pointers. A name whose last listener was unregistered stays in the map with
 * an empty list until Clear.
 */
#include "boot/event_manager.h"

#include <algorithm>

namespace corvid::Client {

namespace {

// A function-local static is built on first use, so a listener may register whatever the order of
// static initialisation.
std::map<std::string, std::vector<EvtInfo>>& Registry() {
  static std::map<std::string, std::vector<EvtInfo>> registry;
  return registry;
}

}  // namespace

void EventManager::RegisterLuaEvent(const std::string& evt, ScriptFunctionPtr func, ScriptRefPtr userdata) {
  Registry()[evt].push_back({std::move(func), std::move(userdata)});
}

bool EventManager::IsListeningEvent(const ScriptRefPtr& userdata, const std::string& evt) {
  const auto it = Registry().find(evt);
  if (it == Registry().end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const EvtInfo& e) { return SameScriptRef(e.userData.get(), userdata.get()); });
}

bool EventManager::UnregisterLuaEvent(const std::string& evt, const ScriptFunctionPtr& func,
                                      const ScriptRefPtr& userdata) {
  const auto it = Registry().find(evt);
  if (it == Registry().end()) return false;
  auto& list = it->second;
  const auto found = std::find_if(list.begin(), list.end(), [&](const EvtInfo& e) {
    return SameScriptRef(e.function.get(), func.get()) && SameScriptRef(e.userData.get(), userdata.get());
  });
  if (found == list.end()) return false;
  // erase shifts the later entries down, so the remaining listeners keep their call order.
  list.erase(found);
  return true;
}

// Takes at most one entry per name: an owner registered twice under one event still has one entry
// there after this call.
void EventManager::UnregisterLuaEvents(const ScriptRefPtr& listener) {
  for (auto& [name, list] : Registry()) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const EvtInfo& e) {
      return SameScriptRef(e.userData.get(), listener.get());
    });
    if (found != list.end()) list.erase(found);
  }
}

void EventManager::FireScriptEvent(const std::string& evt, const std::vector<std::string>& args) {
  const auto it = Registry().find(evt);
  if (it == Registry().end() || it->second.empty()) return;
  const std::vector<EvtInfo> listeners = it->second;  // a copy: listeners may change the list
  std::vector<ScriptValue> values;
  // Two extra places hold the owner and the event name: two arguments make four values per call.
  values.reserve(args.size() + 2);
  for (const EvtInfo& listener : listeners) {
    values.clear();
    values.emplace_back(listener.userData);
    values.emplace_back(evt);
    for (const auto& a : args) values.emplace_back(a);
    if (listener.function) listener.function->Call(values);
  }
}

void EventManager::FireScriptEvent(const std::string& evt, const std::string& arg1, const std::string& arg2) {
  FireScriptEvent(evt, std::vector<std::string>{arg1, arg2});
}

void EventManager::FireScriptEvent(const std::string& evt, const std::string& arg1, const std::string& arg2,
                                   const std::string& arg3) {
  FireScriptEvent(evt, std::vector<std::string>{arg1, arg2, arg3});
}

void EventManager::Clear() { Registry().clear(); }

size_t EventManager::ListenerCount(const std::string& evt) {
  const auto it = Registry().find(evt);
  return it == Registry().end() ? 0 : it->second.size();
}

}  // namespace corvid::Client

/*
 * Keeps one process-wide list of named registration functions behind a mutex and runs a snapshot
 * of it against a binder.
 */
#include "platform/lua/lua_registrar.h"

#include <algorithm>
#include <mutex>

namespace corvid {

namespace {
std::mutex g_mutex;
std::vector<LuaRegistrar>& List() {
  static std::vector<LuaRegistrar> list;
  return list;
}
}  // namespace

bool AddLuaRegistrar(std::string name, LuaRegistrarFn fn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = List();
  if (std::any_of(list.begin(), list.end(), [&](const LuaRegistrar& r) { return r.name == name; })) return false;
  list.push_back({std::move(name), fn});
  return true;
}

bool RemoveLuaRegistrar(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = List();
  auto it = std::find_if(list.begin(), list.end(), [&](const LuaRegistrar& r) { return r.name == name; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

std::vector<LuaRegistrar> LuaRegistrars() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return List();
}

void RunLuaRegistrars(LuaBinder& binder) {
  // LuaRegistrars returns a copy and releases the lock first, so a registrar may add or remove
  // entries without deadlock; the change shows from the next run.
  for (const LuaRegistrar& r : LuaRegistrars()) r.fn(binder);
}

}  // namespace corvid

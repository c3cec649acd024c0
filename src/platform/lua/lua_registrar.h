#pragma once
// The list of registration functions that put native classes into a Lua
// state. Each subsystem adds its own once (from its Install<Name>Module, or
// for boot and the engine layer from LuaManager); the Lua host runs them all,
// in the order they were added, on the worker thread that registers classes.
// Adding is thread-safe; a registrar must touch only the binder's state.
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class LuaBinder;
using LuaRegistrarFn = void (*)(LuaBinder& binder);

struct LuaRegistrar {
  std::string name;  // "boot", "network", ...: a second add under a name is ignored
  LuaRegistrarFn fn;
};

// Returns false when `name` was added before (the list is unchanged).
bool AddLuaRegistrar(std::string name, LuaRegistrarFn fn);
bool RemoveLuaRegistrar(std::string_view name);  // tests
std::vector<LuaRegistrar> LuaRegistrars();
// Runs every registrar against the binder's state, in order.
void RunLuaRegistrars(LuaBinder& binder);

}  // namespace corvid

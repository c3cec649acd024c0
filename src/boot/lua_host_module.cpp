#include "boot/lua_host_module.h"

#include "boot/lua_manager.h"
#include "boot/service_hooks.h"
#include "platform/platform_components.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

void RegisterBootLuaClasses(LuaBinder& b);  // lua_boot_classes.cpp

void InstallLuaHostModule() {
  AddLuaRegistrar("platform", &RegisterPlatformLuaClasses);
  AddLuaRegistrar("boot", &RegisterBootLuaClasses);
  ServiceHooks& s = Services();
  s.lua_init = [](Component& root, const std::string& bootLua) { return LuaManager::Init(root, bootLua); };
  s.lua_shutdown = [] { LuaManager::Shutdown(); };
}

}  // namespace corvid

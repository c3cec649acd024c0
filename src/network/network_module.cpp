/*
 * Makes Network reachable from outside by handing out pointers to its static functions, to the
 * service hooks for boot and to a Lua binder for scripts; no Network function is called here.
 */
#include "network/network_module.h"

#include "boot/service_hooks.h"
#include "network/network.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

void RegisterNetworkLua(LuaBinder& binder) {
  using SendFn = void (*)(const std::string&, std::string_view);
  // Send is overloaded, so the cast to SendFn is needed to pick the string_view form; the Bytes
  // form is not bound here.
  binder.Class<Network>("Network")
      .Function<&Network::Init>("Init")
      .Function<&Network::Shutdown>("Shutdown")
      .Function<&Network::Connect>("Connect", "ip, port, serverName")
      .Function<&Network::Disconnect>("Disconnect", "serverName")
      .Function<static_cast<SendFn>(&Network::Send)>("Send", "serverName, data")
      .Function<&Network::SendPing>("SendPing", "serverName")
      .Function<&Network::SendPong>("SendPong", "serverName")
      .Function<&Network::EnableDebugInfo>("EnableDebugInfo", "enabled");
}

void InstallNetworkModule() {
  ServiceHooks& hooks = Services();
  // Plain assignments of the same pointers, so a repeated call changes nothing.
  hooks.network_init = &Network::Init;
  hooks.network_shutdown = &Network::Shutdown;
  hooks.network_enable_debug_info = &Network::EnableDebugInfo;
  AddLuaRegistrar("network", &RegisterNetworkLua);  // a second add is ignored
}

}  // namespace corvid

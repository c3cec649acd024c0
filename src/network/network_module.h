#pragma once
// Plugs the network subsystem into the client: fills boot's slots for
// Network.Init, Network.Shutdown and the script console's "--packet" switch,
// and adds the registration of the script class `Network` to the Lua host's
// registrar list. Idempotent; main thread, before the boot component starts.

namespace corvid {

class LuaBinder;

void InstallNetworkModule();

// Registers `Network` with a Lua state (the registrar InstallNetworkModule adds).
void RegisterNetworkLua(LuaBinder& binder);

}  // namespace corvid

#pragma once
// The Lua host's entry into the client: fills its service slots (lua_init,
// lua_shutdown) and adds the registrars of the engine layer and boot.
// Idempotent; main thread.
namespace corvid {

void InstallLuaHostModule();

}  // namespace corvid

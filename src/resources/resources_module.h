#pragma once
// Plugs the resources subsystem into the launch sequence (Init, the boot
// template, the per-frame step, Shutdown), the Lua file loader (the script
// bundle, LuaUtil.GetLuaFiles) and the scripts (ResourceManager, the request
// classes, text assets and textures). Idempotent; main thread.
namespace corvid {

void InstallResourcesModule();

}  // namespace corvid

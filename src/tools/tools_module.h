#pragma once
// Registers the developer tools' component types (DebugObject,
// DebugPostProcessing, Bloom). Idempotent; main thread.
namespace corvid {

void InstallToolsModule();

class LuaBinder;
// DebugPostProcessing (and its Bloom) for the scripts; InstallToolsModule adds it.
void RegisterToolsLuaClasses(LuaBinder& b);

}  // namespace corvid

#pragma once
// Lua registration of the engine layer's own script-visible types that live
// below the Lua room: Object, Component, Transform, SceneObject, the vectors,
// Application and real time. The layer's root adds the UI room's types after
// them (RegisterPlatformLuaClasses in platform/platform_components.h).
namespace corvid {
class LuaBinder;
void RegisterEngineLuaClasses(LuaBinder& b);
}  // namespace corvid

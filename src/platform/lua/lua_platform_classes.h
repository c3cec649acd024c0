#pragma once
// Lua registration of the engine layer's own script-visible types: Object,
// Component, Transform, SceneObject. The Lua host adds it to the registrar
// list before every subsystem's own.
namespace corvid {
class LuaBinder;
void RegisterPlatformLuaClasses(LuaBinder& b);
// The UI element kinds (RectTransform, Text, Slider, Button); called by the above.
void RegisterUiLuaClasses(LuaBinder& b);
}  // namespace corvid

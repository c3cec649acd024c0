#pragma once
// Lua registration of the UI element kinds (RectTransform, Text, Slider,
// Button) and of UISnapshot; they derive from the engine types that
// RegisterEngineLuaClasses registers, so they come after it.
namespace corvid {
class LuaBinder;
void RegisterUiLuaClasses(LuaBinder& b);
}  // namespace corvid

#pragma once
// The root of the engine layer: what ties its rooms together and so may name
// any of them. Every component type of the layer is registered here, with the
// component registry (core) when the program starts, so that every scene and
// object template can name them without an Install call; the asset kinds of
// the rooms above io (textures, audio clips) are made known to asset bundles
// the same way. The library is linked whole into every program for that.
// Add a platform component here.
namespace corvid {

class ComponentRegistry;
class LuaBinder;

void RegisterPlatformComponents(ComponentRegistry& registry);
// Lua registration of the layer's script-visible types: Object, Component,
// Transform, SceneObject, Application, Time (platform/lua), then the UI
// element kinds (platform/ui). The Lua host adds it before every subsystem's own.
void RegisterPlatformLuaClasses(LuaBinder& binder);

}  // namespace corvid

#pragma once
// Plugs the world view into the client: fills boot's camera slots with
// Engine.CameraManager's Init and Shutdown, registers the component types of
// the mini-map, the map tools and the cameras for scenes and templates, and
// adds the script classes to the Lua host's registrar list. Idempotent; main
// thread, before the boot component starts.

namespace corvid {

class LuaBinder;

void InstallWorldModule();

void RegisterWorldLua(LuaBinder& binder);

}  // namespace corvid

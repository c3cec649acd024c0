#pragma once
// LuaManager: owns the one Lua state of the client. Its start-up routine
// (run by Startup) installs the script loader, creates the state, registers
// every native class on a thread-pool thread while the loading bar creeps,
// opens the native modules, runs the boot script, calls its `init` and hands
// `_OnEvent` to Engine.EventSystem. Shutdown lets the scripts see
// OnApplicationQuit, then disposes of the state. Main thread only, except
// the registration work item, which has the state to itself until it sets
// the completion flag.
#include <string>
#include <string_view>

#include "platform/lua/lua_registrar.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class Component;
class LuaLooper;
class LuaState;

class LuaManager {
 public:
  // The four-step start-up routine; `root` hosts the looper. A boot script
  // that fails, or has no global `init`, makes the routine throw.
  static Routine Init(Component& root, std::string bootLua);
  static void Shutdown();

  // Runs a chunk in the state (the console uses the chunk name "Win32Console").
  static bool DoString(std::string_view chunk, std::string_view chunkName);
  static LuaState* GetState();
  // Makes "socket.core" and "mime.core" preloadable; logs "open lua socket".
  static void OpenLuaSocket();
  // "Lua64" when the "os.arch" property contains "64", else "Lua32"; logs the
  // warning "Lua Arch Dir = {0}".
  static std::string GetLuaArchFile();

  // Adds a subsystem's class registration (see lua_registrar.h).
  static bool AddRegistrar(std::string name, LuaRegistrarFn fn) { return AddLuaRegistrar(std::move(name), fn); }

  static Handle<LuaLooper> m_Loop;
  static Handle<Component> m_HostComponent;
  static bool m_Inited;
  static std::string m_BootLua;
  static std::string BunldleArch;

  // Wall-clock seconds of the start-up's own work in the last Init (state,
  // registration, modules, boot script, init), without the frames it waits.
  static double LastInitWorkSeconds();
};

}  // namespace corvid

#pragma once
// LuaConst: the fixed directories of the script search, computed from the
// application's folders the first time they are asked for (Reset recomputes
// them, for tests that change the folders). Main thread.
#include <string>

namespace corvid {

class LuaConst {
 public:
  static const std::string& rootDir();    // data folder + "/Lua"
  static const std::string& coreDir();    // data folder + "/Engine/Lua"
  static const std::string& osDir();      // "Lua_Android"
  static const std::string& luaResDir();  // "{persistent}/Lua_Android/Lua": downloaded scripts
  static const std::string& luaCoreDir();   // rootDir + "/Core" (development)
  static const std::string& luaGameDir();   // rootDir + "/Game" (development)
  static const std::string& zbsDir();       // luaResDir + "/mobdebug/" (remote debugger)
  static constexpr bool openLuaSocket = true;
  static constexpr bool openLuaDebugger = false;

  static void Reset();
};

}  // namespace corvid

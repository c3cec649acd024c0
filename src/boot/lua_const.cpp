/*
 * Builds the Lua directory paths once, on first use, and hands them out by reference. All
 * accessors share one record, which Reset discards; the next access builds it again from the
 * application's paths. References obtained earlier are invalid after a Reset.
 */
#include "boot/lua_const.h"

#include <memory>

#include "platform/app/application.h"
#include "platform/core/process_state.h"

namespace corvid {

namespace {
struct Dirs {
  std::string root, core, os, res, lua_core, lua_game, zbs;
};
std::unique_ptr<Dirs>& Current() {
  static std::unique_ptr<Dirs> dirs;
  return dirs;
}
const Dirs& Get() {
  auto& d = Current();
  if (!d) {
    d = std::make_unique<Dirs>();
    d->root = Application::DataPath() + "/Lua";
    d->core = Application::DataPath() + "/Engine/Lua";
    d->os = "Lua_Android";
    // Needs os to be set already. With a persistent path of "/p" this gives "/p/Lua_Android/Lua".
    d->res = Application::PersistentDataPath() + "/" + d->os + "/Lua";
    d->lua_core = d->root + "/Core";
    d->lua_game = d->root + "/Game";
    // Unlike the other directories this one ends in a slash, so append file names directly.
    d->zbs = d->res + "/mobdebug/";
  }
  return *d;
}
}  // namespace

const std::string& LuaConst::rootDir() { return Get().root; }
const std::string& LuaConst::coreDir() { return Get().core; }
const std::string& LuaConst::osDir() { return Get().os; }
const std::string& LuaConst::luaResDir() { return Get().res; }
const std::string& LuaConst::luaCoreDir() { return Get().lua_core; }
const std::string& LuaConst::luaGameDir() { return Get().lua_game; }
const std::string& LuaConst::zbsDir() { return Get().zbs; }
void LuaConst::Reset() { Current().reset(); }
CORVID_PROCESS_RESET(LuaConst, &LuaConst::Reset);

}  // namespace corvid

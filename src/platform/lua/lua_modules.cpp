/*
 * Files the native modules where `require` looks: in package.loaded when opened at once, in
 * package.preload when the first `require` is to open them.
 */
#include "platform/lua/lua_modules.h"

#include <lua.hpp>

namespace corvid {

void OpenNativeLuaModules(lua_State* L) {
  // Opened directly: each registers its own global.
  luaopen_pb(L);
  luaopen_struct(L);
  luaopen_lpeg(L);
  // Drops the module tables that the three openers left.
  lua_settop(L, 0);
  // Lua 5.1 keeps package.loaded in the registry under this name.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  const struct {
    const char* name;
    lua_CFunction open;
  } stored[] = {{"cjson", luaopen_cjson},
                {"cjson.safe", luaopen_cjson_safe},
                {"cmsgpack", luaopen_cmsgpack},
                {"cmsgpack.safe", luaopen_cmsgpack_safe}};
  for (const auto& m : stored) {
    lua_pushcfunction(L, m.open);
    lua_call(L, 0, 1);
    lua_setfield(L, -2, m.name);
  }
  lua_settop(L, 0);
}

void PreloadLuaSocket(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_socket_core);
  lua_setfield(L, -2, "socket.core");
  lua_pushcfunction(L, luaopen_mime_core);
  lua_setfield(L, -2, "mime.core");
  lua_pop(L, 2);
}

}  // namespace corvid

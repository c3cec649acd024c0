#pragma once
// Evaluates Lua in a state for the tests: the value's tostring, or "error: <message>".
#include <string>

#include <lua.hpp>

namespace corvid::testing_lua {

// Runs `chunk` (which returns one value).
inline std::string RunChunk(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, top);
    return "error: " + e;
  }
  lua_getglobal(L, "tostring");
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  std::string r = lua_tostring(L, -1);
  lua_settop(L, top);
  return r;
}

inline std::string Eval(lua_State* L, const std::string& expr) { return RunChunk(L, "return " + expr); }

}  // namespace corvid::testing_lua

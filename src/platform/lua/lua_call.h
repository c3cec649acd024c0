#pragma once
// Calls from C++ into Lua: the templates behind LuaFunction::Call / Invoke
// and LuaTable::Get / Set (declared in lua_ref.h). A script error is logged
// with its traceback; the call then reports failure. Include this where those
// are called.
#include <lua.hpp>

#include <optional>
#include <string>

#include "platform/lua/lua_ref.h"
#include "platform/lua/lua_stack.h"

namespace corvid {

namespace lua_detail {
// Calls (lua_bind.cpp): a traceback handler under the function; errors logged.
int BeginCall(lua_State* L, const LuaRef& fn);
// Pushes the message handler that appends a traceback; returns its index.
int PushTracebackHandler(lua_State* L);
bool FinishCall(lua_State* L, int base, int nargs, int nresults);
}  // namespace lua_detail

// ---- calls ----

template <class... A>
bool LuaFunction::Call(const A&... args) const {
  lua_State* L = State();
  if (!L) return false;
  const int base = lua_detail::BeginCall(L, *this);
  (LuaPush(L, args), ...);
  return lua_detail::FinishCall(L, base, sizeof...(A), 0);
}

template <class R, class... A>
std::optional<R> LuaFunction::Invoke(const A&... args) const {
  lua_State* L = State();
  if (!L) return std::nullopt;
  const int base = lua_detail::BeginCall(L, *this);
  (LuaPush(L, args), ...);
  if (!lua_detail::FinishCall(L, base, sizeof...(A), 1)) return std::nullopt;
  std::optional<R> out;
  if (LuaStack<R>::Is(L, -1) && !lua_isnil(L, -1)) out = LuaGet<R>(L, -1);
  lua_settop(L, base - 1);
  return out;
}

template <class V>
std::optional<V> LuaTable::Get(const std::string& key) const {
  lua_State* L = State();
  if (!L) return std::nullopt;
  Push(L);
  lua_getfield(L, -1, key.c_str());
  std::optional<V> out;
  if (!lua_isnil(L, -1) && LuaStack<V>::Is(L, -1)) out = LuaGet<V>(L, -1);
  lua_pop(L, 2);
  return out;
}

template <class V>
void LuaTable::Set(const std::string& key, const V& value) const {
  lua_State* L = State();
  if (!L) return;
  Push(L);
  LuaPush(L, value);
  lua_setfield(L, -2, key.c_str());
  lua_pop(L, 1);
}

}  // namespace corvid

/*
 * Pins script values in the Lua registry and pushes them back on demand; the type, equality and
 * text queries push, inspect and pop, so the stack ends as it began.
 */
#include "platform/lua/lua_ref.h"

#include <lua.hpp>

#include "platform/lua/lua_state.h"

namespace corvid {

lua_detail::RefSlot::~RefSlot() {
  // A slot may outlive its state: Dispose nulls L before lua_close, and the unref is then skipped.
  if (life->L) luaL_unref(life->L, LUA_REGISTRYINDEX, ref);
}

LuaRef LuaRef::FromStack(lua_State* L, int index) {
  LuaRef r;
  if (lua_isnoneornil(L, index)) return r;
  LuaState* state = LuaState::From(L);
  if (!state) return r;
  lua_pushvalue(L, index);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  r.slot_ = std::make_shared<lua_detail::RefSlot>(state->Life(), ref);
  return r;
}

void LuaRef::Push(lua_State* L) const {
  if (Valid()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  } else {
    lua_pushnil(L);
  }
}

bool LuaRef::RawEquals(const LuaRef& other) const {
  if (!Valid() || !other.Valid()) return !Valid() && !other.Valid();
  if (slot_ == other.slot_) return true;
  lua_State* L = State();
  if (L != other.State()) return false;
  Push(L);
  other.Push(L);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

int LuaRef::Type() const {
  if (!Valid()) return LUA_TNONE;
  lua_State* L = State();
  Push(L);
  const int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

std::string LuaRef::ToString() const {
  if (!Valid()) return "nil";
  lua_State* L = State();
  lua_getglobal(L, "tostring");
  Push(L);
  std::string out = "?";
  // A __tostring metamethod may raise. pcall then leaves the message in the result's place, so one
  // pop balances both outcomes and the text stays "?".
  if (lua_pcall(L, 1, 1, 0) == 0) {
    size_t n = 0;
    if (const char* s = lua_tolstring(L, -1, &n)) out.assign(s, n);
  }
  lua_pop(L, 1);
  return out;
}

}  // namespace corvid

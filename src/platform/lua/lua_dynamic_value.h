#pragma once
// Dynamic values as plain Lua values, both ways. Bindings that take or return
// a DynamicValue get this through LuaStack<DynamicValue> (lua_stack.h); a
// subsystem whose own classes stand for some values (a record class for
// string-keyed maps, say) calls the functions with its hooks.
//
// Lua to value: nil is none; booleans and strings are themselves; whole
// numbers become 32-bit integers when they fit, else 64-bit ones, other
// numbers doubles; a table whose keys are exactly 1..n (n > 0) is an array,
// any other table a map (from string to object when every key is a string).
// Value to Lua: the reverse; 64-bit integers, floats and enums are numbers,
// records their text. Tables nested deeper than kMaxLuaValueDepth, and Lua
// values of other kinds (functions, threads, foreign userdata), raise Lua
// errors. Main thread only, like every call on a Lua state.
#include "platform/data/dynamic_value.h"
#include "platform/lua/lua_stack.h"

namespace corvid {

inline constexpr int kMaxLuaValueDepth = 64;

struct LuaValueHooks {
  // Reads a Lua value that the plain conversion does not know (a userdata of
  // the subsystem's own); true with `out` set when it is one.
  bool (*read)(lua_State* L, int idx, DynamicValue& out) = nullptr;
  // Pushes a map its own way; false leaves it to the plain table form.
  bool (*push_map)(lua_State* L, const DynamicValue& map) = nullptr;
};

// The hooks apply at every level of nested tables and values.
DynamicValue LuaToDynamicValue(lua_State* L, int idx, const LuaValueHooks* hooks = nullptr);
void LuaPushDynamicValue(lua_State* L, const DynamicValue& value, const LuaValueHooks* hooks = nullptr);

}  // namespace corvid

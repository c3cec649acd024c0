/*
 * Converts between Lua stack values and DynamicValue by recursion in both directions. ToValue
 * picks a case by Lua type and hands tables to TableValue, which calls ToValue again for keys and
 * elements; PushValue does the reverse by value kind. The hooks pointer and a depth count travel
 * down through the calls, so no state is kept between conversions. Reading leaves the Lua stack as
 * it was, and pushing adds one value, which the nested calls depend on.
 */
#include "platform/lua/lua_dynamic_value.h"

#include <cmath>
#include <string>

#include "platform/data/reflection.h"

namespace corvid {

namespace {

DynamicValue ToValue(lua_State* L, int idx, const LuaValueHooks* hooks, int depth);

// NaN fails the floor comparison and infinities fail isfinite, so both stay doubles. 5 becomes
// 32-bit, 3000000000 becomes 64-bit, and 2^63 falls through to double because the upper bound is
// exclusive.
DynamicValue NumberValue(lua_Number n) {
  if (std::floor(n) == n && std::isfinite(n)) {
    if (n >= -2147483648.0 && n <= 2147483647.0) return DynamicValue(static_cast<int32_t>(n));
    if (n >= -9223372036854775808.0 && n < 9223372036854775808.0) return DynamicValue(static_cast<int64_t>(n));
  }
  return DynamicValue(static_cast<double>(n));
}

DynamicValue TableValue(lua_State* L, int idx, const LuaValueHooks* hooks, int depth) {
  // The pushes below would shift a relative index, so it is made absolute: with 5 slots in use, -1
  // becomes 5. Pseudo-indices do not move and are left alone.
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
  const size_t length = lua_objlen(L, idx);
  // A sequence 1..n with nothing else is an array; any other table a map.
  size_t count = 0;
  // An empty table is not a sequence; it ends up as a map with string keys, since no key clears
  // `strings`.
  bool sequence = length > 0;
  bool strings = true;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    ++count;
    const int key_type = lua_type(L, -2);
    strings = strings && key_type == LUA_TSTRING;
    if (sequence) {
      const lua_Number k = key_type == LUA_TNUMBER ? lua_tonumber(L, -2) : 0;
      sequence = key_type == LUA_TNUMBER && k >= 1 && k <= static_cast<lua_Number>(length) && std::floor(k) == k;
    }
    lua_pop(L, 1);
  }
  // Table keys are distinct and each was found to be a whole number in 1..length, so an equal
  // count means no gaps. Keys 1, 2 and 4 with length 4 count 3 and give a map.
  if (sequence && count == length) {
    DynamicValue out = DynamicValue::MakeArray(TypeOf<DynamicValue>(), length);
    for (size_t i = 1; i <= length; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      out.Push(ToValue(L, -1, hooks, depth + 1));
      lua_pop(L, 1);
    }
    return out;
  }
  DynamicValue out = DynamicValue::MakeMap(strings ? TypeOf<std::string>() : TypeOf<DynamicValue>(),
                                           TypeOf<DynamicValue>());
  if (count) out.Reserve(count);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // C++ may evaluate the two arguments in either order, so each conversion, a read hook
    // included, must leave the key at -2 and the value at -1.
    out.Set(ToValue(L, -2, hooks, depth + 1), ToValue(L, -1, hooks, depth + 1));
    lua_pop(L, 1);
  }
  return out;
}

DynamicValue ToValue(lua_State* L, int idx, const LuaValueHooks* hooks, int depth) {
  // Also ends the recursion for a table that contains itself.
  if (depth > kMaxLuaValueDepth) luaL_error(L, "tables nested deeper than %d levels", kMaxLuaValueDepth);
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return DynamicValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: return NumberValue(lua_tonumber(L, idx));
    // The type is tested first because lua_tolstring changes a number in place, which would
    // confuse lua_next when the number is a key.
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return DynamicValue(std::string_view(s, n));
    }
    case LUA_TTABLE: return TableValue(L, idx, hooks, depth);
    default: {
      DynamicValue out;
      if (hooks && hooks->read && hooks->read(L, idx, out)) return out;
      luaL_error(L, "a %s cannot be stored as a value", luaL_typename(L, idx));
    }
  }
  return {};
}

void PushValue(lua_State* L, const DynamicValue& v, const LuaValueHooks* hooks, int depth) {
  if (depth > kMaxLuaValueDepth) luaL_error(L, "value nested deeper than %d levels", kMaxLuaValueDepth);
  switch (v.Kind()) {
    case ValueKind::None: lua_pushnil(L); return;
    case ValueKind::Bool: lua_pushboolean(L, v.GetScalar<bool>()); return;
    case ValueKind::String: {
      std::string_view s = v.AsString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case ValueKind::Enum: lua_pushnumber(L, static_cast<lua_Number>(v.EnumValue())); return;
    case ValueKind::Array:
    case ValueKind::List: {
      lua_createtable(L, static_cast<int>(v.Size()), 0);
      int i = 0;
      for (const DynamicValue& item : v.Items()) {
        PushValue(L, item, hooks, depth + 1);
        lua_rawseti(L, -2, ++i);
      }
      return;
    }
    case ValueKind::Map:
      // A hook that returns true must have pushed exactly one value, because an enclosing table
      // stores whatever is on top.
      if (hooks && hooks->push_map && hooks->push_map(L, v)) return;
      lua_createtable(L, 0, static_cast<int>(v.Size()));
      for (const MapEntry& e : v.Entries()) {
        if (e.key.IsNone()) continue;  // nil cannot key a Lua table
        PushValue(L, e.key, hooks, depth + 1);
        PushValue(L, e.value, hooks, depth + 1);
        lua_settable(L, -3);
      }
      return;
    case ValueKind::Record: {
      std::string text = v.ToString();
      lua_pushlstring(L, text.data(), text.size());
      return;
    }
    default:
      if (v.IsNumber()) return lua_pushnumber(L, static_cast<lua_Number>(v.ToDouble()));
      lua_pushnil(L);
  }
}

}  // namespace

DynamicValue LuaToDynamicValue(lua_State* L, int idx, const LuaValueHooks* hooks) {
  return ToValue(L, idx, hooks, 0);
}

void LuaPushDynamicValue(lua_State* L, const DynamicValue& value, const LuaValueHooks* hooks) {
  PushValue(L, value, hooks, 0);
}

// Looks only at the outer type: a table holding a function passes here, yet Get raises an error on
// it. A missing argument passes and reads as none.
bool LuaStack<DynamicValue>::Is(lua_State* L, int idx) {
  const int type = lua_type(L, idx);
  return type == LUA_TNONE || type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER ||
         type == LUA_TSTRING || type == LUA_TTABLE;
}

DynamicValue LuaStack<DynamicValue>::Get(lua_State* L, int idx) { return LuaToDynamicValue(L, idx); }

void LuaStack<DynamicValue>::Push(lua_State* L, const DynamicValue& value) { LuaPushDynamicValue(L, value); }

}  // namespace corvid

#include "formats/workbook/workbook_module.h"

#include <cmath>
#include <string>

#include "formats/workbook/dbase.h"
#include "platform/lua/lua_bind.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

namespace {

constexpr int kMaxDepth = 64;

DynamicValue ToValue(lua_State* L, int idx, int depth);

DynamicValue NumberValue(lua_Number n) {
  if (std::floor(n) == n && std::isfinite(n)) {
    if (n >= -2147483648.0 && n <= 2147483647.0) return DynamicValue(static_cast<int32_t>(n));
    if (n >= -9223372036854775808.0 && n < 9223372036854775808.0) return DynamicValue(static_cast<int64_t>(n));
  }
  return DynamicValue(static_cast<double>(n));
}

DynamicValue TableValue(lua_State* L, int idx, int depth) {
  if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
  const size_t length = lua_objlen(L, idx);
  // A sequence 1..n with nothing else is an array; any other table a map.
  size_t count = 0;
  bool sequence = length > 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    ++count;
    if (sequence && (lua_type(L, -2) != LUA_TNUMBER || lua_tonumber(L, -2) < 1 ||
                     lua_tonumber(L, -2) > static_cast<lua_Number>(length) ||
                     std::floor(lua_tonumber(L, -2)) != lua_tonumber(L, -2)))
      sequence = false;
    lua_pop(L, 1);
  }
  if (sequence && count == length) {
    DynamicValue out = DynamicValue::MakeArray(TypeOf<DynamicValue>(), length);
    for (size_t i = 1; i <= length; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      out.Push(ToValue(L, -1, depth + 1));
      lua_pop(L, 1);
    }
    return out;
  }
  bool strings = true;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    strings = strings && lua_type(L, -2) == LUA_TSTRING;
    lua_pop(L, 1);
  }
  DynamicValue out = strings ? Dbase::NewMap(count) : DynamicValue::MakeMap(TypeOf<DynamicValue>(), TypeOf<DynamicValue>());
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    out.Set(ToValue(L, -2, depth + 1), ToValue(L, -1, depth + 1));
    lua_pop(L, 1);
  }
  return out;
}

DynamicValue ToValue(lua_State* L, int idx, int depth) {
  if (depth > kMaxDepth) luaL_error(L, "Dbase: tables nested deeper than %d levels", kMaxDepth);
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return DynamicValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: return NumberValue(lua_tonumber(L, idx));
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return DynamicValue(std::string_view(s, n));
    }
    case LUA_TTABLE: return TableValue(L, idx, depth);
    default:
      if (LuaStack<Dbase>::Is(L, idx)) return LuaStack<Dbase>::GetRef(L, idx)->Data();
      luaL_error(L, "Dbase: a %s cannot be stored", luaL_typename(L, idx));
  }
  return {};
}

void PushValue(lua_State* L, const DynamicValue& v, int depth) {
  if (depth > kMaxDepth) luaL_error(L, "Dbase: value nested deeper than %d levels", kMaxDepth);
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
        PushValue(L, item, depth + 1);
        lua_rawseti(L, -2, ++i);
      }
      return;
    }
    case ValueKind::Map:
      // Records stay records, so that nested ones keep their typed reads.
      if (Dbase::IsRecordMap(v)) return LuaStack<Dbase>::Push(L, Dbase(v));
      lua_createtable(L, 0, static_cast<int>(v.Size()));
      for (const MapEntry& e : v.Entries()) {
        PushValue(L, e.key, depth + 1);
        PushValue(L, e.value, depth + 1);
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

Dbase& Self(lua_State* L) { return *LuaStack<Dbase>::GetRef(L, 1); }

std::string KeyArg(lua_State* L, int idx) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, idx, &n);
  return std::string(s, n);
}

// Runs `body`, turning C++ errors (cast errors above all) into Lua errors.
template <class Fn>
int Guarded(lua_State* L, Fn&& body) {
  std::string error;
  try {
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  }
  return luaL_error(L, "%s", error.c_str());
}

int New(lua_State* L) {
  // Dbase.New(...) or Dbase:New(...): skip the class table.
  lua_getglobal(L, "Dbase");
  const int first = lua_gettop(L) > 1 && lua_rawequal(L, 1, -1) ? 2 : 1;
  lua_pop(L, 1);
  const int count = lua_gettop(L) - first + 1;
  return Guarded(L, [&] {
    if (count <= 0) {
      LuaStack<Dbase>::Push(L, Dbase());
    } else if (count == 1 && lua_type(L, first) == LUA_TNUMBER) {
      LuaStack<Dbase>::Push(L, Dbase(static_cast<size_t>(std::max<lua_Number>(0, lua_tonumber(L, first)))));
    } else if (count == 1 && lua_type(L, first) == LUA_TTABLE) {
      DynamicValue value = ToValue(L, first, 0);
      LuaStack<Dbase>::Push(L, value.IsMap() ? Dbase(value) : Dbase());
    } else if (count == 1 && LuaStack<Dbase>::Is(L, first)) {
      LuaStack<Dbase>::Push(L, Dbase(*LuaStack<Dbase>::GetRef(L, first)));
    } else {
      std::vector<DynamicValue> paras;
      paras.reserve(static_cast<size_t>(count));
      for (int i = first; i < first + count; ++i) paras.push_back(ToValue(L, i, 0));
      LuaStack<Dbase>::Push(L, Dbase(paras));
    }
    return 1;
  });
}

int Get(lua_State* L) {
  Dbase& db = Self(L);
  const std::string key = KeyArg(L, 2);
  return Guarded(L, [&] {
    PushValue(L, db.Get(key), 0);
    return 1;
  });
}

template <class T>
int GetTyped(lua_State* L) {
  Dbase& db = Self(L);
  const std::string key = KeyArg(L, 2);
  return Guarded(L, [&] {
    if constexpr (std::is_same_v<T, Dbase>) {
      LuaStack<Dbase>::Push(L, db.Get<Dbase>(key));
    } else if constexpr (std::is_same_v<T, std::string>) {
      const DynamicValue* v = db.Data().Find(std::string_view(key));
      if (!v || v->IsNone()) lua_pushnil(L);
      else LuaPush(L, db.Get<std::string>(key));
    } else if constexpr (std::is_same_v<T, bool>) {
      lua_pushboolean(L, db.Get<bool>(key));
    } else {
      lua_pushnumber(L, static_cast<lua_Number>(db.Get<T>(key)));
    }
    return 1;
  });
}

int Set(lua_State* L) {
  Dbase& db = Self(L);
  const std::string key = KeyArg(L, 2);
  return Guarded(L, [&] {
    db.Set(key, ToValue(L, 3, 0));
    return 0;
  });
}

int ContainsKey(lua_State* L) {
  lua_pushboolean(L, Self(L).ContainsKey(KeyArg(L, 2)));
  return 1;
}

int Remove(lua_State* L) {
  lua_pushboolean(L, Self(L).Remove(KeyArg(L, 2)));
  return 1;
}

int Clear(lua_State* L) {
  Self(L).Clear();
  return 0;
}

int Keys(lua_State* L) {
  Dbase& db = Self(L);
  lua_createtable(L, static_cast<int>(db.Count()), 0);
  int i = 0;
  for (const MapEntry& e : db) {
    PushValue(L, e.key, 0);
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

int Values(lua_State* L) {
  Dbase& db = Self(L);
  return Guarded(L, [&] {
    lua_createtable(L, static_cast<int>(db.Count()), 0);
    int i = 0;
    for (const MapEntry& e : db) {
      PushValue(L, e.value, 0);
      lua_rawseti(L, -2, ++i);
    }
    return 1;
  });
}

int ToTable(lua_State* L) {
  Dbase& db = Self(L);
  return Guarded(L, [&] {
    lua_createtable(L, 0, static_cast<int>(db.Count()));
    for (const MapEntry& e : db) {
      PushValue(L, e.key, 0);
      PushValue(L, e.value, 0);
      lua_settable(L, -3);
    }
    return 1;
  });
}

size_t Count(const Dbase& db) { return db.Count(); }

}  // namespace

void RegisterWorkbookLua(LuaBinder& binder) {
  binder.Class<Dbase>("Dbase")
      .RawFunction("New", &New)
      .RawMethod("Get", &Get)
      .RawMethod("GetInt", &GetTyped<int32_t>)
      .RawMethod("GetLong", &GetTyped<int64_t>)
      .RawMethod("GetFloat", &GetTyped<float>)
      .RawMethod("GetDouble", &GetTyped<double>)
      .RawMethod("GetBool", &GetTyped<bool>)
      .RawMethod("GetString", &GetTyped<std::string>)
      .RawMethod("GetDbase", &GetTyped<Dbase>)
      .RawMethod("Set", &Set)
      .RawMethod("Add", &Set)
      .RawMethod("ContainsKey", &ContainsKey)
      .RawMethod("Remove", &Remove)
      .RawMethod("Clear", &Clear)
      .RawMethod("Keys", &Keys)
      .RawMethod("Values", &Values)
      .RawMethod("ToTable", &ToTable)
      .Property<&Count>("Count");
}

void InstallWorkbookModule() {
  static const bool installed = [] {
    AddLuaRegistrar("workbook", &RegisterWorkbookLua);
    return true;
  }();
  (void)installed;
}

}  // namespace corvid

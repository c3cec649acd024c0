#include "formats/workbook/workbook_module.h"

#include <algorithm>
#include <string>

#include "formats/workbook/dbase.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_dynamic_value.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

namespace {

// Records travel as Dbase objects both ways, so that nested ones keep their
// typed reads; everything else is the binding layer's plain conversion.
bool ReadDbase(lua_State* L, int idx, DynamicValue& out) {
  if (!LuaStack<Dbase>::Is(L, idx)) return false;
  out = LuaStack<Dbase>::GetRef(L, idx)->Data();
  return true;
}

// Returning false pushes nothing and leaves the map to the plain conversion; true means exactly
// one value was pushed.
bool PushRecord(lua_State* L, const DynamicValue& map) {
  if (!Dbase::IsRecordMap(map)) return false;
  LuaStack<Dbase>::Push(L, Dbase(map));
  return true;
}

constexpr LuaValueHooks kRecordHooks{.read = &ReadDbase, .push_map = &PushRecord};

DynamicValue ToValue(lua_State* L, int idx) { return LuaToDynamicValue(L, idx, &kRecordHooks); }
void PushValue(lua_State* L, const DynamicValue& v) { LuaPushDynamicValue(L, v, &kRecordHooks); }

Dbase& Self(lua_State* L) { return *LuaStack<Dbase>::GetRef(L, 1); }

std::string KeyArg(lua_State* L, int idx) {
  size_t n = 0;
  // Taking the length keeps keys with embedded zero bytes whole. Numbers pass as well: 5 becomes
  // the key "5".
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
  // Raised after the handler has ended, from a copy of the message, because luaL_error does not
  // return. The "%s" keeps a percent sign in the message from being read as a format.
  return luaL_error(L, "%s", error.c_str());
}

int New(lua_State* L) {
  // Dbase.New(...) or Dbase:New(...): skip the class table.
  lua_getglobal(L, "Dbase");
  // The global now lies on top. With no arguments it sits in slot 1 itself, hence the test for
  // more than one slot before comparing.
  const int first = lua_gettop(L) > 1 && lua_rawequal(L, 1, -1) ? 2 : 1;
  lua_pop(L, 1);
  // Dbase:New("k", 1) has 3 slots and first = 2, so count is 2; Dbase:New() gives 1 - 2 + 1 = 0.
  const int count = lua_gettop(L) - first + 1;
  return Guarded(L, [&] {
    if (count <= 0) {
      LuaStack<Dbase>::Push(L, Dbase());
    } else if (count == 1 && lua_type(L, first) == LUA_TNUMBER) {
      // A lone number is a capacity. Negatives become 0 before the cast, which is undefined for
      // them.
      LuaStack<Dbase>::Push(L, Dbase(static_cast<size_t>(std::max<lua_Number>(0, lua_tonumber(L, first)))));
    } else if (count == 1 && lua_type(L, first) == LUA_TTABLE) {
      DynamicValue value = ToValue(L, first);
      LuaStack<Dbase>::Push(L, value.IsMap() ? Dbase(value) : Dbase());
    } else if (count == 1 && LuaStack<Dbase>::Is(L, first)) {
      LuaStack<Dbase>::Push(L, Dbase(*LuaStack<Dbase>::GetRef(L, first)));
    } else {
      std::vector<DynamicValue> paras;
      paras.reserve(static_cast<size_t>(count));
      for (int i = first; i < first + count; ++i) paras.push_back(ToValue(L, i));
      LuaStack<Dbase>::Push(L, Dbase(paras));
    }
    return 1;
  });
}

int Get(lua_State* L) {
  Dbase& db = Self(L);
  const std::string key = KeyArg(L, 2);
  return Guarded(L, [&] {
    PushValue(L, db.Get(key));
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
      // An absent key and a stored none both give nil here; the other types go straight to the
      // typed read.
      const DynamicValue* v = db.Data().Find(std::string_view(key));
      if (!v || v->IsNone()) lua_pushnil(L);
      else LuaPush(L, db.Get<std::string>(key));
    } else if constexpr (std::is_same_v<T, bool>) {
      lua_pushboolean(L, db.Get<bool>(key));
    } else {
      // Integers travel as lua_Number; where that is a double they are exact up to 2^53.
      lua_pushnumber(L, static_cast<lua_Number>(db.Get<T>(key)));
    }
    return 1;
  });
}

int Set(lua_State* L) {
  Dbase& db = Self(L);
  const std::string key = KeyArg(L, 2);
  return Guarded(L, [&] {
    db.Set(key, ToValue(L, 3));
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
    PushValue(L, e.key);
    // Pops the value into the table below it. Values walks the same order, so equal positions
    // match while the object is unchanged.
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
      PushValue(L, e.value);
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
      // lua_settable pops key and value, leaving the table on top. Nested records stay Dbase
      // objects; they are not unfolded into tables.
      PushValue(L, e.key);
      PushValue(L, e.value);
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
  // A local static is initialised once, so repeated calls register a single time.
  static const bool installed = [] {
    AddLuaRegistrar("workbook", &RegisterWorkbookLua);
    return true;
  }();
  (void)installed;
}

}  // namespace corvid

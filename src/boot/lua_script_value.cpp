#include "boot/lua_script_value.h"

#include <mutex>
#include <unordered_map>

#include "platform/lua/lua_call.h"

namespace corvid {

namespace {
std::mutex g_pushers_mutex;
std::unordered_map<std::type_index, ScriptAnyPusher>& Pushers() {
  static std::unordered_map<std::type_index, ScriptAnyPusher> pushers;
  return pushers;
}
}  // namespace

// A null ref fails both casts and gives nullptr. The result points into the object behind ref, so
// it must not outlive it.
const LuaRef* LuaRefOf(const ScriptRef* ref) {
  if (auto* f = dynamic_cast<const LuaScriptFunction*>(ref)) return &f->Function();
  if (auto* r = dynamic_cast<const LuaScriptRef*>(ref)) return &r->Ref();
  return nullptr;
}

bool LuaScriptRef::SameAs(const ScriptRef& other) const {
  const LuaRef* o = LuaRefOf(&other);
  return o && ref_.RawEquals(*o);
}

bool LuaScriptFunction::SameAs(const ScriptRef& other) const {
  const LuaRef* o = LuaRefOf(&other);
  return o && fn_.RawEquals(*o);
}

bool LuaScriptFunction::CallChecked(std::span<const ScriptValue> args) {
  lua_State* L = fn_.State();
  if (!L) return false;
  const int base = lua_detail::BeginCall(L, fn_);
  // Lua does not grow its stack on a push, so room for the arguments is reserved before the loop.
  luaL_checkstack(L, static_cast<int>(args.size()) + 2, "too many arguments");
  for (const ScriptValue& v : args) PushScriptValue(L, v);
  return lua_detail::FinishCall(L, base, static_cast<int>(args.size()), 0);
}

void RegisterScriptAnyPusher(std::type_index type, ScriptAnyPusher pusher) {
  std::lock_guard<std::mutex> lock(g_pushers_mutex);
  // Registering a type again replaces its earlier pusher.
  Pushers()[type] = pusher;
}

void PushScriptValue(lua_State* L, const ScriptValue& value) {
  struct Visitor {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    // A double holds whole numbers exactly up to 2^53, so 9007199254740993 arrives in Lua as
    // 9007199254740992.
    void operator()(int64_t i) const { lua_pushnumber(L, static_cast<lua_Number>(i)); }
    void operator()(double d) const { lua_pushnumber(L, d); }
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const ScriptRefPtr& r) const { LuaStack<ScriptRefPtr>::Push(L, r); }
    void operator()(const std::any& a) const {
      ScriptAnyPusher pusher = nullptr;
      if (a.has_value()) {
        // The lock covers just the lookup. The pusher runs after it is released, so it can push
        // another std::any without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_pushers_mutex);
        auto it = Pushers().find(std::type_index(a.type()));
        if (it != Pushers().end()) pusher = it->second;
      }
      pusher ? pusher(L, a) : lua_pushnil(L);
    }
  };
  std::visit(Visitor{L}, value);
}

ScriptValue ToScriptValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER: {
      const lua_Number n = lua_tonumber(L, idx);
      // The range tests come first because casting a double outside int64_t is undefined. 3.0
      // becomes the integer 3, 3.5 truncates to 3 and differs so it stays a double, and NaN fails
      // the comparisons and stays a double.
      if (n > -9.2e18 && n < 9.2e18 && n == static_cast<lua_Number>(static_cast<int64_t>(n)))
        return static_cast<int64_t>(n);
      return n;
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return std::string(s, len);
    }
    case LUA_TNIL:
    case LUA_TNONE: return std::monostate{};
    default: return LuaStack<ScriptRefPtr>::Get(L, idx);
  }
}

}  // namespace corvid

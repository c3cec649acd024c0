#pragma once
// Conversions between C++ values and Lua values: LuaStack<T> for every type
// the binding passes, and LuaPush / LuaGet on top of it.
//
// Script conventions: enumerations are integers; none is nil; vectors are
// sequences; byte vectors are strings; maps are tables; LuaFunction /
// LuaTable parameters take functions and tables; a registered class travels
// in a box (lua_box.h). A value of the wrong kind raises "bad argument #2 'v2'
// to 'ClientUtil.CompareVersion' (string expected, got nil)".
#include <lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lua/lua_box.h"
#include "platform/lua/lua_ref.h"

namespace corvid {

template <class T>
struct LuaStack<Handle<T>> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return LuaStack<T*>::Is(L, idx); }
  static Handle<T> Get(lua_State* L, int idx) { return Handle<T>(LuaStack<T*>::Get(L, idx)); }
  static void Push(lua_State* L, const Handle<T>& h) { LuaStack<T*>::Push(L, h.Get()); }
};

// ---- conversions ----

// Registered classes (anything without its own conversion below): boxes.
template <class T>
struct LuaStack {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static constexpr bool kBoxed = true;
  static bool Is(lua_State* L, int idx) {
    lua_detail::Box* b = lua_detail::ToBox(L, idx);
    return b && lua_detail::CastBox<T>(b);
  }
  static T* GetRef(lua_State* L, int idx) {
    lua_detail::Box* b = lua_detail::ToBox(L, idx);
    T* p = b ? lua_detail::CastBox<T>(b) : nullptr;
    if (!p) lua_detail::ClassError(L, idx, &lua_detail::ClassOf<T>());
    return p;
  }
  static T Get(lua_State* L, int idx) { return *GetRef(L, idx); }
  static void Push(lua_State* L, const T& v) { lua_detail::PushValue<T>(L, v); }
  static void Push(lua_State* L, T&& v) { lua_detail::PushValue<T>(L, std::move(v)); }
};

template <class T>
struct LuaStack<T*> {
  static constexpr bool kBoxed = false;
  using U = std::remove_cv_t<T>;
  static bool Is(lua_State* L, int idx) { return lua_isnil(L, idx) || LuaStack<U>::Is(L, idx); }
  static T* Get(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? nullptr : LuaStack<U>::GetRef(L, idx); }
  static void Push(lua_State* L, T* p) { lua_detail::PushBorrowed(L, p); }
};

template <class T>
struct LuaStack<std::shared_ptr<T>> {
  static constexpr bool kBoxed = false;
  using U = std::remove_cv_t<T>;
  // A record that Lua holds by value (made by a script's constructor call,
  // say) is copied into a new shared object, as an assignment to a plain
  // record field copies it; engine objects are never copied.
  static constexpr bool kCopies =
      std::is_copy_constructible_v<U> && !std::is_polymorphic_v<U> && !std::is_base_of_v<Object, U>;
  static bool Is(lua_State* L, int idx) {
    lua_detail::Box* b = lua_detail::ToBox(L, idx);
    return lua_isnil(L, idx) ||
           (b && (b->kind == lua_detail::BoxKind::Shared || kCopies) && lua_detail::CastBox<U>(b));
  }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    lua_detail::Box* b = lua_detail::ToBox(L, idx);
    U* p = b ? lua_detail::CastBox<U>(b) : nullptr;
    if (p && b->kind == lua_detail::BoxKind::Shared)
      return std::shared_ptr<T>(*static_cast<std::shared_ptr<void>*>(lua_detail::BoxStorage(b)), p);
    if constexpr (kCopies) {
      if (p) return std::make_shared<U>(*p);
    }
    lua_detail::ClassError(L, idx, &lua_detail::ClassOf<U>());
    return nullptr;
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& p) { lua_detail::PushShared<T>(L, p); }
};

template <>
struct LuaStack<bool> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) lua_detail::TypeError(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct LuaStack<T> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    const lua_Number n = lua_tonumber(L, idx);
    if (n == 0 && !lua_isnumber(L, idx)) lua_detail::TypeError(L, idx, "number");
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(n);
    } else {
      // Out-of-range values would be undefined as a cast; they are an argument error.
      // The upper bound is 2^digits, exclusive: max() of a 64-bit type rounds up to it.
      if (!(n >= static_cast<lua_Number>(std::numeric_limits<T>::min()) &&
            n < std::ldexp(lua_Number{1}, std::numeric_limits<T>::digits)))
        lua_detail::TypeError(L, idx, "number in range");
      return static_cast<T>(n);
    }
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

// Enumerations are their integers.
template <class E>
  requires std::is_enum_v<E>
struct LuaStack<E> {
  static constexpr bool kBoxed = false;
  using U = std::underlying_type_t<E>;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static E Get(lua_State* L, int idx) { return static_cast<E>(LuaStack<U>::Get(L, idx)); }
  static void Push(lua_State* L, E v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v))); }
};

template <>
struct LuaStack<std::string> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    if (!s) lua_detail::TypeError(L, idx, "string");
    return std::string(s, n);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

// Valid while the Lua string stays on the stack (the length of a call).
template <>
struct LuaStack<std::string_view> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    if (!s) lua_detail::TypeError(L, idx, "string");
    return std::string_view(s, n);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct LuaStack<const char*> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int idx) {
    const char* s = lua_tostring(L, idx);
    if (!s) lua_detail::TypeError(L, idx, "string");
    return s;
  }
  static void Push(lua_State* L, const char* v) { v ? lua_pushstring(L, v) : lua_pushnil(L); }
};

// Byte arrays are Lua strings.
template <class B>
  requires(std::is_same_v<B, uint8_t> || std::is_same_v<B, char> || std::is_same_v<B, std::byte>)
struct LuaStack<std::vector<B>> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::vector<B> Get(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    if (!s) lua_detail::TypeError(L, idx, "string");
    const B* p = reinterpret_cast<const B*>(s);
    return std::vector<B>(p, p + n);
  }
  static void Push(lua_State* L, const std::vector<B>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
};

// Other vectors are sequences.
template <class T>
struct LuaStack<std::vector<T>> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_istable(L, idx); }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) lua_detail::TypeError(L, idx, "table");
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    const size_t n = lua_objlen(L, idx);
    std::vector<T> out;
    out.reserve(n);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      if constexpr (LuaStack<T>::kBoxed) {
        out.push_back(*LuaStack<T>::GetRef(L, -1));
      } else {
        out.push_back(LuaStack<T>::Get(L, -1));
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      LuaStack<T>::Push(L, v[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
};

template <class Map>
struct LuaMapStack {
  using K = typename Map::key_type;
  using V = typename Map::mapped_type;
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_istable(L, idx); }
  static Map Get(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) lua_detail::TypeError(L, idx, "table");
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    Map out;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // Keys are converted from a copy: lua_tolstring on the key itself would confuse lua_next.
      lua_pushvalue(L, -2);
      K k = LuaStack<K>::Get(L, -1);
      lua_pop(L, 1);
      if constexpr (LuaStack<V>::kBoxed) {
        out.emplace(std::move(k), *LuaStack<V>::GetRef(L, -1));
      } else {
        out.emplace(std::move(k), LuaStack<V>::Get(L, -1));
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const Map& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      LuaStack<K>::Push(L, k);
      LuaStack<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
};
template <class K, class V, class C, class A>
struct LuaStack<std::map<K, V, C, A>> : LuaMapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct LuaStack<std::unordered_map<K, V, H, E, A>> : LuaMapStack<std::unordered_map<K, V, H, E, A>> {};

// Dynamic values are plain Lua values (lua_dynamic_value.h has the rules,
// and the hooks for a subsystem's own classes).
class DynamicValue;
template <>
struct LuaStack<DynamicValue> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx);
  static DynamicValue Get(lua_State* L, int idx);
  static void Push(lua_State* L, const DynamicValue& value);
};

// None is nil.
template <class T>
struct LuaStack<std::optional<T>> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || LuaStack<T>::Is(L, idx); }
  static std::optional<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    if constexpr (LuaStack<T>::kBoxed) {
      return *LuaStack<T>::GetRef(L, idx);
    } else {
      return LuaStack<T>::Get(L, idx);
    }
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      LuaStack<T>::Push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
};

template <>
struct LuaStack<std::nullptr_t> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

// Any value; nil gives an empty reference.
template <>
struct LuaStack<LuaRef> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State*, int) { return true; }
  static LuaRef Get(lua_State* L, int idx) { return LuaRef::FromStack(L, idx); }
  static void Push(lua_State* L, const LuaRef& r) { r.Push(L); }
};

// Functions and tables (nil gives an empty reference).
template <class R, int kType>
struct LuaTypedRefStack {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == kType; }
  static R Get(lua_State* L, int idx) {
    if (!Is(L, idx)) lua_detail::TypeError(L, idx, lua_typename(L, kType));
    return R(LuaRef::FromStack(L, idx));
  }
  static void Push(lua_State* L, const R& r) { r.Push(L); }
};
template <>
struct LuaStack<LuaFunction> : LuaTypedRefStack<LuaFunction, LUA_TFUNCTION> {};
template <>
struct LuaStack<LuaTable> : LuaTypedRefStack<LuaTable, LUA_TTABLE> {};

// Pushes a C++ value as its Lua value.
template <class T>
void LuaPush(lua_State* L, const T& v) {
  if constexpr (std::is_array_v<T>) {
    LuaStack<const char*>::Push(L, v);
  } else {
    LuaStack<std::remove_cv_t<T>>::Push(L, v);
  }
}
// Reads the value at `idx` as T, raising a Lua error on a mismatch.
template <class T>
T LuaGet(lua_State* L, int idx) {
  if constexpr (LuaStack<T>::kBoxed) {
    return *LuaStack<T>::GetRef(L, idx);
  } else {
    return LuaStack<T>::Get(L, idx);
  }
}

}  // namespace corvid

#pragma once
// The binding of boot's script values: ScriptRef / ScriptFunction over Lua
// registry references, and the conversions that let registered functions
// take and return ScriptFunctionPtr, ScriptRefPtr and ScriptValue. A native
// object carried in a ScriptValue's std::any is pushed through the pusher
// registered for its type (RegisterScriptAnyType<T>(), e.g. for
// EasyTouchEventArgs); an unknown type arrives as nil. Main thread only.
#include <any>
#include <functional>
#include <memory>
#include <typeindex>

#include "boot/script_value.h"
#include "platform/lua/lua_stack.h"

namespace corvid {

class LuaScriptRef : public ScriptRef {
 public:
  explicit LuaScriptRef(LuaRef ref) : ref_(std::move(ref)) {}
  bool SameAs(const ScriptRef& other) const override;
  const LuaRef& Ref() const { return ref_; }

 private:
  LuaRef ref_;
};

class LuaScriptFunction : public ScriptFunction {
 public:
  explicit LuaScriptFunction(LuaFunction fn) : fn_(std::move(fn)) {}
  bool SameAs(const ScriptRef& other) const override;
  void Call(std::span<const ScriptValue> args) override { CallChecked(args); }
  bool CallChecked(std::span<const ScriptValue> args) override;
  bool Alive() const override { return fn_.Valid(); }
  const LuaFunction& Function() const { return fn_; }

 private:
  LuaFunction fn_;
};

// The Lua value behind a script reference made by this layer (else invalid).
const LuaRef* LuaRefOf(const ScriptRef* ref);

using ScriptAnyPusher = void (*)(lua_State* L, const std::any& value);
void RegisterScriptAnyPusher(std::type_index type, ScriptAnyPusher pusher);
template <class T>
void RegisterScriptAnyType() {
  RegisterScriptAnyPusher(typeid(T), [](lua_State* L, const std::any& v) { LuaPush(L, std::any_cast<const T&>(v)); });
}

void PushScriptValue(lua_State* L, const ScriptValue& value);
ScriptValue ToScriptValue(lua_State* L, int idx);

template <>
struct LuaStack<ScriptFunctionPtr> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_isfunction(L, idx); }
  static ScriptFunctionPtr Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    if (!lua_isfunction(L, idx)) lua_detail::TypeError(L, idx, "function");
    return std::make_shared<LuaScriptFunction>(LuaFunction(LuaRef::FromStack(L, idx)));
  }
  static void Push(lua_State* L, const ScriptFunctionPtr& f) {
    const LuaRef* r = LuaRefOf(f.get());
    r ? r->Push(L) : lua_pushnil(L);
  }
};

template <>
struct LuaStack<ScriptRefPtr> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State*, int) { return true; }
  static ScriptRefPtr Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    if (lua_isfunction(L, idx)) return std::make_shared<LuaScriptFunction>(LuaFunction(LuaRef::FromStack(L, idx)));
    return std::make_shared<LuaScriptRef>(LuaRef::FromStack(L, idx));
  }
  static void Push(lua_State* L, const ScriptRefPtr& f) {
    const LuaRef* r = LuaRefOf(f.get());
    r ? r->Push(L) : lua_pushnil(L);
  }
};

template <>
struct LuaStack<ScriptValue> {
  static constexpr bool kBoxed = false;
  static bool Is(lua_State*, int) { return true; }
  static ScriptValue Get(lua_State* L, int idx) { return ToScriptValue(L, idx); }
  static void Push(lua_State* L, const ScriptValue& v) { PushScriptValue(L, v); }
};

}  // namespace corvid

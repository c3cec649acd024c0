#pragma once
// References from native code to script values (functions, tables, anything)
// held in the Lua registry. A reference is shared: copies name the same
// registry slot, which is released when the last copy goes, or all at once
// when the state is disposed (the reference then reads as invalid). Main
// thread only, like the state itself.
//
// This header stays free of lua.h so that public headers can hold references;
// the call templates (LuaFunction::Call / Invoke, LuaTable::Get / Set) are
// defined in platform/lua/lua_call.h, which the calling .cpp includes.
#include <memory>
#include <optional>
#include <string>

struct lua_State;

namespace corvid {

namespace lua_detail {
// Shared by a state and every reference into it; `L` turns null on dispose.
struct StateLife {
  lua_State* L = nullptr;
};
struct RefSlot {
  RefSlot(std::shared_ptr<StateLife> life, int ref) : life(std::move(life)), ref(ref) {}
  ~RefSlot();
  RefSlot(const RefSlot&) = delete;
  RefSlot& operator=(const RefSlot&) = delete;
  std::shared_ptr<StateLife> life;
  int ref;
};
}  // namespace lua_detail

class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `index` of L's stack (the stack is left as it
  // is). nil gives an empty reference.
  static LuaRef FromStack(lua_State* L, int index);

  // Holds a value and its state is still alive.
  bool Valid() const { return slot_ && slot_->life->L != nullptr; }
  explicit operator bool() const { return Valid(); }
  // The main thread of the owning state, or null.
  lua_State* State() const { return Valid() ? slot_->life->L : nullptr; }
  // Pushes the value (nil when invalid) onto L, which must belong to the same state.
  void Push(lua_State* L) const;
  // The same Lua value: identity for tables, functions and userdata. Two
  // invalid references are equal.
  bool RawEquals(const LuaRef& other) const;
  // Lua type tag of the value (LUA_TNIL .. LUA_TTHREAD), -1 when invalid.
  int Type() const;
  // What `tostring` gives for the value ("nil" when invalid).
  std::string ToString() const;
  void Reset() { slot_.reset(); }

 protected:
  std::shared_ptr<lua_detail::RefSlot> slot_;
};

// A reference that is a Lua function (or empty).
class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  explicit LuaFunction(LuaRef ref) : LuaRef(std::move(ref)) {}

  // Calls with the arguments. A script error is logged with its traceback
  // and gives false; an invalid reference gives false without a word.
  template <class... A>
  bool Call(const A&... args) const;
  // Calls and converts the first result to R; none on error or mismatch.
  template <class R, class... A>
  std::optional<R> Invoke(const A&... args) const;
};

// A reference that is a Lua table (or empty).
class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  explicit LuaTable(LuaRef ref) : LuaRef(std::move(ref)) {}

  template <class V>
  std::optional<V> Get(const std::string& key) const;
  template <class V>
  void Set(const std::string& key, const V& value) const;
};

}  // namespace corvid

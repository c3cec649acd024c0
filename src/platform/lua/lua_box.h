#pragma once
// The boxes of the Lua binding: how a C++ object lives inside a Lua value.
//
// Objects reach Lua as boxes (userdata): a copy owned by Lua (values and
// `std::shared_ptr`), a borrowed pointer (`T*`, `T&` results: the native side
// keeps the object alive), or a handle for engine objects, which reads as
// destroyed once the object is gone (IsNil(obj) is then true, and any use
// raises an error saying the object was destroyed). The errors that name the
// running function and its argument are raised from here too.
// Implemented in lua_bind.cpp; Lua's own thread rules apply (one state, one thread).
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/core/object.h"

namespace corvid {

template <class T>
struct LuaStack;

// The remaining arguments of a call, for a last parameter of this type.
struct LuaStackArgs {
  lua_State* L;
  int first;  // stack index of the first one
  int count;
};

// Engine objects travel as handles (below); other types may specialise this.
template <class T>
struct LuaHandlePolicy {
  static constexpr bool kEnabled = false;
};

namespace lua_detail {

// What the binding knows of a C++ class; one per type for the process.
struct ClassInfo {
  const char* cpp_name;
  std::string name;                      // script name, "Engine.EventSystem"
  const ClassInfo* base = nullptr;       // registered base class
  void* (*to_base)(void*) = nullptr;     // this class's pointer to the base's
};

// Records `info` under its dynamic type for polymorphic pushes.
void RememberClass(const std::type_info& type, ClassInfo* info);
const ClassInfo* FindClass(const std::type_info& type);

template <class T>
ClassInfo& ClassOf() {
  static ClassInfo info{typeid(T).name(), {}};
  return info;
}

enum class BoxKind : uint8_t { Pointer, Value, Shared, Handle };

// The userdata block of every native object seen by Lua; owned storage follows it.
struct MemberIndex;

struct Box {
  const ClassInfo* cls;
  const MemberIndex* members;  // this state's instance members of the class
  void* ptr;                   // the object (Pointer, Value, Shared)
  void* (*resolve)(Box*);      // Handle: the live object or null
  void (*destroy)(Box*);       // owned storage to destroy on collection
  BoxKind kind;
};
inline constexpr size_t kBoxHeader = (sizeof(Box) + 7) & ~size_t{7};
inline void* BoxStorage(Box* b) { return reinterpret_cast<char*>(b) + kBoxHeader; }
inline void* BoxObject(Box* b) { return b->resolve ? b->resolve(b) : b->ptr; }

// Pointer to `want` inside the object of class `have`, walking up the
// registered bases; null when `want` is not `have` or one of its bases.
void* Upcast(const ClassInfo* have, void* p, const ClassInfo* want);

template <class T>
T* CastBox(Box* b) {
  const ClassInfo* want = &ClassOf<T>();
  void* p = BoxObject(b);
  if (b->cls == want || !p) return static_cast<T*>(p);
  return static_cast<T*>(Upcast(b->cls, p, want));
}

// The box at `idx` when it is one of ours, else null.
inline Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  lua_rawget(L, LUA_REGISTRYINDEX);  // registry[metatable] is true for class metatables
  const bool ours = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return ours ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

// Raise Lua errors that name the running function and the argument.
[[noreturn]] void TypeError(lua_State* L, int idx, const char* expected);
[[noreturn]] void ClassError(lua_State* L, int idx, const ClassInfo* want);
[[noreturn]] void RaiseError(lua_State* L, const char* message);
// After a C++ exception: "<function>: <what>".
[[noreturn]] void NativeError(lua_State* L, const char* what);
const char* TypeNameAt(lua_State* L, int idx);

// New box of `cls` with `storage` bytes after the header, its metatable set.
Box* NewBox(lua_State* L, const ClassInfo* cls, size_t storage, BoxKind kind);
void PushPointer(lua_State* L, const ClassInfo* cls, void* p);

template <class T>
void PushBorrowed(lua_State* L, T* p) {
  if (!p) return lua_pushnil(L);
  using U = std::remove_cv_t<T>;
  if constexpr (LuaHandlePolicy<U>::kEnabled) {
    LuaHandlePolicy<U>::Push(L, const_cast<U*>(p));
  } else if constexpr (std::is_polymorphic_v<U>) {
    if (typeid(*p) != typeid(U)) {
      if (const ClassInfo* dyn = FindClass(typeid(*p))) {
        return PushPointer(L, dyn, const_cast<void*>(dynamic_cast<const void*>(p)));
      }
    }
    PushPointer(L, &ClassOf<U>(), const_cast<U*>(p));
  } else {
    PushPointer(L, &ClassOf<U>(), const_cast<U*>(p));
  }
}

template <class T>
void DestroyValue(Box* b) {
  static_cast<T*>(b->ptr)->~T();
}

template <class T, class V>
void PushValue(lua_State* L, V&& value) {
  static_assert(alignof(T) <= 8, "over-aligned values go in a std::shared_ptr");
  Box* b = NewBox(L, &ClassOf<T>(), sizeof(T), BoxKind::Value);
  b->ptr = new (BoxStorage(b)) T(std::forward<V>(value));
  if constexpr (!std::is_trivially_destructible_v<T>) b->destroy = &DestroyValue<T>;
}

void DestroyShared(Box* b);
template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> p) {
  if (!p) return lua_pushnil(L);
  Box* b = NewBox(L, &ClassOf<std::remove_cv_t<T>>(), sizeof(std::shared_ptr<void>), BoxKind::Shared);
  b->ptr = const_cast<std::remove_cv_t<T>*>(p.get());
  new (BoxStorage(b)) std::shared_ptr<void>(std::const_pointer_cast<std::remove_cv_t<T>>(std::move(p)));
  b->destroy = &DestroyShared;
}

// Engine objects: the box keeps the object's life record and reads as
// destroyed (null) once the object is gone. A dead object pushes as nil.
void* ResolveHandle(Box* b);
void DestroyHandle(Box* b);
void PushHandle(lua_State* L, const ClassInfo* cls, void* p, const Object* object);

}  // namespace lua_detail

template <class T>
  requires std::is_base_of_v<Object, T>
struct LuaHandlePolicy<T> {
  static constexpr bool kEnabled = true;
  static void Push(lua_State* L, T* p) {
    if (!Object::IsAlive(p)) return lua_pushnil(L);  // a destroyed object is nil to the scripts
    if (typeid(*p) != typeid(T)) {
      if (const lua_detail::ClassInfo* dyn = lua_detail::FindClass(typeid(*p))) {
        return lua_detail::PushHandle(L, dyn, const_cast<void*>(dynamic_cast<const void*>(p)), p);
      }
    }
    lua_detail::PushHandle(L, &lua_detail::ClassOf<T>(), p, p);
  }
};


}  // namespace corvid

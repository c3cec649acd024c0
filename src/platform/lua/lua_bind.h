#pragma once
// Class registration and value conversion between C++ and Lua: the binding
// layer that every subsystem uses to offer its classes to the scripts.
//
//   void RegisterBoot(LuaBinder& b) {
//     b.Class<ClientUtil>("ClientUtil")
//         .Function<&ClientUtil::CompareVersion>("CompareVersion", "v1, v2");
//     b.Class<GameSettings>("GameSettings")
//         .StaticProperty<&GameSettings::Instance>("Instance")
//         .Method<&GameSettings::Init>("Init")
//         .Field<&GameSettings::config>("config");
//     b.Class<Startup>("Startup").Base<Component>()
//         .Enum<Startup::DebugMode>("DebugMode", {{"DEFAULT", ...}, {"DEBUG", ...}});
//     b.Enum<TagLog>("TagLog", {{"Hotfix", TagLog::Hotfix}, ...});
//   }
//
// Script conventions: a class is a global by its name, or a field of a
// namespace table ("Engine.EventSystem"); statics with a dot, methods with a
// colon, fields and properties as `obj.name`; enumerations are tables of
// integers; none is nil; vectors are sequences; byte vectors are strings;
// LuaFunction / LuaTable parameters take functions and tables. A call with a
// wrong argument raises "bad argument #2 'v2' to 'ClientUtil.CompareVersion'
// (string expected, got nil)"; a C++ exception from the callee becomes a Lua
// error; neither can crash the process.
//
// Objects reach Lua as boxes (userdata): a copy owned by Lua (values and
// `std::shared_ptr`), a borrowed pointer (`T*`, `T&` results: the native side
// keeps the object alive), or a handle for engine objects, which reads as
// destroyed once the object is gone (IsNil(obj) is then true, and any use
// raises an error saying the object was destroyed).
//
// The templates bind functions and members as template arguments, so every
// binding is a direct call with no lookup beyond the Lua table access.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lua/lua_ref.h"
#include "platform/lua/lua_state.h"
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

// Per-state registration steps (lua_bind.cpp).
struct ClassTables {
  int class_table;    // statics, enumerations, nested classes
  int members;        // instance members (functions and accessors)
  int statics;        // static accessors
  MemberIndex* index;  // the instance members again, keyed by interned name, for __index
};
ClassTables BeginClass(lua_State* L, ClassInfo* cls, std::string_view name);
void SetBase(lua_State* L, const ClassTables& t, ClassInfo* base);
// An accessor: a pair of function pointers stored as userdata under `name`.
using Getter = int (*)(lua_State*, Box*);
using Setter = void (*)(lua_State*, Box*, int value_index);
// With `index` (instance members) the member also goes into the fast index.
void AddAccessor(lua_State* L, int table, const char* name, Getter get, Setter set, MemberIndex* index = nullptr);
// A C function whose first upvalue carries "<qualified name>\0<argument names>".
void AddFunction(lua_State* L, int table, const char* name, const std::string& qualified,
                 const char* arg_names, lua_CFunction fn, MemberIndex* index = nullptr);
void SetCallable(lua_State* L, const ClassTables& t, const std::string& qualified, lua_CFunction ctor);
// Pushes the table at a dotted global path, creating missing tables.
void PushPath(lua_State* L, std::string_view dotted);
void SetPathValue(lua_State* L, std::string_view dotted);  // pops the value into the path

// ---- function traits ----

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Class = void;
  using Args = std::tuple<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
  using Ret = R;
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
  using Class = C;
  using Value = V;
};

// ---- arguments ----

template <class A>
struct Arg {
  using D = std::remove_cvref_t<A>;
  static constexpr bool kState = std::is_same_v<D, lua_State*>;
  static constexpr bool kRest = std::is_same_v<D, LuaStackArgs>;
  static constexpr int kSlots = kState ? 0 : 1;
  static constexpr bool kByPtr = !kState && !kRest && LuaStack<D>::kBoxed && std::is_reference_v<A>;
  using Holder = std::conditional_t<kByPtr, std::remove_reference_t<A>*, D>;

  static Holder Get(lua_State* L, int i) {
    if constexpr (kState) {
      return L;
    } else if constexpr (kRest) {
      const int top = lua_gettop(L);
      return LuaStackArgs{L, i, top >= i ? top - i + 1 : 0};
    } else if constexpr (kByPtr) {
      return LuaStack<D>::GetRef(L, i);
    } else {
      return LuaStack<D>::Get(L, i);
    }
  }
  static bool Is(lua_State* L, int i) {
    if constexpr (kState || kRest) {
      return true;
    } else {
      return LuaStack<D>::Is(L, i);
    }
  }
  static decltype(auto) Pass(Holder& h) {
    if constexpr (kByPtr) {
      return static_cast<A>(*h);
    } else if constexpr (std::is_lvalue_reference_v<A>) {
      return static_cast<A>(h);
    } else {
      return static_cast<D&&>(h);
    }
  }
};

template <class... A>
struct ArgLayout {
  static constexpr int Offset(size_t i) {
    constexpr int slots[] = {Arg<A>::kSlots..., 0};
    int o = 0;
    for (size_t k = 0; k < i; ++k) o += slots[k];
    return o;
  }
  static constexpr int kCount = (0 + ... + Arg<A>::kSlots);
  static constexpr int Count() { return kCount; }
  static constexpr bool kHasRest = (Arg<A>::kRest || ... || false);
};

template <class R>
int PushResult(lua_State* L, R&& r);

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

template <class R>
int PushResult(lua_State* L, R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (IsTuple<D>::value) {
    return std::apply([L](auto&&... v) { return (PushResult(L, std::forward<decltype(v)>(v)) + ... + 0); },
                      std::forward<R>(r));
  } else if constexpr (std::is_lvalue_reference_v<R> && LuaStack<D>::kBoxed) {
    PushBorrowed(L, &r);  // a reference result names an object the native side keeps
    return 1;
  } else {
    LuaStack<D>::Push(L, std::forward<R>(r));
    return 1;
  }
}

template <auto F, class Self, class R, class... A, size_t... I>
int InvokeWith(lua_State* L, Self* self, [[maybe_unused]] int first, std::index_sequence<I...>) {
  using Layout = ArgLayout<A...>;
  std::tuple<typename Arg<A>::Holder...> h{Arg<A>::Get(L, first + Layout::Offset(I))...};
  if constexpr (std::is_void_v<R>) {
    if constexpr (std::is_void_v<Self>) {
      F(Arg<A>::Pass(std::get<I>(h))...);
    } else {
      (self->*F)(Arg<A>::Pass(std::get<I>(h))...);
    }
    return 0;
  } else {
    if constexpr (std::is_void_v<Self>) {
      return PushResult<R>(L, F(Arg<A>::Pass(std::get<I>(h))...));
    } else {
      return PushResult<R>(L, (self->*F)(Arg<A>::Pass(std::get<I>(h))...));
    }
  }
}

template <auto F, class R, class Tuple>
struct Invoker;
template <auto F, class R, class... A>
struct Invoker<F, R, std::tuple<A...>> {
  static constexpr int kArity = ArgLayout<A...>::Count();
  static constexpr bool kVariadic = ArgLayout<A...>::kHasRest;
  template <class Self>
  static int Call(lua_State* L, Self* self, int first) {
    return InvokeWith<F, Self, R, A...>(L, self, first, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static bool Matches(lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
    using Layout = ArgLayout<A...>;
    return (Arg<A>::Is(L, first + Layout::Offset(I)) && ... && true);
  }
  static bool Matches(lua_State* L, int first) { return Matches(L, first, std::index_sequence_for<A...>{}); }
};

// The object a method runs on (a registered class instance at `idx`).
template <class T>
T* CheckSelf(lua_State* L, int idx) {
  Box* b = ToBox(L, idx);
  T* p = b ? CastBox<T>(b) : nullptr;
  if (!p) ClassError(L, idx, &ClassOf<T>());
  return p;
}

// Free functions and static members.
template <auto F>
int FunctionThunk(lua_State* L) {
  using Tr = FnTraits<decltype(F)>;
  try {
    return Invoker<F, typename Tr::Ret, typename Tr::Args>::template Call<void>(L, nullptr, 1);
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

// Splits a free "method" R(T&, A...) into its self type and the rest.
template <class Tuple>
struct SplitSelf;
template <class S, class... A>
struct SplitSelf<std::tuple<S, A...>> {
  using Self = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<S>>>;
  using Rest = std::tuple<A...>;
  static constexpr bool kPtr = std::is_pointer_v<std::remove_cvref_t<S>>;
};

template <auto F, class Self, class R, class... A, size_t... I>
int InvokeFreeMethod(lua_State* L, Self* self, bool by_ptr, std::index_sequence<I...>) {
  using Layout = ArgLayout<A...>;
  std::tuple<typename Arg<A>::Holder...> h{Arg<A>::Get(L, 2 + Layout::Offset(I))...};
  auto call = [&]() -> decltype(auto) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<std::tuple_element_t<0, typename FnTraits<decltype(F)>::Args>>>) {
      return F(self, Arg<A>::Pass(std::get<I>(h))...);
    } else {
      return F(*self, Arg<A>::Pass(std::get<I>(h))...);
    }
  };
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else {
    return PushResult<R>(L, call());
  }
}

template <auto F, class Self, class R, class Tuple>
struct FreeMethodInvoker;
template <auto F, class Self, class R, class... A>
struct FreeMethodInvoker<F, Self, R, std::tuple<A...>> {
  static int Call(lua_State* L, Self* self) {
    return InvokeFreeMethod<F, Self, R, A...>(L, self, false, std::index_sequence_for<A...>{});
  }
};

template <auto F, bool kMember = FnTraits<decltype(F)>::kMember>
struct MethodOf {
  using Tr = FnTraits<decltype(F)>;
  using Self = typename Tr::Class;
  using Args = typename Tr::Args;
  static int Call(lua_State* L, Self* self) {
    return Invoker<F, typename Tr::Ret, Args>::template Call<Self>(L, self, 2);
  }
};
template <auto F>
struct MethodOf<F, false> {
  using Tr = FnTraits<decltype(F)>;
  using Self = typename SplitSelf<typename Tr::Args>::Self;
  using Args = typename SplitSelf<typename Tr::Args>::Rest;
  static int Call(lua_State* L, Self* self) {
    return FreeMethodInvoker<F, Self, typename Tr::Ret, Args>::Call(L, self);
  }
};

// Member functions, or free functions taking the object first.
template <auto F>
int MethodThunk(lua_State* L) {
  using M = MethodOf<F>;
  try {
    typename M::Self* self = CheckSelf<typename M::Self>(L, 1);
    return M::Call(L, self);
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

[[noreturn]] void NoOverload(lua_State* L, int given);

template <auto F>
bool TryStatic(lua_State* L, int n, bool exact, int* results) {
  using Tr = FnTraits<decltype(F)>;
  using I = Invoker<F, typename Tr::Ret, typename Tr::Args>;
  if (I::kVariadic ? n < I::kArity - 1 : n != I::kArity) return false;
  if (exact && !I::Matches(L, 1)) return false;
  *results = I::template Call<void>(L, nullptr, 1);
  return true;
}

// Several static functions under one name, chosen by argument count and
// types (the first whose arguments all match; else the first by count).
template <auto... F>
int OverloadThunk(lua_State* L) {
  try {
    const int n = lua_gettop(L);
    int results = 0;
    if ((TryStatic<F>(L, n, true, &results) || ...)) return results;
    if ((TryStatic<F>(L, n, false, &results) || ...)) return results;
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
  NoOverload(L, lua_gettop(L));
}

template <auto F>
bool TryMethod(lua_State* L, int n, bool exact, int* results) {
  using M = MethodOf<F>;
  using I = Invoker<F, typename FnTraits<decltype(F)>::Ret, typename M::Args>;
  if (I::kVariadic ? n < I::kArity - 1 : n != I::kArity) return false;
  if (exact && !I::Matches(L, 2)) return false;
  *results = M::Call(L, CheckSelf<typename M::Self>(L, 1));
  return true;
}

template <auto... F>
int MethodOverloadThunk(lua_State* L) {
  try {
    const int n = lua_gettop(L) - 1;
    int results = 0;
    if ((TryMethod<F>(L, n, true, &results) || ...)) return results;
    if ((TryMethod<F>(L, n, false, &results) || ...)) return results;
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
  NoOverload(L, lua_gettop(L) - 1);
}

// Raised when a field of a destroyed or foreign object is used.
[[noreturn]] void DeadObjectError(lua_State* L, Box* b);

template <class V>
void PushMember(lua_State* L, V& v) {
  if constexpr (LuaStack<std::remove_cv_t<V>>::kBoxed) {
    PushBorrowed(L, &v);  // a nested record: reads and writes reach the owner's copy
  } else {
    LuaStack<std::remove_cv_t<V>>::Push(L, v);
  }
}

template <auto M>
int FieldGet(lua_State* L, Box* b) {
  using C = typename MemberTraits<decltype(M)>::Class;
  C* o = CastBox<C>(b);
  if (!o) DeadObjectError(L, b);
  PushMember(L, o->*M);
  return 1;
}

template <auto M>
void FieldSet(lua_State* L, Box* b, int idx) {
  using C = typename MemberTraits<decltype(M)>::Class;
  using V = typename MemberTraits<decltype(M)>::Value;
  C* o = CastBox<C>(b);
  if (!o) DeadObjectError(L, b);
  if constexpr (LuaStack<V>::kBoxed) {
    o->*M = *LuaStack<V>::GetRef(L, idx);
  } else {
    o->*M = LuaStack<V>::Get(L, idx);
  }
}

template <auto P>
int StaticFieldGet(lua_State* L, Box*) {
  PushMember(L, *P);
  return 1;
}
template <auto P>
void StaticFieldSet(lua_State* L, Box*, int idx) {
  using V = std::remove_pointer_t<decltype(P)>;
  if constexpr (LuaStack<V>::kBoxed) {
    *P = *LuaStack<V>::GetRef(L, idx);
  } else {
    *P = LuaStack<V>::Get(L, idx);
  }
}

template <class C, auto G>
int PropertyGet(lua_State* L, Box* b) {
  C* o = CastBox<C>(b);
  if (!o) DeadObjectError(L, b);
  try {
    if constexpr (FnTraits<decltype(G)>::kMember) {
      return PushResult<typename FnTraits<decltype(G)>::Ret>(L, (o->*G)());
    } else if constexpr (std::is_pointer_v<std::tuple_element_t<0, typename FnTraits<decltype(G)>::Args>>) {
      return PushResult<typename FnTraits<decltype(G)>::Ret>(L, G(o));
    } else {
      return PushResult<typename FnTraits<decltype(G)>::Ret>(L, G(*o));
    }
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

template <class Tuple, size_t I>
using ArgAt = std::remove_cvref_t<std::tuple_element_t<I, Tuple>>;

template <class V>
decltype(auto) GetSetterValue(lua_State* L, int idx) {
  if constexpr (LuaStack<V>::kBoxed) {
    return *LuaStack<V>::GetRef(L, idx);
  } else {
    return LuaStack<V>::Get(L, idx);
  }
}

template <class C, auto S>
void PropertySet(lua_State* L, Box* b, int idx) {
  C* o = CastBox<C>(b);
  if (!o) DeadObjectError(L, b);
  using Args = typename FnTraits<decltype(S)>::Args;
  try {
    if constexpr (FnTraits<decltype(S)>::kMember) {
      (o->*S)(GetSetterValue<ArgAt<Args, 0>>(L, idx));
    } else if constexpr (std::is_pointer_v<std::tuple_element_t<0, Args>>) {
      S(o, GetSetterValue<ArgAt<Args, 1>>(L, idx));
    } else {
      S(*o, GetSetterValue<ArgAt<Args, 1>>(L, idx));
    }
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

template <auto G>
int StaticPropertyGet(lua_State* L, Box*) {
  try {
    return PushResult<typename FnTraits<decltype(G)>::Ret>(L, G());
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}
template <auto S>
void StaticPropertySet(lua_State* L, Box*, int idx) {
  using Args = typename FnTraits<decltype(S)>::Args;
  try {
    S(GetSetterValue<ArgAt<Args, 0>>(L, idx));
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

template <class T, class... A>
int ConstructorThunk(lua_State* L) {
  // Called as T.New(...) or T(...); the class table comes first in the second form.
  const int first = lua_istable(L, 1) ? 2 : 1;
  try {
    auto make = [L](auto&&... a) { PushValue<T>(L, T(std::forward<decltype(a)>(a)...)); };
    using Layout = ArgLayout<A...>;
    [&]<size_t... I>(std::index_sequence<I...>) {
      std::tuple<typename Arg<A>::Holder...> h{Arg<A>::Get(L, first + Layout::Offset(I))...};
      make(Arg<A>::Pass(std::get<I>(h))...);
    }(std::index_sequence_for<A...>{});
    return 1;
  } catch (const std::exception& e) {
    NativeError(L, e.what());
  }
}

inline std::string Qualified(const std::string& cls, const char* sep, const char* name) {
  return cls + sep + name;
}

// Calls (lua_bind.cpp): a traceback handler under the function; errors logged.
int BeginCall(lua_State* L, const LuaRef& fn);
// Pushes the message handler that appends a traceback; returns its index.
int PushTracebackHandler(lua_State* L);
bool FinishCall(lua_State* L, int base, int nargs, int nresults);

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

// ---- registration ----

template <class T>
class LuaClass {
 public:
  LuaClass(lua_State* L, std::string_view name) : L_(L), top_(lua_gettop(L)), info_(&lua_detail::ClassOf<T>()) {
    lua_detail::RememberClass(typeid(T), info_);
    t_ = lua_detail::BeginClass(L, info_, name);
    name_ = std::string(name);
  }
  ~LuaClass() { lua_settop(L_, top_); }
  LuaClass(const LuaClass&) = delete;
  LuaClass& operator=(const LuaClass&) = delete;

  template <class B>
  LuaClass& Base() {
    static_assert(std::is_base_of_v<B, T>);
    info_->base = &lua_detail::ClassOf<B>();
    info_->to_base = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    lua_detail::SetBase(L_, t_, &lua_detail::ClassOf<B>());
    return *this;
  }

  // A static function: ClassName.name(...). `args` names the parameters in errors ("v1, v2").
  template <auto F>
  LuaClass& Function(const char* name, const char* args = nullptr) {
    lua_detail::AddFunction(L_, t_.class_table, name, Qualified(".", name), args, &lua_detail::FunctionThunk<F>);
    return Mirror(name);
  }
  template <auto... F>
  LuaClass& Overloads(const char* name) {
    lua_detail::AddFunction(L_, t_.class_table, name, Qualified(".", name), nullptr,
                            &lua_detail::OverloadThunk<F...>);
    return Mirror(name);
  }
  // An instance method: obj:name(...). F is a member function or a free
  // function taking the object (reference or pointer) first.
  template <auto F>
  LuaClass& Method(const char* name, const char* args = nullptr) {
    lua_detail::AddFunction(L_, t_.members, name, Qualified(":", name), args, &lua_detail::MethodThunk<F>, t_.index);
    return *this;
  }
  template <auto... F>
  LuaClass& MethodOverloads(const char* name) {
    lua_detail::AddFunction(L_, t_.members, name, Qualified(":", name), nullptr,
                            &lua_detail::MethodOverloadThunk<F...>, t_.index);
    return *this;
  }
  // A data member, read and written as obj.name (read-only when const).
  template <auto M>
  LuaClass& Field(const char* name) {
    using V = typename lua_detail::MemberTraits<decltype(M)>::Value;
    lua_detail::AddAccessor(L_, t_.members, name, &lua_detail::FieldGet<M>,
                            std::is_const_v<V> ? nullptr : SetterFor<M>(), t_.index);
    return *this;
  }
  template <auto M>
  LuaClass& ReadOnlyField(const char* name) {
    lua_detail::AddAccessor(L_, t_.members, name, &lua_detail::FieldGet<M>, nullptr, t_.index);
    return *this;
  }
  // A property through a getter and an optional setter (member functions, or
  // free functions taking the object first).
  template <auto G, auto S = nullptr>
  LuaClass& Property(const char* name) {
    lua_detail::Setter set = nullptr;
    if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) set = &lua_detail::PropertySet<T, S>;
    lua_detail::AddAccessor(L_, t_.members, name, &lua_detail::PropertyGet<T, G>, set, t_.index);
    return *this;
  }
  // A static variable (pass its address), read and written as ClassName.name.
  template <auto P>
  LuaClass& StaticField(const char* name) {
    using V = std::remove_pointer_t<decltype(P)>;
    lua_detail::Setter set = nullptr;
    if constexpr (!std::is_const_v<V>) set = &lua_detail::StaticFieldSet<P>;
    lua_detail::AddAccessor(L_, t_.statics, name, &lua_detail::StaticFieldGet<P>, set);
    return *this;
  }
  template <auto G, auto S = nullptr>
  LuaClass& StaticProperty(const char* name) {
    lua_detail::Setter set = nullptr;
    if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) set = &lua_detail::StaticPropertySet<S>;
    lua_detail::AddAccessor(L_, t_.statics, name, &lua_detail::StaticPropertyGet<G>, set);
    return *this;
  }
  // An enumeration nested in the class: ClassName.name.VALUE == integer.
  template <class E>
  LuaClass& Enum(const char* name, std::initializer_list<std::pair<const char*, E>> values) {
    lua_createtable(L_, 0, static_cast<int>(values.size()));
    for (const auto& [n, v] : values) {
      LuaStack<E>::Push(L_, v);
      lua_setfield(L_, -2, n);
    }
    lua_setfield(L_, t_.class_table, name);
    return Mirror(name);
  }
  // A constant value stored in the class table.
  template <class V>
  LuaClass& Constant(const char* name, const V& value) {
    LuaPush(L_, value);
    lua_setfield(L_, t_.class_table, name);
    return Mirror(name);
  }
  // ClassName.New(...) and ClassName(...) make a Lua-owned T(A...).
  template <class... A>
  LuaClass& Constructor() {
    lua_detail::AddFunction(L_, t_.class_table, "New", Qualified(".", "New"), nullptr,
                            &lua_detail::ConstructorThunk<T, A...>);
    lua_detail::SetCallable(L_, t_, name_, &lua_detail::ConstructorThunk<T, A...>);
    return *this;
  }
  // Hand-written functions, for what the templates do not express.
  LuaClass& RawFunction(const char* name, lua_CFunction fn) {
    lua_detail::AddFunction(L_, t_.class_table, name, Qualified(".", name), nullptr, fn);
    return Mirror(name);
  }
  LuaClass& RawMethod(const char* name, lua_CFunction fn) {
    lua_detail::AddFunction(L_, t_.members, name, Qualified(":", name), nullptr, fn, t_.index);
    return *this;
  }

  lua_State* State() const { return L_; }
  // Stack index of the class table, for nesting more into it.
  int ClassTableIndex() const { return t_.class_table; }

 private:
  template <auto M>
  static lua_detail::Setter SetterFor() {
    using V = typename lua_detail::MemberTraits<decltype(M)>::Value;
    if constexpr (std::is_const_v<V>) {
      return nullptr;
    } else {
      return &lua_detail::FieldSet<M>;
    }
  }
  std::string Qualified(const char* sep, const char* name) const { return name_ + sep + name; }
  // Statics also go into the static table, whose chain reaches the base's:
  // Derived.StaticOfBase then finds the base's member.
  LuaClass& Mirror(const char* name) {
    lua_getfield(L_, t_.class_table, name);
    lua_setfield(L_, t_.statics, name);
    return *this;
  }

  lua_State* L_;
  int top_;
  lua_detail::ClassInfo* info_;
  lua_detail::ClassTables t_{};
  std::string name_;
};

// What registrars receive: the state being filled, on the registration thread.
class LuaBinder {
 public:
  explicit LuaBinder(lua_State* L) : L_(L) {}
  lua_State* State() const { return L_; }

  // The class table at `name` ("Startup", "Engine.EventSystem"), created or reused.
  template <class T>
  LuaClass<T> Class(std::string_view name) {
    return LuaClass<T>(L_, name);
  }
  // A table of integers at `name`.
  template <class E>
  void Enum(std::string_view name, std::initializer_list<std::pair<const char*, E>> values) {
    lua_createtable(L_, 0, static_cast<int>(values.size()));
    for (const auto& [n, v] : values) {
      LuaStack<E>::Push(L_, v);
      lua_setfield(L_, -2, n);
    }
    lua_detail::SetPathValue(L_, name);
  }
  // A global function at `name`.
  template <auto F>
  void Function(std::string_view name, const char* args = nullptr) {
    const std::string q(name);
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    lua_detail::AddFunction(L_, lua_gettop(L_), "__tmp", q, args, &lua_detail::FunctionThunk<F>);
    lua_getfield(L_, -1, "__tmp");
    lua_pushnil(L_);
    lua_setfield(L_, -3, "__tmp");
    lua_remove(L_, -2);
    lua_detail::SetPathValue(L_, name);
  }
  void RawFunction(std::string_view name, lua_CFunction fn) {
    lua_pushcfunction(L_, fn);
    lua_detail::SetPathValue(L_, name);
  }

 private:
  lua_State* L_;
};

// ---- calls ----

template <class... A>
bool LuaFunction::Call(const A&... args) const {
  lua_State* L = State();
  if (!L) return false;
  const int base = lua_detail::BeginCall(L, *this);
  (LuaPush(L, args), ...);
  return lua_detail::FinishCall(L, base, sizeof...(A), 0);
}

template <class R, class... A>
std::optional<R> LuaFunction::Invoke(const A&... args) const {
  lua_State* L = State();
  if (!L) return std::nullopt;
  const int base = lua_detail::BeginCall(L, *this);
  (LuaPush(L, args), ...);
  if (!lua_detail::FinishCall(L, base, sizeof...(A), 1)) return std::nullopt;
  std::optional<R> out;
  if (LuaStack<R>::Is(L, -1) && !lua_isnil(L, -1)) out = LuaGet<R>(L, -1);
  lua_settop(L, base - 1);
  return out;
}

template <class V>
std::optional<V> LuaTable::Get(const std::string& key) const {
  lua_State* L = State();
  if (!L) return std::nullopt;
  Push(L);
  lua_getfield(L, -1, key.c_str());
  std::optional<V> out;
  if (!lua_isnil(L, -1) && LuaStack<V>::Is(L, -1)) out = LuaGet<V>(L, -1);
  lua_pop(L, 2);
  return out;
}

template <class V>
void LuaTable::Set(const std::string& key, const V& value) const {
  lua_State* L = State();
  if (!L) return;
  Push(L);
  LuaPush(L, value);
  lua_setfield(L, -2, key.c_str());
  lua_pop(L, 1);
}

}  // namespace corvid

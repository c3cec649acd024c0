#pragma once
// The call adapters behind class registration (lua_class.h): C functions that
// read a call's arguments off the Lua stack, call the bound C++ function or
// member, and push its results. The templates bind functions and members as
// template arguments, so every binding is a direct call with no lookup beyond
// the Lua table access. A C++ exception from the callee becomes a Lua error;
// neither it nor a wrong argument can crash the process.
#include <lua.hpp>

#include <cstddef>
#include <exception>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/lua/lua_box.h"
#include "platform/lua/lua_stack.h"

namespace corvid {
namespace lua_detail {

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

}  // namespace lua_detail
}  // namespace corvid

#pragma once
// Class registration: the binding layer that every subsystem uses to offer
// its classes to the scripts.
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
// integers. Values convert as lua_stack.h says; calls go through the adapters
// of lua_thunks.h.
#include <lua.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/lua/lua_box.h"
#include "platform/lua/lua_stack.h"
#include "platform/lua/lua_thunks.h"

namespace corvid {

namespace lua_detail {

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

}  // namespace lua_detail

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

}  // namespace corvid

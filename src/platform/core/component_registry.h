#pragma once
// The registry of component types that scenes and object templates name:
// type name -> factory, and the fields that the JSON form may set.
//
//   ComponentRegistry::Instance().Register<Startup>("Startup")
//       .Field("bootLua", &Startup::bootLua)
//       .Field("debugMode", &Startup::debugMode);
//
// Field kinds: bool, integers and enumerations (JSON integer), float and
// double, std::string, Vector2/3/4 and Color ([x, y, ...] or {"x": ...}),
// Quaternion (Euler angles [x, y, z]), std::vector<std::string>, and
// references: SceneObject* / Handle<SceneObject> / C* / Handle<C> for a
// component type C, given as a path from the instantiated root ("Root/Child")
// and resolved once the whole hierarchy exists; a std::vector of references
// is an array of such paths. Register from the main thread
// before the first scene loads (an Install*Module function).
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/component.h"
#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace corvid {

// A scene or template text that does not describe objects properly. what()
// names the source file and where in it, as line and column when the text is
// at hand and as the JSON path:
//   "boot.json:4:21: objects[0].components[1]: unknown component type \"Foo\""
// Syntax errors carry the parser's line and column.
class SceneFormatError : public Error {
 public:
  using Error::Error;
  SceneFormatError(std::string source, std::string where, std::string message, int line = 0, int column = 0);

  std::string source;   // file name
  std::string where;    // JSON path of the offending value ("" for the whole text)
  std::string message;  // what is wrong with it
  int line = 0;         // 1-based; 0 when unknown
  int column = 0;
  bool structured = false;  // source, where and message are filled
};

// A value that a setter worked out from a template's field, kept with the
// template so that later copies can reuse it (FieldContext::Remember).
struct FieldMemo {
  const std::type_info* type = nullptr;
  std::shared_ptr<const void> value;
};

// Handed to field setters while a hierarchy is being built.
class FieldContext {
 public:
  // The bookkeeping of one instantiation comes from `arena`, so that copying
  // a small template needs no heap for it.
  explicit FieldContext(std::pmr::memory_resource* arena = std::pmr::get_default_resource())
      : deferred(arena), deferred_where(arena) {}

  // Throws SceneFormatError naming the source and the current JSON path.
  [[noreturn]] void Fail(std::string_view message) const;
  // Resolves `path` from the instantiated root once every object exists;
  // `apply` gets null (and the field stays empty) when nothing is there.
  void Defer(std::string path, std::function<void(SceneObject*)> apply);
  // The value `make` works out from the field's JSON, made once per template
  // field and shared by every copy; made afresh when no template is at hand.
  // For costly values that copies may share (they must not change them).
  template <class T, class Make>
  std::shared_ptr<const T> Remember(Make&& make) {
    if (memo != nullptr && memo->type != nullptr && *memo->type == typeid(T))
      return std::static_pointer_cast<const T>(memo->value);
    std::shared_ptr<const T> value = make();
    if (memo != nullptr) *memo = FieldMemo{&typeid(T), value};
    return value;
  }

  std::string source;  // file name
  std::string where;   // JSON path of the value being set
  std::pmr::vector<std::pair<std::string, std::function<void(SceneObject*)>>> deferred;
  std::pmr::vector<std::pmr::string> deferred_where;
  // The slot of the template field being set, for Remember; null outside templates.
  FieldMemo* memo = nullptr;
};

using FieldSetter = std::function<void(Component&, JsonView, FieldContext&)>;

namespace detail {
template <class T> struct IsHandle : std::false_type {};
template <class T> struct IsHandle<Handle<T>> : std::true_type { using type = T; };
template <class T> struct IsReferenceList : std::false_type {};
template <class T>
struct IsReferenceList<std::vector<T>> : std::bool_constant<std::is_pointer_v<T> || IsHandle<T>::value> {};
void ReadFloats(JsonView v, float* out, int n, std::string_view names, FieldContext& ctx);
template <class F>
void ReadField(F& field, JsonView v, FieldContext& ctx);
}  // namespace detail

template <class T>
class ComponentType {
 public:
  explicit ComponentType(std::map<std::string, FieldSetter, std::less<>>* fields) : fields_(fields) {}
  template <class F>
  ComponentType& Field(std::string name, F T::*member) {
    (*fields_)[std::move(name)] = [member](Component& c, JsonView v, FieldContext& ctx) {
      detail::ReadField(static_cast<T&>(c).*member, v, ctx);
    };
    return *this;
  }
  // A field whose value needs its own reading.
  ComponentType& Custom(std::string name, std::function<void(T&, JsonView, FieldContext&)> set) {
    (*fields_)[std::move(name)] = [set = std::move(set)](Component& c, JsonView v, FieldContext& ctx) {
      set(static_cast<T&>(c), v, ctx);
    };
    return *this;
  }

 private:
  std::map<std::string, FieldSetter, std::less<>>* fields_;
};

class ComponentRegistry {
 public:
  // The process's registry, with every built-in type in it from its first use.
  static ComponentRegistry& Instance();
  // Adds a registrar of built-in types: it runs on the registry before its
  // first use, or at once when the registry is already in use. The engine
  // layer's root (platform_components.cpp) adds its own as the program
  // starts, since the rooms below it cannot name it. Main thread, or static
  // initialisation.
  static void AddBuiltIns(void (*registrar)(ComponentRegistry& registry));

  // Registering a name again replaces its factory and keeps its fields.
  template <class T>
  ComponentType<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    Entry& e = Add(std::move(name), typeid(T), [] { return std::unique_ptr<Component>(new T()); });
    return ComponentType<T>(&e.fields);
  }

  bool Has(std::string_view name) const;
  // Adds a component of the named type to `object`; null when unknown.
  Component* Add(SceneObject& object, std::string_view name) const;
  std::unique_ptr<Component> Create(std::string_view name) const;
  // "" for an unregistered type.
  std::string_view NameOf(const Component& component) const;
  std::vector<std::string> Names() const;
  // Sets one field from JSON; throws SceneFormatError for an unknown field
  // or a value of the wrong kind.
  void SetField(Component& component, std::string_view field, JsonView value, FieldContext& ctx) const;
  bool HasField(std::string_view type, std::string_view field) const;
  // The setter of a field, or null. It stays valid while the program runs
  // (registering again replaces what it calls), so templates look it up once.
  const FieldSetter* FindSetter(std::string_view type, std::string_view field) const;

 private:
  struct Entry {
    std::string name;
    std::function<std::unique_ptr<Component>()> factory;
    std::map<std::string, FieldSetter, std::less<>> fields;
  };
  Entry& Add(std::string name, std::type_index type, std::function<std::unique_ptr<Component>()> factory);
  const Entry* Find(std::string_view name) const;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::type_index, std::string> names_;
};

namespace detail {

template <class F>
void ReadField(F& field, JsonView v, FieldContext& ctx) {
  if constexpr (std::is_same_v<F, bool>) {
    if (!v.IsBool()) ctx.Fail("expected true or false");
    field = v.GetBool();
  } else if constexpr (std::is_enum_v<F>) {
    // Range-checked as its underlying integer: a value it cannot hold is an error, not a wrap.
    std::underlying_type_t<F> raw{};
    ReadField(raw, v, ctx);
    field = static_cast<F>(raw);
  } else if constexpr (std::is_integral_v<F>) {
    if (!v.IsInt64() && !v.IsUint64()) ctx.Fail("expected an integer");
    if (v.IsInt64()) {
      int64_t x = v.GetInt64();
      if (x < static_cast<int64_t>(std::numeric_limits<F>::min()) ||
          (x > 0 && static_cast<uint64_t>(x) > static_cast<uint64_t>(std::numeric_limits<F>::max())))
        ctx.Fail("integer out of range");
      field = static_cast<F>(x);
    } else {
      uint64_t x = v.GetUint64();
      if (x > static_cast<uint64_t>(std::numeric_limits<F>::max())) ctx.Fail("integer out of range");
      field = static_cast<F>(x);
    }
  } else if constexpr (std::is_floating_point_v<F>) {
    if (!v.IsNumber()) ctx.Fail("expected a number");
    field = static_cast<F>(v.GetDouble());
  } else if constexpr (std::is_same_v<F, std::string>) {
    if (!v.IsString()) ctx.Fail("expected a string");
    field = std::string(v.GetString());
  } else if constexpr (std::is_same_v<F, std::vector<std::string>>) {
    if (!v.IsArray()) ctx.Fail("expected an array of strings");
    field.clear();
    for (size_t i = 0; i < v.Size(); ++i) {
      if (!v[i].IsString()) ctx.Fail("expected an array of strings");
      field.emplace_back(v[i].GetString());
    }
  } else if constexpr (IsReferenceList<F>::value) {
    if (!v.IsArray()) ctx.Fail("expected an array of paths to objects");
    // Sized first: the deferred resolutions write into the elements.
    field.assign(v.Size(), typename F::value_type{});
    const std::string where = ctx.where;
    for (size_t i = 0; i < v.Size(); ++i) {
      ctx.where = where + "[" + std::to_string(i) + "]";
      ReadField(field[i], v[i], ctx);
    }
    ctx.where = where;
  } else if constexpr (std::is_same_v<F, Vector2>) {
    ReadFloats(v, &field.x, 2, "xy", ctx);
  } else if constexpr (std::is_same_v<F, Vector3>) {
    ReadFloats(v, &field.x, 3, "xyz", ctx);
  } else if constexpr (std::is_same_v<F, Vector4>) {
    ReadFloats(v, &field.x, 4, "xyzw", ctx);
  } else if constexpr (std::is_same_v<F, Color>) {
    ReadFloats(v, &field.r, 4, "rgba", ctx);
  } else if constexpr (std::is_same_v<F, Quaternion>) {
    Vector3 e;
    ReadFloats(v, &e.x, 3, "xyz", ctx);
    field = Quaternion::Euler(e);
  } else if constexpr (std::is_pointer_v<F> || IsHandle<F>::value) {
    using Target = std::conditional_t<std::is_pointer_v<F>, std::remove_pointer_t<F>,
                                      typename IsHandle<F>::type>;
    static_assert(std::is_base_of_v<Object, Target>, "reference fields name engine objects");
    if (v.IsNull()) {
      field = F{};
      return;
    }
    if (!v.IsString()) ctx.Fail("expected a path to an object");
    F* slot = &field;
    ctx.Defer(std::string(v.GetString()), [slot](SceneObject* o) {
      Target* t = nullptr;
      if (o != nullptr) {
        if constexpr (std::is_same_v<Target, SceneObject>) t = o;
        else t = o->template GetComponent<Target>();
      }
      *slot = F(t);
    });
  } else {
    static_assert(sizeof(F) == 0, "this field type cannot be read from the scene form");
  }
}

}  // namespace detail
}  // namespace corvid

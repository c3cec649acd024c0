#pragma once
// The registry of C++ types that the data formats, the undo commands and the
// element attributes work on by name: record types with their fields in
// declaration order (type-erased get and set), properties and methods, enums
// with their named values, and the containers and scalars they are made of.
//
// TypeOf<T>() gives the one TypeInfo of T, describing it on first use.
// Scalars, std::string, DynamicValue ("Object"), enums, std::vector<T> (an
// array), List<T> (a list), std::map and std::unordered_map are described
// automatically. A record type describes itself with a static member
//     static void Reflect(corvid::RecordBuilder<Hero>& b) {
//       b.Name("Game.Hero").Field("hp", &Hero::hp).Field("name", &Hero::name);
//     }
// or the shorthand CORVID_FIELDS(Hero, hp, name) inside the struct; a type
// one does not own can be described by a free function Reflect(RecordBuilder<T>&)
// in its namespace, declared where TypeOf<T> is used. An enum is described by
// a free (or friend) function Reflect(EnumBuilder<E>&), most easily through
// CORVID_ENUM(E, "Full.Name", A, B, C) after its declaration.
//
// Name lookups (FindByName, the readers' enum and "create_object" lookups)
// find only types that have been used or registered: call RegisterTypes<...>()
// from the subsystem's Install function. Describing types is thread-safe;
// describe them at start-up, then every TypeInfo is immutable.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/dynamic_value.h"

namespace corvid {

// A growable sequence: reflects as a list (std::vector<T> reflects as an array).
template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  List() = default;
  List(std::vector<T> items) : std::vector<T>(std::move(items)) {}
};

enum class TypeKind : uint8_t {
  Object,  // any value: a DynamicValue
  Bool,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  String,
  Enum,
  Array,
  List,
  Map,
  Record,
  Nullable,  // std::optional<T>: none or a T (ElementType)
  Pointer,   // std::unique_ptr<R> of a record: none or an owned R or a type derived from it
};

// Base of the attributes that editors attach to fields (labels, control kinds).
class FieldAttribute {
 public:
  virtual ~FieldAttribute() = default;
};

struct FieldInfo {
  std::string name;
  const TypeInfo* type = nullptr;
  const TypeInfo* declaring_type = nullptr;
  bool is_public = true;
  bool is_static = false;
  std::vector<std::shared_ptr<const FieldAttribute>> attributes;

  // The field inside `object` (ignored for static fields).
  void* Address(void* object) const { return locate(object); }
  const void* Address(const void* object) const { return locate(const_cast<void*>(object)); }
  DynamicValue Get(const void* object) const;
  // CastError when the value is not of the field's type.
  void Set(void* object, const DynamicValue& value) const;
  template <class A>
  const A* Attribute() const {
    for (const auto& a : attributes)
      if (auto* p = dynamic_cast<const A*>(a.get())) return p;
    return nullptr;
  }

  std::function<void*(void*)> locate;
};

struct PropertyInfo {
  std::string name;
  const TypeInfo* type = nullptr;
  bool is_public = true;
  std::function<DynamicValue(const void*)> get;           // empty: write-only
  std::function<void(void*, const DynamicValue&)> set;    // empty: read-only
};

struct MethodInfo {
  std::string name;
  const TypeInfo* return_type = nullptr;  // none for void
  std::vector<const TypeInfo*> parameter_types;
  // std::invalid_argument for a wrong argument count, CastError for a wrong type.
  std::function<DynamicValue(void*, std::span<const DynamicValue>)> invoke;
};

struct EnumEntry {
  std::string name;
  int64_t value;
};

template <class T>
class RecordBuilder;
template <class E>
class EnumBuilder;
class TypeRegistry;
namespace detail {
template <class T>
void Describe(TypeInfo& type);
template <class T>
void DescribeContainer(TypeInfo& type);
void SetScalarNames(TypeInfo& type, TypeKind kind);
void SetContainerNames(TypeInfo& type);
void AddField(TypeInfo& owner, FieldInfo field);
}

class TypeInfo {
 public:
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  TypeKind Kind() const { return kind_; }
  uint32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }          // "Vector3", "Int32", "Kind"
  const std::string& FullName() const { return full_name_; }  // "Skill.HitCfg+Kind"
  size_t Size() const { return size_; }
  bool IsScalar() const { return kind_ >= TypeKind::Bool && kind_ <= TypeKind::Double; }
  bool IsInteger() const { return kind_ >= TypeKind::Int8 && kind_ <= TypeKind::UInt64; }
  bool IsNumber() const { return kind_ >= TypeKind::Int8 && kind_ <= TypeKind::Double; }
  // Scalars, enums and records marked as value types (the engine's vectors,
  // colours, ...): a missing value reads as their zero value, not none.
  bool IsValueType() const { return IsScalar() || kind_ == TypeKind::Enum || value_type_; }
  // The DynamicValue kind that values of this type box to (None for Object).
  ValueKind BoxedKind() const;

  const TypeInfo* Base() const { return base_; }
  // This type, or a type derived from `other`.
  bool IsSubclassOf(const TypeInfo* other) const;
  // Arrays and lists: the element type; maps: the key and value types.
  const TypeInfo* ElementType() const { return element_; }
  const TypeInfo* KeyType() const { return key_; }
  const TypeInfo* ValueType() const { return value_; }
  const std::vector<const TypeInfo*>& GenericArguments() const { return generic_arguments_; }

  // Records: every field, inherited ones first, each type's in declaration order.
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  const FieldInfo* FindField(std::string_view name) const;
  const std::vector<PropertyInfo>& Properties() const { return properties_; }
  const PropertyInfo* FindProperty(std::string_view name) const;
  const std::vector<MethodInfo>& Methods() const { return methods_; }
  const MethodInfo* FindMethod(std::string_view name) const;

  // Enums: the named values in declaration order.
  const std::vector<EnumEntry>& EnumEntries() const { return enum_entries_; }
  const EnumEntry* FindEnumEntry(std::string_view name) const;
  const EnumEntry* FindEnumEntry(int64_t value) const;
  int64_t GetEnumInteger(const void* object) const { return enum_get_(object); }
  void SetEnumInteger(void* object, int64_t value) const { enum_set_(object, value); }

  // Raw storage of Size() bytes, suitably aligned.
  bool CanConstruct() const { return construct_ != nullptr; }
  void Construct(void* memory) const;  // std::logic_error without a default constructor
  void Destroy(void* object) const { destroy_(object); }
  void CopyConstruct(void* memory, const void* source) const;
  size_t Alignment() const { return align_; }
  bool HasValueEquality() const { return equals_ != nullptr; }
  bool ValueEquals(const void* a, const void* b) const { return equals_(a, b); }

  DynamicValue Box(const void* object) const { return box_(*this, object); }
  // CastError when the value does not hold this type; none stores the default.
  void Unbox(const DynamicValue& value, void* object) const { unbox_(*this, value, object); }
  // A new default value: records a default instance, containers empty ones of
  // their declared types, scalars zero, strings empty, enums the value 0.
  DynamicValue CreateBoxed() const;
  // What a missing value reads as: the zero value of a value type, otherwise none.
  DynamicValue DefaultValue() const;

  // Typed containers, for writers that walk C++ data without boxing it.
  size_t Count(const void* object) const { return count_ ? count_(object) : 0; }
  template <class F>
  void ForEachElement(const void* object, F&& f) const {
    for_each_element_(object, &f, [](void* c, const void* e) { (*static_cast<std::remove_reference_t<F>*>(c))(e); });
  }
  template <class F>
  void ForEachEntry(const void* object, F&& f) const {
    for_each_entry_(object, &f, [](void* c, const void* k, const void* v) {
      (*static_cast<std::remove_reference_t<F>*>(c))(k, v);
    });
  }
  // Arrays and lists by index, boxed (what list-editing commands use);
  // std::out_of_range past the end, CastError for a value of another type.
  DynamicValue GetElement(const void* object, size_t index) const;
  void SetElement(void* object, size_t index, const DynamicValue& value) const;
  void InsertElement(void* object, size_t index, const DynamicValue& value) const;  // index <= Count
  void RemoveElement(void* object, size_t index) const;

  // The address of the `target` base part of an object of this type.
  const void* UpcastTo(const TypeInfo* target, const void* object) const;

  // Nullable: the held value, or none when empty.
  const void* NullableValue(const void* object) const { return nullable_get_(object); }
  // Pointer: the object pointed to, as its most derived registered type
  // (the declared type when the dynamic one was never described), or
  // {ElementType(), nullptr} when empty.
  struct Pointee {
    const TypeInfo* type;
    void* object;
  };
  Pointee PointeeOf(const void* object) const { return pointee_(*this, object); }
  // Pointer: the object as its declared type (ElementType), or none; no
  // look-up of the runtime type.
  const void* DeclaredPointee(const void* object) const { return pointer_get_(object); }
  // Pointer: empties the pointer and hands the object over, owned by the
  // value (none when it was empty), so that a replaced record can come back.
  DynamicValue TakePointee(void* object) const { return pointer_take_(*this, object); }
  // Arrays and lists: removes the element and hands it over. An owned record
  // (an element of a list of Pointer) comes out owned by the value, so that
  // it survives outside the list and can be inserted back without a copy.
  DynamicValue TakeElement(void* object, size_t index) const;
  // Records with a default constructor: a new heap instance owned by the
  // value, which a Pointer field or element can take over (ReleaseObject).
  DynamicValue NewOwned() const;

 private:
  template <class T>
  friend void detail::Describe(TypeInfo& type);
  template <class T>
  friend void detail::DescribeContainer(TypeInfo& type);
  template <class T>
  friend class RecordBuilder;
  template <class E>
  friend class EnumBuilder;
  friend class TypeRegistry;
  friend void detail::SetScalarNames(TypeInfo& type, TypeKind kind);
  friend void detail::SetContainerNames(TypeInfo& type);
  friend void detail::AddField(TypeInfo& owner, FieldInfo field);
  TypeInfo() = default;
  void SetFullName(std::string full_name);

  TypeKind kind_ = TypeKind::Record;
  uint32_t id_ = 0;
  bool value_type_ = false;
  std::string name_, full_name_;
  size_t size_ = 0, align_ = 1;
  const TypeInfo* base_ = nullptr;
  void* (*to_base_)(void*) = nullptr;
  const TypeInfo* element_ = nullptr;
  const TypeInfo* key_ = nullptr;
  const TypeInfo* value_ = nullptr;
  std::vector<const TypeInfo*> generic_arguments_;
  std::vector<FieldInfo> fields_;
  std::vector<PropertyInfo> properties_;
  std::vector<MethodInfo> methods_;
  std::vector<EnumEntry> enum_entries_;

  void (*construct_)(void*) = nullptr;
  void (*destroy_)(void*) = nullptr;
  void (*copy_construct_)(void*, const void*) = nullptr;
  bool (*equals_)(const void*, const void*) = nullptr;
  DynamicValue (*box_)(const TypeInfo&, const void*) = nullptr;
  void (*unbox_)(const TypeInfo&, const DynamicValue&, void*) = nullptr;
  int64_t (*enum_get_)(const void*) = nullptr;
  void (*enum_set_)(void*, int64_t) = nullptr;
  size_t (*count_)(const void*) = nullptr;
  void (*for_each_element_)(const void*, void*, void (*)(void*, const void*)) = nullptr;
  void (*for_each_entry_)(const void*, void*, void (*)(void*, const void*, const void*)) = nullptr;
  const void* (*nullable_get_)(const void*) = nullptr;
  Pointee (*pointee_)(const TypeInfo&, const void*) = nullptr;
  DynamicValue (*pointer_take_)(const TypeInfo&, void*) = nullptr;
  const void* (*pointer_get_)(const void*) = nullptr;
  void* (*new_)() = nullptr;
  void (*delete_)(void*) = nullptr;
  DynamicValue (*element_take_)(const TypeInfo&, void*, size_t) = nullptr;
  // Sequences: get (index < count), set, insert (index <= count), remove; checked by the callers.
  DynamicValue (*element_get_)(const TypeInfo&, const void*, size_t) = nullptr;
  void (*element_set_)(const TypeInfo&, void*, size_t, const DynamicValue&) = nullptr;
  void (*element_insert_)(const TypeInfo&, void*, size_t, const DynamicValue&) = nullptr;
  void (*element_remove_)(void*, size_t) = nullptr;
};

class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  const TypeInfo* FindByFullName(std::string_view full_name) const;
  // The first type registered with that simple name (optionally of one kind).
  const TypeInfo* FindByName(std::string_view name) const;
  const TypeInfo* FindByName(std::string_view name, TypeKind kind) const;
  const TypeInfo* ById(uint32_t id) const;
  // The type already described for a C++ type, without describing it.
  const TypeInfo* Find(std::type_index key) const;
  // Every described type in the order of description.
  std::vector<const TypeInfo*> AllTypes() const;
  // Record types derived from `base` (not `base` itself), in description order.
  std::vector<const TypeInfo*> TypesDerivedFrom(const TypeInfo* base) const;

  // TypeOf's back end: the TypeInfo for `key`, described by `describe` the first
  // time. `complete` is false while a recursive description is still running.
  const TypeInfo* Obtain(std::type_index key, void (*describe)(TypeInfo&), bool* complete);

 private:
  TypeRegistry();
  struct Impl;
  Impl* impl_;
};

// The engine value types describe themselves in reflection_math.cpp (public
// fields x, y, z, ...; value types). Their descriptions are declared here so
// that every TypeOf<Vector3> finds them.
struct Vector2;
struct Vector3;
struct Vector4;
struct Vector2Int;
struct Vector3Int;
struct Quaternion;
struct Color;
struct Color32;
struct Rect;
struct Bounds;
struct Plane;
struct Ray;
struct Ray2D;
struct Matrix4x4;
void Reflect(RecordBuilder<Vector2>& b);
void Reflect(RecordBuilder<Vector3>& b);
void Reflect(RecordBuilder<Vector4>& b);
void Reflect(RecordBuilder<Vector2Int>& b);
void Reflect(RecordBuilder<Vector3Int>& b);
void Reflect(RecordBuilder<Quaternion>& b);
void Reflect(RecordBuilder<Color>& b);
void Reflect(RecordBuilder<Color32>& b);
void Reflect(RecordBuilder<Rect>& b);
void Reflect(RecordBuilder<Bounds>& b);
void Reflect(RecordBuilder<Plane>& b);
void Reflect(RecordBuilder<Ray>& b);
void Reflect(RecordBuilder<Ray2D>& b);
void Reflect(RecordBuilder<Matrix4x4>& b);
struct Keyframe;
class AnimationCurve;
enum class WeightedMode : int;
enum class WrapMode : int;
void Reflect(RecordBuilder<Keyframe>& b);
void Reflect(RecordBuilder<AnimationCurve>& b);
void Reflect(EnumBuilder<WeightedMode>& b);
void Reflect(EnumBuilder<WrapMode>& b);

template <class T>
const TypeInfo* TypeOf() {
  // Constant-initialised, so a record whose fields refer back to it (a tree
  // node holding a vector of nodes) can be described recursively.
  static std::atomic<const TypeInfo*> cached{nullptr};
  const TypeInfo* type = cached.load(std::memory_order_acquire);
  if (type) return type;
  bool complete = false;
  type = TypeRegistry::Instance().Obtain(std::type_index(typeid(T)), &detail::Describe<T>, &complete);
  if (complete) cached.store(type, std::memory_order_release);
  return type;
}

template <class... T>
void RegisterTypes() {
  (TypeOf<T>(), ...);
}

// A copy of the value as T: exact for scalars, strings and enums; records of
// T or a type derived from it; sequences and maps element by element. None
// gives T's default. CastError otherwise.
template <class T>
T Unbox(const DynamicValue& value) {
  if constexpr (std::is_same_v<T, DynamicValue>) {
    return value;
  } else if constexpr (detail::BoxableScalar<T>) {
    if (value.IsNone()) return T{};
    return value.As<T>();
  } else {
    T out{};
    TypeOf<T>()->Unbox(value, &out);
    return out;
  }
}

template <class T>
DynamicValue DynamicValue::From(const T& value) {
  if constexpr (std::is_same_v<T, DynamicValue>) return value;
  else if constexpr (detail::BoxableScalar<T>) return DynamicValue(value);
  else return TypeOf<T>()->Box(&value);
}

namespace detail {
[[noreturn]] void ThrowCastError(const DynamicValue& value, const TypeInfo& wanted);
std::string DefaultTypeName(const std::type_info& info);

template <class T>
struct IsStdVector : std::false_type {};
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOwnerPtr : std::false_type {};
template <class T>
struct IsOwnerPtr<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

// std::is_copy_constructible answers yes for a vector of move-only elements.
template <class T>
struct IsCopyable : std::bool_constant<std::is_copy_constructible_v<T>> {};
template <class T, class A>
struct IsCopyable<std::vector<T, A>> : IsCopyable<T> {};
template <class T>
struct IsCopyable<List<T>> : IsCopyable<T> {};
template <class K, class V, class C, class A>
struct IsCopyable<std::map<K, V, C, A>> : std::bool_constant<IsCopyable<K>::value && IsCopyable<V>::value> {};
template <class K, class V, class H, class E, class A>
struct IsCopyable<std::unordered_map<K, V, H, E, A>>
    : std::bool_constant<IsCopyable<K>::value && IsCopyable<V>::value> {};

// The most derived registered type of a polymorphic record, else `declared`.
const TypeInfo* DynamicTypeOf(const TypeInfo* declared, const std::type_info& dynamic);

template <class T>
concept HasMemberReflect = requires(RecordBuilder<T>& b) { T::Reflect(b); };
template <class T>
concept HasFreeReflect = requires(RecordBuilder<T>& b) { Reflect(b); };
template <class E>
concept HasEnumReflect = requires(EnumBuilder<E>& b) { Reflect(b); };

template <class T>
DynamicValue BoxImpl(const TypeInfo& type, const void* object) {
  const T& v = *static_cast<const T*>(object);
  if constexpr (std::is_same_v<T, DynamicValue> || BoxableScalar<T> || std::is_same_v<T, std::string>) {
    return DynamicValue(v);
  } else if constexpr (std::is_enum_v<T>) {
    return DynamicValue::MakeEnum(&type, static_cast<int64_t>(v));
  } else if constexpr (IsOptional<T>::value) {
    return v ? type.ElementType()->Box(&*v) : DynamicValue();
  } else if constexpr (IsOwnerPtr<T>::value) {
    // A reference to the owned record: valid while its owner holds it.
    TypeInfo::Pointee p = type.PointeeOf(object);
    return p.object ? DynamicValue::Reference(p.type, p.object) : DynamicValue();
  } else if constexpr (IsList<T>::value || IsStdVector<T>::value) {
    using E = typename T::value_type;
    DynamicValue out = IsList<T>::value ? DynamicValue::MakeList(type.ElementType(), v.size())
                                        : DynamicValue::MakeArray(type.ElementType(), v.size());
    auto& items = out.Items();
    for (const E& e : v) {
      if constexpr (BoxableScalar<E> || std::is_same_v<E, std::string>) items.emplace_back(e);
      else items.push_back(type.ElementType()->Box(&e));
    }
    return out;
  } else if constexpr (IsMap<T>::value) {
    DynamicValue out = DynamicValue::MakeMap(type.KeyType(), type.ValueType());
    out.Reserve(v.size());
    for (const auto& [k, x] : v) out.Set(type.KeyType()->Box(&k), type.ValueType()->Box(&x));
    return out;
  } else {
    return BoxRecord(type, object);
  }
}

template <class T>
void UnboxImpl(const TypeInfo& type, const DynamicValue& value, void* object) {
  T& out = *static_cast<T*>(object);
  if constexpr (std::is_same_v<T, DynamicValue>) {
    out = value;
  } else {
    if (value.IsNone()) {
      if constexpr (std::is_default_constructible_v<T> && std::is_move_assignable_v<T>) out = T{};
      return;
    }
    if constexpr (BoxableScalar<T>) {
      if (value.Kind() != ScalarKindOf<T>()) ThrowCastError(value, type);
      out = value.GetScalar<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!value.IsString()) ThrowCastError(value, type);
      out.assign(value.AsString());
    } else if constexpr (std::is_enum_v<T>) {
      if (value.EnumType() != &type) ThrowCastError(value, type);
      out = static_cast<T>(value.EnumValue());
    } else if constexpr (IsOptional<T>::value) {
      typename T::value_type held{};
      type.ElementType()->Unbox(value, &held);
      out = std::move(held);
    } else if constexpr (IsOwnerPtr<T>::value) {
      using R = typename T::element_type;
      const TypeInfo* want = type.ElementType();
      const TypeInfo* held = value.RecordType();
      if (!held || !held->IsSubclassOf(want)) ThrowCastError(value, type);
      R* target = static_cast<R*>(const_cast<void*>(held->UpcastTo(want, value.RecordData())));
      if (target == out.get()) return;  // already holds that very object
      // Only an object that the value owns can move in; deleting it through
      // R needs R's destructor to reach the real type.
      if ((std::has_virtual_destructor_v<R> || held == want) && const_cast<DynamicValue&>(value).ReleaseObject()) {
        out.reset(target);
        return;
      }
      throw CastError("cannot store " + held->FullName() + " in " + type.FullName() +
                      ": the record is owned elsewhere");
    } else if constexpr (IsList<T>::value || IsStdVector<T>::value) {
      using E = typename T::value_type;
      if (!value.IsSequence()) ThrowCastError(value, type);
      const auto& items = value.Items();
      out.clear();
      out.reserve(items.size());
      for (const auto& item : items) {
        if constexpr (BoxableScalar<E>) {
          out.push_back(item.IsNone() ? E{} : item.As<E>());
        } else {
          E e{};
          type.ElementType()->Unbox(item, &e);
          out.push_back(std::move(e));
        }
      }
    } else if constexpr (IsMap<T>::value) {
      using K = typename T::key_type;
      using V = typename T::mapped_type;
      if (!value.IsMap()) ThrowCastError(value, type);
      out.clear();
      for (const auto& entry : value.Entries()) {
        K k{};
        V x{};
        type.KeyType()->Unbox(entry.key, &k);
        type.ValueType()->Unbox(entry.value, &x);
        out.insert_or_assign(std::move(k), std::move(x));
      }
    } else {
      const TypeInfo* held = value.RecordType();
      if (!held || !held->IsSubclassOf(&type)) ThrowCastError(value, type);
      if constexpr (std::is_copy_assignable_v<T>) out = *static_cast<const T*>(held->UpcastTo(&type, value.RecordData()));
    }
  }
}

}  // namespace detail

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(TypeInfo& type) : type_(type) {}

  // The full name, namespaces and enclosing types joined by "." ("Skill.HitCfg");
  // the simple name is its last part. Without it, the C++ name is used.
  RecordBuilder& Name(std::string full_name) {
    type_.SetFullName(std::move(full_name));
    return *this;
  }
  // Boxed by value; a missing value reads as a default instance.
  RecordBuilder& ValueType(bool value_type = true) {
    type_.value_type_ = value_type;
    return *this;
  }
  // Inherits B's fields, properties and methods (they come first).
  template <class B>
  RecordBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    const TypeInfo* base = TypeOf<B>();
    type_.base_ = base;
    type_.to_base_ = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    std::vector<FieldInfo> inherited;
    for (FieldInfo f : base->Fields()) {
      if (!f.is_static) {
        f.locate = [inner = f.locate](void* p) { return inner(p ? static_cast<void*>(static_cast<B*>(static_cast<T*>(p))) : nullptr); };
      }
      inherited.push_back(std::move(f));
    }
    type_.fields_.insert(type_.fields_.begin(), inherited.begin(), inherited.end());
    std::vector<PropertyInfo> properties;
    for (PropertyInfo p : base->Properties()) {
      auto get = p.get;
      auto set = p.set;
      if (get) p.get = [get](const void* o) { return get(static_cast<const B*>(static_cast<const T*>(o))); };
      if (set) p.set = [set](void* o, const DynamicValue& v) { set(static_cast<B*>(static_cast<T*>(o)), v); };
      properties.push_back(std::move(p));
    }
    type_.properties_.insert(type_.properties_.begin(), std::make_move_iterator(properties.begin()),
                             std::make_move_iterator(properties.end()));
    std::vector<MethodInfo> methods;
    for (MethodInfo m : base->Methods()) {
      auto invoke = m.invoke;
      m.invoke = [invoke](void* o, std::span<const DynamicValue> a) { return invoke(static_cast<B*>(static_cast<T*>(o)), a); };
      methods.push_back(std::move(m));
    }
    type_.methods_.insert(type_.methods_.begin(), std::make_move_iterator(methods.begin()),
                          std::make_move_iterator(methods.end()));
    return *this;
  }
  template <class F>
  RecordBuilder& Field(std::string name, F T::*member,
                       std::vector<std::shared_ptr<const FieldAttribute>> attributes = {}) {
    return AddMember(std::move(name), member, true, std::move(attributes));
  }
  // A field that GetField-style lookups see but the formats do not write.
  template <class F>
  RecordBuilder& NonPublicField(std::string name, F T::*member) {
    return AddMember(std::move(name), member, false, {});
  }
  template <class F>
  RecordBuilder& StaticField(std::string name, F* variable, bool is_public = true) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = TypeOf<F>();
    f.declaring_type = &type_;
    f.is_public = is_public;
    f.is_static = true;
    f.locate = [variable](void*) -> void* { return variable; };
    detail::AddField(type_, std::move(f));
    return *this;
  }
  // A field reached through a function, for members that are not plain
  // data members of T (an element of an array member, say).
  template <class F, class L>
  RecordBuilder& FieldAt(std::string name, L locate) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = TypeOf<F>();
    f.declaring_type = &type_;
    f.locate = [locate](void* p) -> void* { return static_cast<F*>(locate(*static_cast<T*>(p))); };
    detail::AddField(type_, std::move(f));
    return *this;
  }
  // Attaches an attribute to the field added last.
  RecordBuilder& Attribute(std::shared_ptr<const FieldAttribute> attribute) {
    if (!type_.fields_.empty()) type_.fields_.back().attributes.push_back(std::move(attribute));
    return *this;
  }
  // getter: a const member function or a callable taking const T&;
  // setter: a member function or a callable taking (T&, value); nullptr for read-only.
  template <class G, class S = std::nullptr_t>
  RecordBuilder& Property(std::string name, G getter, S setter = nullptr) {
    using V = std::decay_t<std::invoke_result_t<G, const T&>>;
    PropertyInfo p;
    p.name = std::move(name);
    p.type = TypeOf<V>();
    p.get = [getter](const void* o) { return DynamicValue::From<V>(std::invoke(getter, *static_cast<const T*>(o))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.set = [setter](void* o, const DynamicValue& v) { std::invoke(setter, *static_cast<T*>(o), Unbox<V>(v)); };
    }
    type_.properties_.push_back(std::move(p));
    return *this;
  }
  template <class R, class... A>
  RecordBuilder& Method(std::string name, R (T::*method)(A...)) {
    return AddMethod<R, A...>(std::move(name), [method](T& o, std::decay_t<A>... a) { return (o.*method)(std::move(a)...); });
  }
  template <class R, class... A>
  RecordBuilder& Method(std::string name, R (T::*method)(A...) const) {
    return AddMethod<R, A...>(std::move(name), [method](T& o, std::decay_t<A>... a) { return (o.*method)(std::move(a)...); });
  }

  // A method made of a callable taking (T&, A...), for members whose C++
  // signature differs from the one callers reach by name.
  template <class... A, class F>
  RecordBuilder& MethodWith(std::string name, F f) {
    using R = std::invoke_result_t<F, T&, A...>;
    return AddMethod<R, A...>(std::move(name), [f](T& o, std::decay_t<A>... a) { return f(o, std::move(a)...); });
  }

  const TypeInfo* Type() const { return &type_; }

 private:
  template <class F>
  RecordBuilder& AddMember(std::string name, F T::*member, bool is_public,
                           std::vector<std::shared_ptr<const FieldAttribute>> attributes) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = TypeOf<F>();
    f.declaring_type = &type_;
    f.is_public = is_public;
    f.attributes = std::move(attributes);
    f.locate = [member](void* p) -> void* { return &(static_cast<T*>(p)->*member); };
    detail::AddField(type_, std::move(f));
    return *this;
  }
  template <class R, class... A, class Call>
  RecordBuilder& AddMethod(std::string name, Call call) {
    MethodInfo m;
    m.name = std::move(name);
    if constexpr (!std::is_void_v<R>) m.return_type = TypeOf<std::decay_t<R>>();
    m.parameter_types = {TypeOf<std::decay_t<A>>()...};
    m.invoke = [call](void* o, std::span<const DynamicValue> args) -> DynamicValue {
      if (args.size() != sizeof...(A)) throw std::invalid_argument("wrong number of arguments");
      return Invoke<R, A...>(call, *static_cast<T*>(o), args, std::index_sequence_for<A...>());
    };
    type_.methods_.push_back(std::move(m));
    return *this;
  }
  template <class R, class... A, class Call, size_t... I>
  static DynamicValue Invoke(const Call& call, T& o, std::span<const DynamicValue> args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      call(o, Unbox<std::decay_t<A>>(args[I])...);
      return {};
    } else {
      return DynamicValue::From<std::decay_t<R>>(call(o, Unbox<std::decay_t<A>>(args[I])...));
    }
  }

  TypeInfo& type_;
};

template <class E>
class EnumBuilder {
 public:
  explicit EnumBuilder(TypeInfo& type) : type_(type) {}
  EnumBuilder& Name(std::string full_name) {
    type_.SetFullName(std::move(full_name));
    return *this;
  }
  EnumBuilder& Value(std::string name, E value) {
    type_.enum_entries_.push_back({std::move(name), static_cast<int64_t>(value)});
    return *this;
  }
  // Names as one comma-separated text (what CORVID_ENUM passes), values in order.
  EnumBuilder& Values(std::string_view names, std::initializer_list<E> values) {
    auto it = values.begin();
    while (!names.empty() && it != values.end()) {
      size_t comma = names.find(',');
      std::string_view name = names.substr(0, comma);
      while (!name.empty() && (name.front() == ' ' || name.front() == '\n')) name.remove_prefix(1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\n')) name.remove_suffix(1);
      Value(std::string(name), *it++);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return *this;
  }

 private:
  TypeInfo& type_;
};

namespace detail {

template <class T>
void Describe(TypeInfo& type) {
  type.size_ = sizeof(T);
  type.align_ = alignof(T);
  if constexpr (std::is_default_constructible_v<T>) type.construct_ = [](void* p) { new (p) T(); };
  type.destroy_ = [](void* p) { static_cast<T*>(p)->~T(); };
  if constexpr (std::is_class_v<T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    type.new_ = []() -> void* { return new T(); };
    type.delete_ = [](void* p) { delete static_cast<T*>(p); };
  }
  if constexpr (IsCopyable<T>::value)
    type.copy_construct_ = [](void* p, const void* s) { new (p) T(*static_cast<const T*>(s)); };
  // Containers box to nodes compared by identity; their operator== would
  // also demand one of every element type.
  if constexpr (std::equality_comparable<T> && !IsList<T>::value && !IsStdVector<T>::value && !IsMap<T>::value)
    type.equals_ = [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); };
  type.box_ = &BoxImpl<T>;
  type.unbox_ = &UnboxImpl<T>;

  if constexpr (std::is_same_v<T, DynamicValue>) {
    SetScalarNames(type, TypeKind::Object);
  } else if constexpr (BoxableScalar<T>) {
    SetScalarNames(type, static_cast<TypeKind>(static_cast<int>(ScalarKindOf<T>())));
  } else if constexpr (std::is_same_v<T, std::string>) {
    SetScalarNames(type, TypeKind::String);
  } else if constexpr (std::is_enum_v<T>) {
    type.kind_ = TypeKind::Enum;
    type.enum_get_ = [](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
    type.enum_set_ = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
    type.SetFullName(DefaultTypeName(typeid(T)));
    if constexpr (HasEnumReflect<T>) {
      EnumBuilder<T> builder(type);
      Reflect(builder);
    }
  } else if constexpr (IsList<T>::value || IsStdVector<T>::value || IsMap<T>::value) {
    DescribeContainer<T>(type);
  } else if constexpr (IsOptional<T>::value) {
    type.kind_ = TypeKind::Nullable;
    type.element_ = TypeOf<typename T::value_type>();
    type.generic_arguments_ = {type.element_};
    type.name_ = "Nullable<" + type.element_->Name() + ">";
    type.full_name_ = "System.Nullable<" + type.element_->FullName() + ">";
    type.nullable_get_ = [](const void* p) -> const void* {
      const T& o = *static_cast<const T*>(p);
      return o ? static_cast<const void*>(&*o) : nullptr;
    };
  } else if constexpr (IsOwnerPtr<T>::value) {
    using R = typename T::element_type;
    type.kind_ = TypeKind::Pointer;
    type.element_ = TypeOf<R>();
    type.name_ = type.element_->Name();
    type.full_name_ = type.element_->FullName();
    type.pointee_ = [](const TypeInfo& t, const void* p) -> TypeInfo::Pointee {
      R* r = static_cast<const T*>(p)->get();
      if (!r) return {t.ElementType(), nullptr};
      if constexpr (std::is_polymorphic_v<R>) {
        const TypeInfo* dynamic = DynamicTypeOf(t.ElementType(), typeid(*r));
        if (dynamic != t.ElementType()) return {dynamic, dynamic_cast<void*>(r)};
      }
      return {t.ElementType(), r};
    };
    type.pointer_get_ = [](const void* p) -> const void* { return static_cast<const T*>(p)->get(); };
    type.pointer_take_ = [](const TypeInfo& t, void* p) -> DynamicValue {
      T& owner = *static_cast<T*>(p);
      if (!owner) return {};
      TypeInfo::Pointee pointee = t.PointeeOf(p);
      R* r = owner.release();
      return DynamicValue::Adopt(pointee.type, pointee.object, r, [](void* o) { delete static_cast<R*>(o); });
    };
  } else {
    static_assert(std::is_class_v<T>, "TypeOf<T>: not a reflectable type");
    type.kind_ = TypeKind::Record;
    type.SetFullName(DefaultTypeName(typeid(T)));
    RecordBuilder<T> builder(type);
    if constexpr (HasMemberReflect<T>) T::Reflect(builder);
    else if constexpr (HasFreeReflect<T>) Reflect(builder);
  }
}

template <class T>
void DescribeContainer(TypeInfo& type) {
  if constexpr (IsMap<T>::value) {
    type.kind_ = TypeKind::Map;
    type.key_ = TypeOf<typename T::key_type>();
    type.value_ = TypeOf<typename T::mapped_type>();
    type.generic_arguments_ = {type.key_, type.value_};
    type.count_ = [](const void* p) { return static_cast<const T*>(p)->size(); };
    type.for_each_entry_ = [](const void* p, void* c, void (*f)(void*, const void*, const void*)) {
      for (const auto& [k, v] : *static_cast<const T*>(p)) f(c, &k, &v);
    };
  } else {
    using E = typename T::value_type;
    type.kind_ = IsList<T>::value ? TypeKind::List : TypeKind::Array;
    type.element_ = TypeOf<E>();
    if (IsList<T>::value) type.generic_arguments_ = {type.element_};
    type.count_ = [](const void* p) { return static_cast<const T*>(p)->size(); };
    type.for_each_element_ = [](const void* p, void* c, void (*f)(void*, const void*)) {
      for (const auto& e : *static_cast<const T*>(p)) {
        if constexpr (std::is_same_v<E, bool>) {
          const E copy = e;  // std::vector<bool> hands out proxies
          f(c, &copy);
        } else {
          f(c, &e);
        }
      }
    };
    type.element_get_ = [](const TypeInfo& t, const void* p, size_t i) {
      if constexpr (std::is_same_v<E, bool>) {
        const E copy = (*static_cast<const T*>(p))[i];
        return t.ElementType()->Box(&copy);
      } else {
        return t.ElementType()->Box(&(*static_cast<const T*>(p))[i]);
      }
    };
    type.element_take_ = [](const TypeInfo& t, void* p, size_t i) {
      auto& items = *static_cast<T*>(p);
      DynamicValue out;
      if constexpr (IsOwnerPtr<E>::value) {
        out = t.ElementType()->TakePointee(&items[i]);
      } else if constexpr (std::is_same_v<E, bool>) {
        const E copy = items[i];
        out = t.ElementType()->Box(&copy);
      } else {
        out = t.ElementType()->Box(&items[i]);
      }
      items.erase(items.begin() + static_cast<ptrdiff_t>(i));
      return out;
    };
    type.element_set_ = [](const TypeInfo& t, void* p, size_t i, const DynamicValue& v) {
      E e{};
      t.ElementType()->Unbox(v, &e);
      (*static_cast<T*>(p))[i] = std::move(e);
    };
    type.element_insert_ = [](const TypeInfo& t, void* p, size_t i, const DynamicValue& v) {
      E e{};
      t.ElementType()->Unbox(v, &e);
      auto& items = *static_cast<T*>(p);
      items.insert(items.begin() + static_cast<ptrdiff_t>(i), std::move(e));
    };
    type.element_remove_ = [](void* p, size_t i) {
      auto& items = *static_cast<T*>(p);
      items.erase(items.begin() + static_cast<ptrdiff_t>(i));
    };
  }
  SetContainerNames(type);
}

}  // namespace detail

template <class T>
T& DynamicValue::AsRecord() {
  const TypeInfo* want = TypeOf<T>();
  const TypeInfo* held = RecordType();
  if (!held || !held->IsSubclassOf(want)) detail::ThrowCastError(*this, *want);
  return *static_cast<T*>(const_cast<void*>(held->UpcastTo(want, RecordData())));
}
template <class T>
const T& DynamicValue::AsRecord() const {
  return const_cast<DynamicValue*>(this)->AsRecord<T>();
}

}  // namespace corvid

// CORVID_FIELDS(Hero, hp, name): inside struct Hero, describes the listed
// public fields in that order under the C++ name.
#define CORVID_FIELDS(Type, ...)                                 \
  static void Reflect(::corvid::RecordBuilder<Type>& builder) {  \
    CORVID_FOR_EACH(CORVID_FIELDS_ONE, Type, __VA_ARGS__)        \
  }
#define CORVID_FIELDS_ONE(Type, field) builder.Field(#field, &Type::field);

// CORVID_ENUM(EnLanguage, "EnLanguage", None, ZH_CN, ...): after the enum's
// declaration, in its namespace, names its values. Inside a class for a
// nested enum, put `friend` in front.
#define CORVID_ENUM(Enum, full_name, ...)                            \
  inline void Reflect(::corvid::EnumBuilder<Enum>& builder) {        \
    using enum Enum;                                                 \
    builder.Name(full_name).Values(#__VA_ARGS__, {__VA_ARGS__});     \
  }

#define CORVID_PARENS ()
#define CORVID_EXPAND(...) CORVID_EXPAND3(CORVID_EXPAND3(CORVID_EXPAND3(CORVID_EXPAND3(__VA_ARGS__))))
#define CORVID_EXPAND3(...) CORVID_EXPAND2(CORVID_EXPAND2(CORVID_EXPAND2(CORVID_EXPAND2(__VA_ARGS__))))
#define CORVID_EXPAND2(...) CORVID_EXPAND1(CORVID_EXPAND1(CORVID_EXPAND1(CORVID_EXPAND1(__VA_ARGS__))))
#define CORVID_EXPAND1(...) __VA_ARGS__
#define CORVID_FOR_EACH(macro, arg, ...) __VA_OPT__(CORVID_EXPAND(CORVID_FOR_EACH_STEP(macro, arg, __VA_ARGS__)))
#define CORVID_FOR_EACH_STEP(macro, arg, first, ...) \
  macro(arg, first) __VA_OPT__(CORVID_FOR_EACH_AGAIN CORVID_PARENS(macro, arg, __VA_ARGS__))
#define CORVID_FOR_EACH_AGAIN() CORVID_FOR_EACH_STEP

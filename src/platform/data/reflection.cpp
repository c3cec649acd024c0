/*
 * Implements the parts of runtime type descriptions that need no template: lookups by name or
 * value, checked element access, boxed defaults, and the process-wide registry. TypeOf<T>() calls
 * Obtain, which creates a TypeInfo, runs the type's describe function and then indexes the result
 * by name. Describing a field or element type calls TypeOf again, so Obtain is re-entered on the
 * same thread and counts its nesting depth. The per-type work goes through function pointers that
 * the header's templates store in TypeInfo, so the methods here check kind, index or pointer
 * before calling them.
 */
#include "platform/data/reflection.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace corvid {

namespace detail {
void RegisterEngineValueTypes();  // reflection_math.cpp
}

// ---- TypeInfo ----

void TypeInfo::SetFullName(std::string full_name) {
  // The simple name is what follows the last '.' or '+': "Skill.HitCfg+Kind" gives "Kind". A name
  // with neither separator serves as both.
  full_name_ = std::move(full_name);
  size_t cut = full_name_.find_last_of(".+");
  name_ = cut == std::string::npos ? full_name_ : full_name_.substr(cut + 1);
}

// A Nullable boxes straight to the value it holds, so its kind is that of its element, and a
// Pointer boxes to a reference to its record.
ValueKind TypeInfo::BoxedKind() const {
  switch (kind_) {
    case TypeKind::Object: return ValueKind::None;
    case TypeKind::String: return ValueKind::String;
    case TypeKind::Enum: return ValueKind::Enum;
    case TypeKind::Array: return ValueKind::Array;
    case TypeKind::List: return ValueKind::List;
    case TypeKind::Map: return ValueKind::Map;
    case TypeKind::Record: return ValueKind::Record;
    case TypeKind::Nullable: return element_->BoxedKind();
    case TypeKind::Pointer: return ValueKind::Record;
    default: return static_cast<ValueKind>(static_cast<int>(kind_));  // the scalars share their numbering
  }
}

// A type counts as its own subclass, and a null `other` gives false because the loop stops before
// comparing null.
bool TypeInfo::IsSubclassOf(const TypeInfo* other) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t == other) return true;
  return false;
}

// `target` must be this type or one of its bases, so check IsSubclassOf first: a root type has no
// to_base_ to call. Each step converts through the real C++ types, since a base part can lie at a
// different address than the whole object.
const void* TypeInfo::UpcastTo(const TypeInfo* target, const void* object) const {
  void* p = const_cast<void*>(object);
  for (const TypeInfo* t = this; t && t != target; t = t->base_) p = t->to_base_(p);
  return p;
}

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
  // Search from the most derived declarations, so a field that hides an
  // inherited one of the same name wins.
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

// Searched backwards for the same reason as FindField: Base() puts inherited members in front.
const PropertyInfo* TypeInfo::FindProperty(std::string_view name) const {
  for (auto it = properties_.rbegin(); it != properties_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
  for (auto it = methods_.rbegin(); it != methods_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

const EnumEntry* TypeInfo::FindEnumEntry(std::string_view name) const {
  for (const auto& e : enum_entries_)
    if (e.name == name) return &e;
  return nullptr;
}

// When two names share a value, the one declared first is returned. A combination of flags without
// an entry of its own gives null.
const EnumEntry* TypeInfo::FindEnumEntry(int64_t value) const {
  for (const auto& e : enum_entries_)
    if (e.value == value) return &e;
  return nullptr;
}

void TypeInfo::Construct(void* memory) const {
  if (!construct_) throw std::logic_error(full_name_ + " has no default constructor");
  construct_(memory);
}

void TypeInfo::CopyConstruct(void* memory, const void* source) const {
  if (!copy_construct_) throw std::logic_error(full_name_ + " cannot be copied");
  copy_construct_(memory, source);
}

// The zeros are typed so that each box gets the exact scalar kind; unboxing compares kinds and
// does not convert between numbers.
DynamicValue TypeInfo::CreateBoxed() const {
  switch (kind_) {
    case TypeKind::Object: return DynamicValue::MakeMap();
    case TypeKind::Bool: return DynamicValue(false);
    case TypeKind::Int8: return DynamicValue(int8_t{0});
    case TypeKind::UInt8: return DynamicValue(uint8_t{0});
    case TypeKind::Int16: return DynamicValue(int16_t{0});
    case TypeKind::UInt16: return DynamicValue(uint16_t{0});
    case TypeKind::Int32: return DynamicValue(int32_t{0});
    case TypeKind::UInt32: return DynamicValue(uint32_t{0});
    case TypeKind::Int64: return DynamicValue(int64_t{0});
    case TypeKind::UInt64: return DynamicValue(uint64_t{0});
    case TypeKind::Float: return DynamicValue(0.0f);
    case TypeKind::Double: return DynamicValue(0.0);
    case TypeKind::String: return DynamicValue(std::string_view());
    case TypeKind::Enum: return DynamicValue::MakeEnum(this, 0);
    case TypeKind::Array: return DynamicValue::MakeArray(element_);
    case TypeKind::List: return DynamicValue::MakeList(element_);
    case TypeKind::Map: return DynamicValue::MakeMap(key_, value_);
    case TypeKind::Record: return DynamicValue::MakeRecord(this);
    case TypeKind::Nullable:
    case TypeKind::Pointer: return {};
  }
  return {};
}

// Differs from CreateBoxed for types that are not value types: a String reads as none here, not as
// an empty string. A value-type record without a default constructor also gives none.
DynamicValue TypeInfo::DefaultValue() const {
  if (!IsValueType() || (kind_ == TypeKind::Record && !construct_)) return {};
  return CreateBoxed();
}

namespace {
// Guards the element_* pointers, which are set only for arrays and lists. `limit` is exclusive.
// Callers compute it with Count before the kind is tested, which works for other kinds because
// Count gives 0 when there is no count function.
void CheckSequence(const TypeInfo& type, size_t index, size_t limit) {
  if (type.Kind() != TypeKind::Array && type.Kind() != TypeKind::List)
    throw CastError(type.FullName() + " is not an array or a list");
  if (index >= limit) throw std::out_of_range("index " + std::to_string(index) + " outside " + type.Name());
}
}  // namespace

// An element of a list of Pointer comes back as a reference to the owned record, valid only while
// the list holds that record; use TakeElement to keep it.
DynamicValue TypeInfo::GetElement(const void* object, size_t index) const {
  CheckSequence(*this, index, Count(object));
  return element_get_(*this, object, index);
}

void TypeInfo::SetElement(void* object, size_t index, const DynamicValue& value) const {
  CheckSequence(*this, index, Count(object));
  element_set_(*this, object, index, value);
}

// The limit is one higher than for the other operations, so index == Count appends: with 3
// elements, 0 to 3 are accepted here but 0 to 2 in SetElement. Both unbox into a temporary first,
// so a CastError leaves the sequence unchanged.
void TypeInfo::InsertElement(void* object, size_t index, const DynamicValue& value) const {
  CheckSequence(*this, index, Count(object) + 1);
  element_insert_(*this, object, index, value);
}

void TypeInfo::RemoveElement(void* object, size_t index) const {
  CheckSequence(*this, index, Count(object));
  element_remove_(object, index);
}

DynamicValue TypeInfo::TakeElement(void* object, size_t index) const {
  CheckSequence(*this, index, Count(object));
  return element_take_(*this, object, index);
}

// The kind is tested as well as new_, because strings and containers are classes too and have a
// new_ of their own.
DynamicValue TypeInfo::NewOwned() const {
  if (kind_ != TypeKind::Record || !new_) throw std::logic_error(full_name_ + " cannot be made on the heap");
  void* object = new_();
  // The record's address and the address to delete are the same here; they can differ when a
  // pointer to a base is taken over, which is why Adopt receives both.
  return DynamicValue::Adopt(this, object, object, delete_);
}

// ---- fields ----

DynamicValue FieldInfo::Get(const void* object) const { return type->Box(Address(object)); }

// None resets the field to its type's default where that type can be default-constructed and
// assigned.
void FieldInfo::Set(void* object, const DynamicValue& value) const { type->Unbox(value, Address(object)); }

// ---- registry ----

namespace {
// Ids run from 0 to 16383. The table has a fixed size so that ById can read it without a lock
// while types are being added.
constexpr uint32_t kMaxTypes = 1u << 14;
}

struct TypeRegistry::Impl {
  // Recursive because describe functions call TypeOf, and so Obtain, while the lock is held.
  mutable std::recursive_mutex mutex;
  std::unordered_map<std::type_index, TypeInfo*> by_key;
  // A type's position here is its id, so an outer type, entered before its fields are described,
  // has a lower id than the types first met in them.
  std::vector<TypeInfo*> ordered;
  std::unordered_map<std::string, TypeInfo*> by_full_name;
  // Several types can share a simple name; they are kept in the order their descriptions finished.
  std::unordered_map<std::string, std::vector<TypeInfo*>> by_name;
  std::atomic<const TypeInfo*> by_id[kMaxTypes] = {};
  // Number of descriptions now running, nested ones included; guarded by the mutex.
  int depth = 0;
  std::once_flag engine_types;
};

TypeRegistry::TypeRegistry() : impl_(new Impl()) {}

TypeRegistry& TypeRegistry::Instance() {
  // Never destroyed: boxed values may outlive static destruction order.
  static TypeRegistry* registry = new TypeRegistry();
  return *registry;
}

// `complete` tells TypeOf whether it may cache the pointer. Take a Node holding a
// std::vector<Node>: Node runs at depth 1, the vector at depth 2, and the vector's request for
// Node finds the entry already made. The vector then finishes at depth 1, not complete, and Node
// at depth 0, complete. The vector is cached by the next TypeOf call made outside a description.
const TypeInfo* TypeRegistry::Obtain(std::type_index key, void (*describe)(TypeInfo&), bool* complete) {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->by_key.find(key);
  if (found != impl_->by_key.end()) {
    *complete = impl_->depth == 0;
    return found->second;
  }
  if (impl_->ordered.size() >= kMaxTypes) throw std::length_error("too many reflected types");
  auto* type = new TypeInfo();
  type->id_ = static_cast<uint32_t>(impl_->ordered.size());
  // Entered before describe runs, so that a type referring back to itself finds this entry instead
  // of recursing forever.
  impl_->by_key.emplace(key, type);
  impl_->ordered.push_back(type);
  // Pairs with the acquire load in ById, which takes no lock.
  impl_->by_id[type->id_].store(type, std::memory_order_release);
  ++impl_->depth;
  try {
    describe(*type);
  } catch (...) {
    // Without this the depth would stay above 0 and no later description would be reported
    // complete.
    --impl_->depth;
    throw;
  }
  --impl_->depth;
  // Names exist only once describe has run. If two types have the same full name, emplace keeps
  // the first.
  impl_->by_full_name.emplace(type->full_name_, type);
  impl_->by_name[type->name_].push_back(type);
  *complete = impl_->depth == 0;
  return type;
}

const TypeInfo* TypeRegistry::Find(std::type_index key) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->by_key.find(key);
  return it == impl_->by_key.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::ById(uint32_t id) const {
  return id < kMaxTypes ? impl_->by_id[id].load(std::memory_order_acquire) : nullptr;
}

const TypeInfo* TypeRegistry::FindByFullName(std::string_view full_name) const {
  // Must come before the lock: registering types needs the mutex, so a thread that held it while
  // waiting on the flag could deadlock with the one doing the registration.
  std::call_once(impl_->engine_types, detail::RegisterEngineValueTypes);
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->by_full_name.find(std::string(full_name));
  return it == impl_->by_full_name.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::FindByName(std::string_view name) const {
  std::call_once(impl_->engine_types, detail::RegisterEngineValueTypes);
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->by_name.find(std::string(name));
  return it == impl_->by_name.end() || it->second.empty() ? nullptr : it->second.front();
}

// The kind separates types of equal name: a Pointer carries the name of the record it points to.
const TypeInfo* TypeRegistry::FindByName(std::string_view name, TypeKind kind) const {
  std::call_once(impl_->engine_types, detail::RegisterEngineValueTypes);
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->by_name.find(std::string(name));
  if (it == impl_->by_name.end()) return nullptr;
  for (const TypeInfo* t : it->second)
    if (t->Kind() == kind) return t;
  return nullptr;
}

std::vector<const TypeInfo*> TypeRegistry::AllTypes() const {
  std::call_once(impl_->engine_types, detail::RegisterEngineValueTypes);
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so callers can iterate without the lock while other threads add types.
  return {impl_->ordered.begin(), impl_->ordered.end()};
}

std::vector<const TypeInfo*> TypeRegistry::TypesDerivedFrom(const TypeInfo* base) const {
  std::vector<const TypeInfo*> out;
  for (const TypeInfo* t : AllTypes())
    if (t != base && t->IsSubclassOf(base)) out.push_back(t);
  return out;
}

// ---- description helpers ----

namespace detail {

// Falls back to `declared` when the runtime type was never described, or was described without a
// Base() chain leading to `declared`.
const TypeInfo* DynamicTypeOf(const TypeInfo* declared, const std::type_info& dynamic) {
  // Walks through owned records ask this on every step: remember the last
  // few answers per thread (a type, once found, is never described again).
  struct Entry {
    const std::type_info* key;
    const TypeInfo* type;
  };
  thread_local Entry cache[8] = {};
  // The slots are reused in turn, so the ninth entry overwrites the first. A miss is not stored,
  // since the type may be described later. Hits are still checked against `declared`, because the
  // same object type can be asked for through different bases.
  thread_local unsigned next = 0;
  for (const Entry& e : cache)
    if (e.key == &dynamic && e.type->IsSubclassOf(declared)) return e.type;
  const TypeInfo* found = TypeRegistry::Instance().Find(std::type_index(dynamic));
  if (found) cache[next++ % 8] = {&dynamic, found};
  return found && found->Kind() == TypeKind::Record && found->IsSubclassOf(declared) ? found : declared;
}

void ThrowCastError(const DynamicValue& value, const TypeInfo& wanted) {
  std::string held;
  if (const TypeInfo* t = value.Type()) held = t->FullName();
  else held = ValueKindName(value.Kind());
  throw CastError("cannot cast " + held + " to " + wanted.FullName());
}

// "corvid::Skill::HitCfg" becomes "corvid.Skill.HitCfg" and then "Skill.HitCfg". If demangling
// fails, the raw type name is used.
std::string DefaultTypeName(const std::type_info& info) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : info.name();
  // The demangler allocates its result with malloc, hence free; by now the text has been copied,
  // and freeing null does nothing.
  std::free(demangled);
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "::") == 0) {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  if (out.rfind("corvid.", 0) == 0) out.erase(0, 7);
  return out;
}

void SetScalarNames(TypeInfo& type, TypeKind kind) {
  // Indexed by TypeKind, so the order must follow the enum from Object (0) to String (12): Float
  // is 10 and gives "Single". Later kinds must not be passed in.
  static const char* const names[] = {"Object", "Boolean", "SByte",  "Byte",   "Int16",  "UInt16",
                                      "Int32",  "UInt32",  "Int64",  "UInt64", "Single", "Double",
                                      "String"};
  type.kind_ = kind;
  type.SetFullName(std::string("System.") + names[static_cast<int>(kind)]);
}

// Sets both names directly, since SetFullName would cut "List<Game.Hero>" at the dot inside the
// brackets. The element's name is copied as it stands now, so a record that holds a container of
// itself must call Name before adding that field.
void SetContainerNames(TypeInfo& type) {
  switch (type.Kind()) {
    case TypeKind::Array:
      type.name_ = type.ElementType()->Name() + "[]";
      type.full_name_ = type.ElementType()->FullName() + "[]";
      break;
    case TypeKind::List:
      type.name_ = "List<" + type.ElementType()->Name() + ">";
      type.full_name_ = "System.Collections.Generic.List<" + type.ElementType()->FullName() + ">";
      break;
    default:
      type.name_ = "Dictionary<" + type.KeyType()->Name() + ", " + type.ValueType()->Name() + ">";
      type.full_name_ = "System.Collections.Generic.Dictionary<" + type.KeyType()->FullName() + ", " +
                        type.ValueType()->FullName() + ">";
      break;
  }
}

// Adding a field can move the earlier ones in memory, so keep FieldInfo pointers only once the
// type is fully described.
void AddField(TypeInfo& owner, FieldInfo field) { owner.fields_.push_back(std::move(field)); }

}  // namespace detail

}  // namespace corvid

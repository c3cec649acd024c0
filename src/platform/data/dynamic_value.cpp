/*
 * Implements a value that holds scalars and enums in place, and strings, sequences, maps and
 * records in a heap node that copies share through a reference count. kind_ decides how the rest
 * is read: it picks the union member, says whether a count must be kept, and tells Release which
 * node type to delete. Because copies share the node, a change made through one copy of a list or
 * map shows in the others. Map lookup rests on Hash and operator== agreeing, so change the two
 * together. Record members and names go through TypeInfo.
 */
#include "platform/data/dynamic_value.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/data/reflection.h"

namespace corvid {

namespace detail {

// The count starts at 1 for the value that creates the node, so factories store the pointer
// without Retain. There is no virtual destructor: Release must delete the node as its real type.
struct ValueNode {
  std::atomic<uint32_t> refs{1};
};
struct StringNode : ValueNode {
  std::string text;
};
struct SequenceNode : ValueNode {
  const TypeInfo* element = nullptr;
  std::vector<DynamicValue> items;
};
// Entries keep insertion order; small maps are searched linearly and larger
// ones through an open-addressing index of entry positions (+1, 0 = empty).
struct MapNode : ValueNode {
  static constexpr size_t kLinearLimit = 8;
  const TypeInfo* key = nullptr;
  const TypeInfo* value = nullptr;
  std::vector<MapEntry> entries;
  // Empty while lookup is linear, otherwise a power of two so that size - 1 works as a mask.
  // Append keeps at least two slots per entry, so an empty slot is there to end a probe.
  std::vector<uint32_t> slots;

  // Returns a position in entries, or -1. The hash must equal what Hash() gives for the key, since
  // IndexEntry places keys by it; it only picks where the probe begins, and `equal` decides the
  // match.
  template <class Eq>
  ptrdiff_t Locate(size_t hash, Eq&& equal) const {
    if (slots.empty()) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (equal(entries[i].key)) return static_cast<ptrdiff_t>(i);
      return -1;
    }
    size_t mask = slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      uint32_t at = slots[s];
      if (at == 0) return -1;
      if (equal(entries[at - 1].key)) return at - 1;
    }
  }
  void IndexEntry(size_t i) {
    size_t mask = slots.size() - 1;
    for (size_t s = entries[i].key.Hash() & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        slots[s] = static_cast<uint32_t>(i + 1);
        return;
      }
    }
  }
  // Sizes the index for `expected` entries, which may exceed the current number. For 9 the size
  // goes from 16 to 32, as 16 < 18; for 8 or fewer the index is dropped.
  void Rebuild(size_t expected) {
    if (expected <= kLinearLimit) {
      slots.clear();
      return;
    }
    size_t size = 16;
    while (size < expected * 2) size <<= 1;
    slots.assign(size, 0);
    for (size_t i = 0; i < entries.size(); ++i) IndexEntry(i);
  }
  // Does not look for a duplicate: callers check with Find first or copy from a map whose keys are
  // distinct.
  void Append(DynamicValue k, DynamicValue v) {
    entries.push_back({std::move(k), std::move(v)});
    // Once an index exists (Reserve builds one early) every entry goes into it.
    if (!slots.empty() || entries.size() > kLinearLimit) {
      // The ninth entry finds no slots (18 > 0) and builds 32; the seventeenth (34 > 32) grows
      // them to 64. Rebuild already indexes the new entry.
      if (entries.size() * 2 > slots.size()) Rebuild(entries.size());
      else IndexEntry(entries.size() - 1);
    }
  }
};
struct RecordNode : ValueNode {
  const TypeInfo* type = nullptr;
  void* data = nullptr;
  // Records stored after the node; otherwise a reference or an adopted object.
  bool inline_data = true;
  void* owned = nullptr;
  void (*deleter)(void*) = nullptr;
};

namespace {
// Rounds the node size up to the stricter of both alignments, so the object behind it is aligned.
// With a 48-byte node and an alignment of 32 this gives (48 + 31) / 32 * 32 = 64.
size_t RecordOffset(const TypeInfo& type) {
  size_t align = std::max(type.Alignment(), alignof(RecordNode));
  return (sizeof(RecordNode) + align - 1) / align * align;
}
std::align_val_t RecordAlign(const TypeInfo& type) {
  return std::align_val_t(std::max(type.Alignment(), alignof(RecordNode)));
}
// Allocates a record node and runs `init` on its storage.
template <class Init>
RecordNode* NewRecordNode(const TypeInfo& type, Init&& init) {
  size_t offset = RecordOffset(type);
  void* memory = ::operator new(offset + std::max<size_t>(type.Size(), 1), RecordAlign(type));
  auto* node = new (memory) RecordNode();
  node->type = &type;
  node->data = static_cast<char*>(memory) + offset;
  try {
    init(node->data);
  } catch (...) {
    // The object was never completed, so Destroy must not run on it; only the node and the memory
    // are undone.
    node->~RecordNode();
    ::operator delete(memory, RecordAlign(type));
    throw;
  }
  return node;
}
// Undoes whichever allocation made the node: Adopt uses plain new, while NewRecordNode uses one
// aligned block whose object needs its own Destroy.
void DeleteRecordNode(RecordNode* node) {
  if (!node->inline_data) {
    if (node->deleter) node->deleter(node->owned);
    delete node;
    return;
  }
  const TypeInfo& type = *node->type;
  type.Destroy(node->data);
  node->~RecordNode();
  ::operator delete(static_cast<void*>(node), RecordAlign(type));
}
}  // namespace

DynamicValue BoxRecord(const TypeInfo& type, const void* object) {
  if (type.Kind() != TypeKind::Record) throw CastError("not a record type: " + type.FullName());
  DynamicValue v;
  v.kind_ = ValueKind::Record;
  v.v_.node = NewRecordNode(type, [&](void* p) { type.CopyConstruct(p, object); });
  return v;
}

}  // namespace detail

using detail::MapNode;
using detail::RecordNode;
using detail::SequenceNode;
using detail::StringNode;

// Indexed by the number of the kind, so the names must stay in the order of the enumerators.
const char* ValueKindName(ValueKind kind) {
  static const char* const names[] = {"None",   "Bool",  "Int8",   "UInt8",  "Int16", "UInt16",
                                      "Int32",  "UInt32", "Int64", "UInt64", "Float", "Double",
                                      "String", "Array", "List",   "Map",    "Record", "Enum"};
  return names[static_cast<int>(kind)];
}

DynamicValue::DynamicValue(std::string_view text) : kind_(ValueKind::String) {
  auto* node = new StringNode();
  node->text.assign(text);
  v_.node = node;
}

DynamicValue::DynamicValue(std::string&& text) : kind_(ValueKind::String) {
  auto* node = new StringNode();
  node->text = std::move(text);
  v_.node = node;
}

DynamicValue::DynamicValue(const DynamicValue& other) noexcept : kind_(other.kind_), aux_(other.aux_), v_(other.v_) {
  // String, Array, List, Map and Record are the kinds with a node and must stay adjacent in
  // ValueKind. An Enum lives in aux_ and v_, so it is not counted.
  if (kind_ >= ValueKind::String && kind_ <= ValueKind::Record) Retain();
}

DynamicValue& DynamicValue::operator=(const DynamicValue& other) noexcept {
  if (this != &other) {
    // The copy takes its own reference before the old node is released, so an item can be assigned
    // to the variable whose list holds it.
    DynamicValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

DynamicValue& DynamicValue::operator=(DynamicValue&& other) noexcept {
  if (this != &other) {
    if (kind_ >= ValueKind::String && kind_ <= ValueKind::Record) Release();
    kind_ = other.kind_;
    aux_ = other.aux_;
    v_ = other.v_;
    // The reference moves over without touching the count; None keeps the source from releasing it
    // too.
    other.kind_ = ValueKind::None;
  }
  return *this;
}

void DynamicValue::Retain() const noexcept { v_.node->refs.fetch_add(1, std::memory_order_relaxed); }

void DynamicValue::Release() noexcept {
  detail::ValueNode* node = v_.node;
  // Acquire and release order lets the last owner see writes made through other copies before it
  // deletes the node.
  if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  switch (kind_) {
    case ValueKind::String: delete static_cast<StringNode*>(node); break;
    case ValueKind::Array:
    case ValueKind::List: delete static_cast<SequenceNode*>(node); break;
    case ValueKind::Map: delete static_cast<MapNode*>(node); break;
    case ValueKind::Record: detail::DeleteRecordNode(static_cast<RecordNode*>(node)); break;
    default: break;
  }
}

DynamicValue DynamicValue::MakeArray(const TypeInfo* element, size_t reserve) {
  DynamicValue v;
  auto* node = new SequenceNode();
  node->element = element;
  node->items.reserve(reserve);
  v.kind_ = ValueKind::Array;
  v.v_.node = node;
  return v;
}

DynamicValue DynamicValue::MakeList(const TypeInfo* element, size_t reserve) {
  DynamicValue v = MakeArray(element, reserve);
  v.kind_ = ValueKind::List;
  return v;
}

DynamicValue DynamicValue::MakeMap(const TypeInfo* key, const TypeInfo* value) {
  DynamicValue v;
  auto* node = new MapNode();
  node->key = key;
  node->value = value;
  v.kind_ = ValueKind::Map;
  v.v_.node = node;
  return v;
}

// Stores the type as its registry id, so an enum needs no node. The number is not checked against
// the type's entries.
DynamicValue DynamicValue::MakeEnum(const TypeInfo* type, int64_t value) {
  if (!type || type->Kind() != TypeKind::Enum) throw CastError("not an enum type");
  DynamicValue v;
  v.kind_ = ValueKind::Enum;
  v.aux_ = type->Id();
  v.v_.i = value;
  return v;
}

// A borrowed view: no deleter runs when the last copy goes, so the object must outlive all copies.
DynamicValue DynamicValue::Reference(const TypeInfo* type, void* object) {
  return Adopt(type, object, nullptr, nullptr);
}

// Wraps an existing object without copying it. Members are read from `object`, while `owned` is
// what the deleter gets once the last copy is gone. A null object gives None.
DynamicValue DynamicValue::Adopt(const TypeInfo* type, void* object, void* owned, void (*deleter)(void*)) {
  if (!type || type->Kind() != TypeKind::Record) throw CastError("not a record type");
  if (!object) return {};
  auto* node = new RecordNode();
  node->type = type;
  node->data = object;
  node->inline_data = false;
  node->owned = owned;
  node->deleter = owned ? deleter : nullptr;
  DynamicValue v;
  v.kind_ = ValueKind::Record;
  v.v_.node = node;
  return v;
}

bool DynamicValue::OwnsObject() const {
  if (!IsRecord()) return false;
  auto* node = static_cast<RecordNode*>(v_.node);
  return !node->inline_data && node->deleter;
}

// Gives up ownership for all copies at once, as they share the node. data stays set, so the values
// still reach the object, but deleting it is now up to the caller.
bool DynamicValue::ReleaseObject() {
  if (!OwnsObject()) return false;
  auto* node = static_cast<RecordNode*>(v_.node);
  node->deleter = nullptr;
  node->owned = nullptr;
  return true;
}

DynamicValue DynamicValue::MakeRecord(const TypeInfo* type) {
  if (!type || type->Kind() != TypeKind::Record) throw CastError("not a record type");
  if (!type->CanConstruct()) throw CastError(type->FullName() + " has no default constructor");
  DynamicValue v;
  v.kind_ = ValueKind::Record;
  v.v_.node = detail::NewRecordNode(*type, [&](void* p) { type->Construct(p); });
  return v;
}

void DynamicValue::ThrowCast(ValueKind wanted) const {
  throw CastError(std::string("cannot cast ") + ValueKindName(kind_) + " to " + ValueKindName(wanted));
}

std::string_view DynamicValue::AsString() const {
  if (kind_ != ValueKind::String) ThrowCast(ValueKind::String);
  return static_cast<StringNode*>(v_.node)->text;
}

// Only numeric kinds convert; Bool, Enum and String throw. Integers beyond 2^53 may be rounded.
double DynamicValue::ToDouble() const {
  switch (kind_) {
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: return static_cast<double>(v_.i);
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64: return static_cast<double>(v_.u);
    case ValueKind::Float: return v_.f;
    case ValueKind::Double: return v_.d;
    default: ThrowCast(ValueKind::Double);
  }
}

// Gives nullopt instead of throwing, and takes integer kinds only: Float and Double are refused
// even when whole.
std::optional<int64_t> DynamicValue::ToInt64() const {
  switch (kind_) {
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: return v_.i;
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64:
      if (v_.u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<int64_t>(v_.u);
    default: return std::nullopt;
  }
}

size_t DynamicValue::Size() const {
  if (IsSequence()) return static_cast<SequenceNode*>(v_.node)->items.size();
  if (IsMap()) return static_cast<MapNode*>(v_.node)->entries.size();
  return 0;
}

// The reference goes straight into the shared node, so copies of this value see a change, and
// growing the vector can invalidate references to items.
std::vector<DynamicValue>& DynamicValue::Items() {
  if (!IsSequence()) ThrowCast(ValueKind::Array);
  return static_cast<SequenceNode*>(v_.node)->items;
}

const std::vector<DynamicValue>& DynamicValue::Items() const { return const_cast<DynamicValue*>(this)->Items(); }

const DynamicValue& DynamicValue::operator[](size_t index) const { return Items().at(index); }
DynamicValue& DynamicValue::At(size_t index) { return Items().at(index); }
void DynamicValue::Push(DynamicValue value) { Items().push_back(std::move(value)); }

const TypeInfo* DynamicValue::ElementType() const {
  if (IsSequence()) return static_cast<SequenceNode*>(v_.node)->element;
  if (IsMap()) return static_cast<MapNode*>(v_.node)->value;
  return nullptr;
}

// The pointer goes into the entries vector, so do not keep it across an Insert, a Remove, a
// Reserve or a Set that adds a key.
const DynamicValue* DynamicValue::Find(const DynamicValue& key) const {
  if (!IsMap()) ThrowCast(ValueKind::Map);
  auto* node = static_cast<MapNode*>(v_.node);
  ptrdiff_t at = node->Locate(key.Hash(), [&](const DynamicValue& k) { return k == key; });
  return at < 0 ? nullptr : &node->entries[at].value;
}

const DynamicValue* DynamicValue::Find(std::string_view key) const {
  if (!IsMap()) ThrowCast(ValueKind::Map);
  auto* node = static_cast<MapNode*>(v_.node);
  // Must match Hash() for a String value; this way text finds its key without a StringNode being
  // made.
  size_t hash = std::hash<std::string_view>()(key) ^ static_cast<size_t>(ValueKind::String);
  ptrdiff_t at = node->Locate(hash, [&](const DynamicValue& k) { return k.IsString() && k.AsString() == key; });
  return at < 0 ? nullptr : &node->entries[at].value;
}

DynamicValue* DynamicValue::Find(const DynamicValue& key) {
  return const_cast<DynamicValue*>(static_cast<const DynamicValue*>(this)->Find(key));
}
DynamicValue* DynamicValue::Find(std::string_view key) {
  return const_cast<DynamicValue*>(static_cast<const DynamicValue*>(this)->Find(key));
}

bool DynamicValue::Insert(DynamicValue key, DynamicValue value) {
  // Find throws for any kind but Map, so the cast below is valid.
  if (Find(key)) return false;
  static_cast<MapNode*>(v_.node)->Append(std::move(key), std::move(value));
  return true;
}

// An existing key keeps its place in the order and its key object; only the value is replaced.
void DynamicValue::Set(DynamicValue key, DynamicValue value) {
  if (DynamicValue* existing = Find(key)) {
    *existing = std::move(value);
    return;
  }
  static_cast<MapNode*>(v_.node)->Append(std::move(key), std::move(value));
}

bool DynamicValue::Remove(const DynamicValue& key) {
  if (!IsMap()) ThrowCast(ValueKind::Map);
  auto* node = static_cast<MapNode*>(v_.node);
  ptrdiff_t at = node->Locate(key.Hash(), [&](const DynamicValue& k) { return k == key; });
  if (at < 0) return false;
  node->entries.erase(node->entries.begin() + at);
  // Erasing moves later entries down by one, which makes their stored positions stale, so the
  // index is built anew. Going from 9 entries to 8 drops it.
  node->Rebuild(node->entries.size());
  return true;
}

const std::vector<MapEntry>& DynamicValue::Entries() const {
  if (!IsMap()) ThrowCast(ValueKind::Map);
  return static_cast<MapNode*>(v_.node)->entries;
}

const TypeInfo* DynamicValue::KeyType() const { return IsMap() ? static_cast<MapNode*>(v_.node)->key : nullptr; }
const TypeInfo* DynamicValue::ValueType() const {
  return IsMap() ? static_cast<MapNode*>(v_.node)->value : nullptr;
}

void DynamicValue::Reserve(size_t count) {
  if (IsSequence()) {
    static_cast<SequenceNode*>(v_.node)->items.reserve(count);
  } else if (IsMap()) {
    auto* node = static_cast<MapNode*>(v_.node);
    node->entries.reserve(count);
    // Builds the index early so that filling the map needs no further rebuild. For 100 entries
    // that is 256 slots, since 128 < 200. An index that is already large enough is kept.
    if (count > MapNode::kLinearLimit && count * 2 > node->slots.size()) node->Rebuild(count);
  }
}

const TypeInfo* DynamicValue::RecordType() const {
  return IsRecord() ? static_cast<RecordNode*>(v_.node)->type : nullptr;
}

void* DynamicValue::RecordData() {
  if (!IsRecord()) ThrowCast(ValueKind::Record);
  return static_cast<RecordNode*>(v_.node)->data;
}
const void* DynamicValue::RecordData() const { return const_cast<DynamicValue*>(this)->RecordData(); }

// A field wins over a property of the same name. A property without a getter counts as missing and
// throws.
DynamicValue DynamicValue::GetMember(std::string_view name) const {
  const TypeInfo* type = RecordType();
  if (!type) ThrowCast(ValueKind::Record);
  if (const FieldInfo* f = type->FindField(name)) return f->Get(RecordData());
  if (const PropertyInfo* p = type->FindProperty(name); p && p->get) return p->get(RecordData());
  throw std::out_of_range(type->FullName() + " has no member " + std::string(name));
}

void DynamicValue::SetMember(std::string_view name, const DynamicValue& value) {
  const TypeInfo* type = RecordType();
  if (!type) ThrowCast(ValueKind::Record);
  if (const FieldInfo* f = type->FindField(name)) return f->Set(RecordData(), value);
  if (const PropertyInfo* p = type->FindProperty(name); p && p->set) return p->set(RecordData(), value);
  throw std::out_of_range(type->FullName() + " has no settable member " + std::string(name));
}

const TypeInfo* DynamicValue::EnumType() const {
  return IsEnum() ? TypeRegistry::Instance().ById(aux_) : nullptr;
}

int64_t DynamicValue::EnumValue() const {
  if (!IsEnum()) ThrowCast(ValueKind::Enum);
  return v_.i;
}

// Empty text means that the number matches no entry of the type; ToString then prints the number.
std::string_view DynamicValue::EnumName() const {
  const TypeInfo* type = EnumType();
  if (!type) ThrowCast(ValueKind::Enum);
  const EnumEntry* entry = type->FindEnumEntry(v_.i);
  return entry ? std::string_view(entry->name) : std::string_view();
}

// None, Array, List and Map give null: containers know the types of their contents but have none
// of their own here.
const TypeInfo* DynamicValue::Type() const {
  switch (kind_) {
    case ValueKind::Bool: return TypeOf<bool>();
    case ValueKind::Int8: return TypeOf<int8_t>();
    case ValueKind::UInt8: return TypeOf<uint8_t>();
    case ValueKind::Int16: return TypeOf<int16_t>();
    case ValueKind::UInt16: return TypeOf<uint16_t>();
    case ValueKind::Int32: return TypeOf<int32_t>();
    case ValueKind::UInt32: return TypeOf<uint32_t>();
    case ValueKind::Int64: return TypeOf<int64_t>();
    case ValueKind::UInt64: return TypeOf<uint64_t>();
    case ValueKind::Float: return TypeOf<float>();
    case ValueKind::Double: return TypeOf<double>();
    case ValueKind::String: return TypeOf<std::string>();
    case ValueKind::Record: return RecordType();
    case ValueKind::Enum: return EnumType();
    default: return nullptr;
  }
}

// Kinds must match, so an Int32 1 and an Int64 1 differ, also as map keys. Unlike the built-in ==,
// NaN equals NaN here. Containers are equal only when they share a node.
bool DynamicValue::operator==(const DynamicValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case ValueKind::None: return true;
    case ValueKind::Bool: return v_.b == other.v_.b;
    case ValueKind::Float: return v_.f == other.v_.f || (std::isnan(v_.f) && std::isnan(other.v_.f));
    case ValueKind::Double: return v_.d == other.v_.d || (std::isnan(v_.d) && std::isnan(other.v_.d));
    case ValueKind::String: return AsString() == other.AsString();
    case ValueKind::Enum: return aux_ == other.aux_ && v_.i == other.v_.i;
    case ValueKind::Record: {
      if (v_.node == other.v_.node) return true;
      const TypeInfo* a = RecordType();
      // Without value equality, two separate references to one object are unequal here;
      // IsSameObject is the test for that.
      return a == other.RecordType() && a->IsValueType() && a->HasValueEquality() &&
             a->ValueEquals(RecordData(), other.RecordData());
    }
    case ValueKind::Array:
    case ValueKind::List:
    case ValueKind::Map: return v_.node == other.v_.node;
    default: return v_.u == other.v_.u;
  }
}

namespace {
// Value-type records are equal when their members are (their == is the
// member-wise one), so the fields that hash by value give a hash that agrees
// with ==; without it every key of such a type would share one hash and a
// map keyed by vectors would search linearly.
size_t HashFields(const TypeInfo& type, const void* data) {
  uint64_t h = type.Id();
  for (const FieldInfo& f : type.Fields()) {
    if (f.is_static) continue;
    const TypeInfo& t = *f.type;
    const bool by_value = t.IsScalar() || t.Kind() == TypeKind::String || t.Kind() == TypeKind::Enum ||
                          (t.Kind() == TypeKind::Record && t.IsValueType() && t.HasValueEquality());
    // Leaving out the other fields can only add collisions, while hashing them by identity could
    // separate keys that == calls equal.
    if (by_value) h = (h ^ t.Box(f.Address(data)).Hash()) * 0x9E3779B97F4A7C15ull;
  }
  // The map index uses only the low bits of a hash, so the high half is folded into them.
  h ^= h >> 32;
  return static_cast<size_t>(h);
}
}  // namespace

// Equal values must hash alike or Locate misses them. Containers and plain records hash by node
// address, which stays the same when their contents change; a value-type record hashes by its
// fields, so it must not change while it is a map key.
size_t DynamicValue::Hash() const {
  const size_t k = static_cast<size_t>(kind_);
  switch (kind_) {
    case ValueKind::None: return 0;
    case ValueKind::Bool: return k * 31 + v_.b;
    case ValueKind::Float: {
      double d = v_.f;
      // -0.0 and 0.0 are equal, so both hash as 0.0.
      return std::hash<double>()(d == 0 ? 0.0 : d) ^ k;
    }
    case ValueKind::Double: return std::hash<double>()(v_.d == 0 ? 0.0 : v_.d) ^ k;
    case ValueKind::String: return std::hash<std::string_view>()(AsString()) ^ k;
    case ValueKind::Enum: return std::hash<uint64_t>()(v_.u * 1000003u + aux_) ^ k;
    case ValueKind::Record: {
      const TypeInfo* t = RecordType();
      if (t->IsValueType() && t->HasValueEquality()) return HashFields(*t, RecordData()) ^ k;
      return std::hash<const void*>()(v_.node);
    }
    case ValueKind::Array:
    case ValueKind::List:
    case ValueKind::Map: return std::hash<const void*>()(v_.node);
    default: return std::hash<uint64_t>()(v_.u) ^ (k << 3);
  }
}

// Records match by object address, so two references made separately to one object match though
// their nodes differ. Strings and containers match by node; scalars and enums never match.
bool DynamicValue::IsSameObject(const DynamicValue& other) const {
  if (kind_ == ValueKind::Record && other.kind_ == ValueKind::Record)
    return static_cast<RecordNode*>(v_.node)->data == static_cast<RecordNode*>(other.v_.node)->data;
  return kind_ >= ValueKind::String && kind_ <= ValueKind::Record && kind_ == other.kind_ && v_.node == other.v_.node;
}

namespace {
template <class T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

// Gives -1, 0 or 1 for two values of the same kind. nullopt means there is no order: different
// kinds, different enum types, None, containers and records.
std::optional<int> DynamicValue::CompareTo(const DynamicValue& other) const {
  if (kind_ != other.kind_) return std::nullopt;
  switch (kind_) {
    case ValueKind::Bool: return Compare3<int>(v_.b, other.v_.b);
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: return Compare3(v_.i, other.v_.i);
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64: return Compare3(v_.u, other.v_.u);
    case ValueKind::Float: return Compare3(v_.f, other.v_.f);
    case ValueKind::Double: return Compare3(v_.d, other.v_.d);
    case ValueKind::String: {
      int c = AsString().compare(other.AsString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ValueKind::Enum:
      if (aux_ != other.aux_) return std::nullopt;
      return Compare3(v_.i, other.v_.i);
    default: return std::nullopt;
  }
}

// Nested containers are cloned in turn, so a container must not hold itself, and a list held twice
// becomes two separate lists.
DynamicValue DynamicValue::Clone() const {
  switch (kind_) {
    case ValueKind::String: return DynamicValue(AsString());
    case ValueKind::Array:
    case ValueKind::List: {
      DynamicValue out = kind_ == ValueKind::Array ? MakeArray(ElementType(), Size()) : MakeList(ElementType(), Size());
      for (const auto& item : Items()) out.Items().push_back(item.Clone());
      return out;
    }
    case ValueKind::Map: {
      DynamicValue out = MakeMap(KeyType(), ValueType());
      out.Reserve(Size());
      // The source keys are already distinct, so Append skips the lookup that Insert would make.
      for (const auto& e : Entries()) static_cast<MapNode*>(out.v_.node)->Append(e.key.Clone(), e.value.Clone());
      return out;
    }
    case ValueKind::Record: return RecordType()->Box(RecordData());
    default: return *this;
  }
}

// Nested values are printed in turn, as in [1, 2] or {a: 1}, with no quotes around strings.
std::string DynamicValue::ToString() const {
  char buf[64];
  switch (kind_) {
    case ValueKind::None: return "nil";
    case ValueKind::Bool: return v_.b ? "true" : "false";
    // to_chars adds no terminating zero, so the end pointer it returns sets the length.
    case ValueKind::Float: return std::string(buf, std::to_chars(buf, buf + sizeof buf, v_.f).ptr);
    case ValueKind::Double: return std::string(buf, std::to_chars(buf, buf + sizeof buf, v_.d).ptr);
    case ValueKind::String: return std::string(AsString());
    case ValueKind::Array:
    case ValueKind::List:
    case ValueKind::Map: {
      std::string out = IsMap() ? "{" : "[";
      size_t n = 0;
      if (IsMap()) {
        for (const auto& e : Entries()) {
          if (n++) out += ", ";
          out += e.key.ToString() + ": " + e.value.ToString();
        }
      } else {
        for (const auto& item : Items()) {
          if (n++) out += ", ";
          out += item.ToString();
        }
      }
      return out + (IsMap() ? "}" : "]");
    }
    case ValueKind::Record: return RecordType()->FullName();
    case ValueKind::Enum: {
      std::string_view name = EnumName();
      return EnumType()->Name() + "." + (name.empty() ? std::to_string(v_.i) : std::string(name));
    }
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64: return std::to_string(v_.u);
    default: return std::to_string(v_.i);
  }
}

}  // namespace corvid

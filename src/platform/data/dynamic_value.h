#pragma once
// Boxed values: what the data formats, sheet records, undo commands and
// element attributes pass around when the C++ type is only known at run time.
//
// A DynamicValue is 16 bytes. Numbers, booleans and enum values live inline;
// strings, arrays, lists, maps and records live in reference-counted nodes, so
// copying a value shares its container or record (as an object reference
// would) and Clone() makes a deep copy. Casts are exact: a value boxed as a
// 64-bit integer does not read as a 32-bit one (CastError). Conversions that
// cross kinds are explicit (ToDouble, the readers' number conversion).
//
// Values may move between threads; a node shared by two threads must not be
// mutated while the other reads it. Records, enums and typed containers refer
// to the reflection registry (platform/reflection.h), which also offers
// DynamicValue::From<T> and AsRecord<T> for registered C++ types.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class TypeInfo;
class DynamicValue;

enum class ValueKind : uint8_t {
  None,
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
  Array,   // fixed-length sequence (T[])
  List,    // growable sequence (List<T>)
  Map,     // insertion-ordered map of value to value
  Record,  // an instance of a registered record type (engine value types included)
  Enum,    // a value of a registered enum type
};

// "None", "Bool", "Int32", ... (the names used in cast messages).
const char* ValueKindName(ValueKind kind);

// A value read as a type it does not hold.
class CastError : public Error {
 public:
  using Error::Error;
};

namespace detail {
struct ValueNode;
DynamicValue BoxRecord(const TypeInfo& type, const void* object);

template <class T>
constexpr ValueKind ScalarKindOf() {
  if constexpr (std::is_same_v<T, bool>) return ValueKind::Bool;
  else if constexpr (std::is_same_v<T, float>) return ValueKind::Float;
  else if constexpr (std::is_same_v<T, double>) return ValueKind::Double;
  else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
                     !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                     !std::is_same_v<T, char32_t>) {
    constexpr bool s = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1) return s ? ValueKind::Int8 : ValueKind::UInt8;
    else if constexpr (sizeof(T) == 2) return s ? ValueKind::Int16 : ValueKind::UInt16;
    else if constexpr (sizeof(T) == 4) return s ? ValueKind::Int32 : ValueKind::UInt32;
    else return s ? ValueKind::Int64 : ValueKind::UInt64;
  } else {
    return ValueKind::None;
  }
}
// bool, the fixed-width integers (and the other integer types of those widths),
// float and double; not the character types.
template <class T>
concept BoxableScalar = ScalarKindOf<std::remove_cv_t<T>>() != ValueKind::None;
}  // namespace detail

struct MapEntry;

class DynamicValue {
 public:
  DynamicValue() noexcept : kind_(ValueKind::None) { v_.u = 0; }
  DynamicValue(std::nullptr_t) noexcept : DynamicValue() {}
  template <detail::BoxableScalar T>
  DynamicValue(T v) noexcept : kind_(detail::ScalarKindOf<T>()) {
    SetScalar(v);
  }
  DynamicValue(std::string_view text);
  DynamicValue(const std::string& text) : DynamicValue(std::string_view(text)) {}
  DynamicValue(std::string&& text);
  DynamicValue(const char* text) : DynamicValue(std::string_view(text)) {}

  DynamicValue(const DynamicValue& other) noexcept;
  DynamicValue(DynamicValue&& other) noexcept : kind_(other.kind_), aux_(other.aux_), v_(other.v_) {
    other.kind_ = ValueKind::None;
  }
  DynamicValue& operator=(const DynamicValue& other) noexcept;
  DynamicValue& operator=(DynamicValue&& other) noexcept;
  ~DynamicValue() {
    if (kind_ >= ValueKind::String && kind_ <= ValueKind::Record) Release();
  }

  // Containers. `element`, `key` and `value` are the declared types (none: any).
  static DynamicValue MakeArray(const TypeInfo* element = nullptr, size_t reserve = 0);
  static DynamicValue MakeList(const TypeInfo* element = nullptr, size_t reserve = 0);
  static DynamicValue MakeMap(const TypeInfo* key = nullptr, const TypeInfo* value = nullptr);
  // An enum value of a registered enum type (any integer, named or not).
  static DynamicValue MakeEnum(const TypeInfo* type, int64_t value);
  // A default-constructed instance of a record type (throws when it has none).
  static DynamicValue MakeRecord(const TypeInfo* type);
  // A reference to a record that lives elsewhere (a field's record, an
  // element of a list): no copy is made, and the value is valid only while
  // the object's owner keeps it. Copies of the value share the reference.
  static DynamicValue Reference(const TypeInfo* type, void* object);
  // A record on the heap that the value owns: `object` is its address as
  // `type`, `owned` the pointer that `deleter` frees. ReleaseObject gives the
  // ownership away (to a std::unique_ptr field that takes the object).
  static DynamicValue Adopt(const TypeInfo* type, void* object, void* owned, void (*deleter)(void*));
  // Boxes a copy of a registered C++ value (defined in platform/reflection.h).
  template <class T>
  static DynamicValue From(const T& value);

  ValueKind Kind() const { return kind_; }
  bool IsNone() const { return kind_ == ValueKind::None; }
  bool IsBool() const { return kind_ == ValueKind::Bool; }
  bool IsInteger() const { return kind_ >= ValueKind::Int8 && kind_ <= ValueKind::UInt64; }
  bool IsNumber() const { return kind_ >= ValueKind::Int8 && kind_ <= ValueKind::Double; }
  bool IsString() const { return kind_ == ValueKind::String; }
  bool IsArray() const { return kind_ == ValueKind::Array; }
  bool IsList() const { return kind_ == ValueKind::List; }
  bool IsSequence() const { return kind_ == ValueKind::Array || kind_ == ValueKind::List; }
  bool IsMap() const { return kind_ == ValueKind::Map; }
  bool IsRecord() const { return kind_ == ValueKind::Record; }
  bool IsEnum() const { return kind_ == ValueKind::Enum; }
  explicit operator bool() const { return kind_ != ValueKind::None; }

  // Exact scalar and string checks and casts: Is<int32_t>() is false for a
  // value boxed as int64_t, and As<int32_t>() throws CastError for it.
  template <class T>
  bool Is() const {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) return IsString();
    else return kind_ == detail::ScalarKindOf<T>();
  }
  template <class T>
  T As() const {
    if constexpr (std::is_same_v<T, std::string>) {
      return std::string(AsString());
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return AsString();
    } else {
      static_assert(detail::BoxableScalar<T>, "As<T> takes scalars and strings; use AsRecord<T> for records");
      if (kind_ != detail::ScalarKindOf<T>()) ThrowCast(detail::ScalarKindOf<T>());
      return GetScalar<T>();
    }
  }
  std::string_view AsString() const;  // throws CastError unless a string
  // Any number as a double (a conversion, not a cast); CastError otherwise.
  double ToDouble() const;
  // Any integer kind as int64 / any number truncated; CastError otherwise.
  std::optional<int64_t> ToInt64() const;

  // Arrays and lists.
  size_t Size() const;  // elements or map entries; 0 for other kinds
  const DynamicValue& operator[](size_t index) const;  // checked (std::out_of_range)
  DynamicValue& At(size_t index);
  std::vector<DynamicValue>& Items();  // CastError unless a sequence
  const std::vector<DynamicValue>& Items() const;
  void Push(DynamicValue value);
  // Declared element type of a sequence, or the value type of a map (none: any).
  const TypeInfo* ElementType() const;

  // Maps (entries keep their insertion order).
  const DynamicValue* Find(const DynamicValue& key) const;
  const DynamicValue* Find(std::string_view key) const;
  DynamicValue* Find(const DynamicValue& key);
  DynamicValue* Find(std::string_view key);
  const DynamicValue* Find(const char* key) const { return Find(std::string_view(key)); }
  DynamicValue* Find(const char* key) { return Find(std::string_view(key)); }
  const DynamicValue* Find(const std::string& key) const { return Find(std::string_view(key)); }
  DynamicValue* Find(const std::string& key) { return Find(std::string_view(key)); }
  // Adds the pair; false (nothing changed) when the key is present.
  bool Insert(DynamicValue key, DynamicValue value);
  // Stores the value, replacing an earlier one.
  void Set(DynamicValue key, DynamicValue value);
  bool Remove(const DynamicValue& key);
  const std::vector<MapEntry>& Entries() const;  // CastError unless a map
  const TypeInfo* KeyType() const;
  const TypeInfo* ValueType() const;
  void Reserve(size_t count);  // sequences and maps

  // Records.
  const TypeInfo* RecordType() const;  // none unless a record
  void* RecordData();                  // CastError unless a record
  const void* RecordData() const;
  template <class T>
  T& AsRecord();  // exact type or a base of it (platform/reflection.h)
  template <class T>
  const T& AsRecord() const;
  // Whether the value owns a heap record that it could give away.
  bool OwnsObject() const;
  // Stops owning an adopted heap record (the caller now does); false when
  // the value owns none. Every copy of the value keeps referring to it.
  bool ReleaseObject();
  // A field or property by name through reflection; CastError / std::out_of_range.
  DynamicValue GetMember(std::string_view name) const;
  void SetMember(std::string_view name, const DynamicValue& value);

  // Enums.
  const TypeInfo* EnumType() const;  // none unless an enum value
  int64_t EnumValue() const;         // CastError unless an enum value
  std::string_view EnumName() const; // empty for a value without a name

  // The type of the value: scalar, string, record and enum types; for
  // sequences and maps none (their declared types are above).
  const TypeInfo* Type() const;

  // Equality for map keys: scalars by kind and value (NaN equals NaN),
  // strings by text, value-type records by value, every other node by identity.
  bool operator==(const DynamicValue& other) const;
  size_t Hash() const;
  // The same object: one node (for nodes), one record address (for records,
  // references included), never for inline values.
  bool IsSameObject(const DynamicValue& other) const;
  // Same kind numbers, strings, booleans and enums of one type; none otherwise.
  std::optional<int> CompareTo(const DynamicValue& other) const;

  DynamicValue Clone() const;
  // A short one-line form for messages and debugging.
  std::string ToString() const;

  // Inline payload access for the formats (no checks).
  template <class T>
  T GetScalar() const {
    if constexpr (std::is_same_v<T, bool>) return v_.b;
    else if constexpr (std::is_same_v<T, float>) return v_.f;
    else if constexpr (std::is_same_v<T, double>) return v_.d;
    else if constexpr (std::is_signed_v<T>) return static_cast<T>(v_.i);
    else return static_cast<T>(v_.u);
  }

 private:
  friend DynamicValue detail::BoxRecord(const TypeInfo& type, const void* object);
  template <class T>
  void SetScalar(T v) {
    if constexpr (std::is_same_v<T, bool>) v_.u = 0, v_.b = v;
    else if constexpr (std::is_same_v<T, float>) v_.u = 0, v_.f = v;
    else if constexpr (std::is_same_v<T, double>) v_.d = v;
    else if constexpr (std::is_signed_v<T>) v_.i = v;
    else v_.u = v;
  }
  [[noreturn]] void ThrowCast(ValueKind wanted) const;
  void Release() noexcept;
  void Retain() const noexcept;
  detail::ValueNode* Node() const { return v_.node; }

  ValueKind kind_;
  uint32_t aux_ = 0;  // enum values: the registry id of the enum type
  union Payload {
    bool b;
    int64_t i;
    uint64_t u;
    float f;
    double d;
    detail::ValueNode* node;
  } v_;
};

struct MapEntry {
  DynamicValue key;
  DynamicValue value;
};

}  // namespace corvid

template <>
struct std::hash<corvid::DynamicValue> {
  size_t operator()(const corvid::DynamicValue& v) const { return v.Hash(); }
};

#pragma once
// Dbase: a string-keyed record of dynamic values with typed reads. It is what
// a JSON object becomes when it is read as a record (FromJson below, so
// Json::RestoreFrom<Dbase> works), and scripts create and use it through the
// binding layer (workbook_module.h).
//
// The pairs live in `m_Data`, an insertion-ordered map from string to object
// (a DynamicValue map). Copying a Dbase copies the pairs, as building one from
// another does; the values themselves are shared as object references are.
// Reads of absent keys never fail; typed reads of a value of an unsuitable
// type raise CastError. Not thread-safe.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/dynamic_value.h"
#include "platform/data/json_document.h"
#include "platform/data/reflection.h"

namespace corvid {

class Dbase {
 public:
  using Pair = std::pair<std::string, DynamicValue>;

  Dbase();
  explicit Dbase(size_t capacity);
  // The pairs of a map from string to object (CastError for anything else).
  explicit Dbase(const DynamicValue& db);
  Dbase(const Dbase& other);
  Dbase& operator=(const Dbase& other);
  Dbase(Dbase&&) noexcept = default;
  Dbase& operator=(Dbase&&) noexcept = default;
  // An alternating key, value list: each string at an even position maps to
  // the element after it; other pairs, and a last unpaired element, are ignored.
  explicit Dbase(const std::vector<DynamicValue>& paras);
  template <class A, class B, class... Rest>
  Dbase(A&& a, B&& b, Rest&&... rest)
      : Dbase(std::vector<DynamicValue>{DynamicValue(std::forward<A>(a)), DynamicValue(std::forward<B>(b)),
                                        DynamicValue(std::forward<Rest>(rest))...}) {}

  // The value, or none when the key is absent.
  DynamicValue Get(std::string_view key) const;
  DynamicValue operator[](std::string_view key) const { return Get(key); }
  // The indexer of a Dbase that may change: it reads as the value (Get, so
  // a read never adds the key), and `db["k"] = v` stores it (Set).
  class Entry : public DynamicValue {
   public:
    Entry(Dbase& db, std::string_view key) : DynamicValue(db.Get(key)), db_(db), key_(key) {}
    template <class T>
    Entry& operator=(const T& value) {
      db_.Set(key_, value);
      DynamicValue::operator=(db_.Get(key_));
      return *this;
    }
    Entry& operator=(DynamicValue value) {
      db_.Set(key_, value);
      DynamicValue::operator=(std::move(value));
      return *this;
    }
    Entry& operator=(const Entry& other) { return *this = static_cast<const DynamicValue&>(other); }

   private:
    Dbase& db_;
    std::string key_;
  };
  Entry operator[](std::string_view key) { return Entry(*this, key); }
  // Typed read: absent or none gives T's default; float reads 32-bit
  // integers and doubles; T[] (std::vector) copies an array whose elements
  // are each exactly T; enums read their constant's name; maps from string to
  // object read as Dbase; everything else must be exactly T.
  template <class T>
  T Get(std::string_view key) const;
  // Absent or none: `value` = default, false. Otherwise the value cast to T
  // (exactly; maps read as Dbase), true, or CastError.
  template <class T>
  bool TryGet(std::string_view key, T& value) const;

  // Each stores the value under the key, replacing an earlier one (adding an
  // existing key is not an error).
  void Set(std::string_view key, DynamicValue value);
  template <class T>
  void Set(std::string_view key, const T& value) {
    Set(key, Box(value));
  }
  template <class T>
  void Add(std::string_view key, const T& value) {
    Set(key, Box(value));
  }
  void Add(const Pair& pair) { Set(pair.first, pair.second); }
  // The non-generic form: the key must be a string (CastError otherwise).
  void Add(const DynamicValue& key, const DynamicValue& value);

  bool ContainsKey(std::string_view key) const;
  bool Remove(std::string_view key);
  // Pairs are compared by their key alone.
  bool Contains(const Pair& pair) const { return ContainsKey(pair.first); }
  bool Remove(const Pair& pair) { return Remove(pair.first); }
  void Clear();
  size_t Count() const { return m_Data.Size(); }
  std::vector<std::string> Keys() const;
  std::vector<DynamicValue> Values() const;
  // Writes the pairs into `array` from position `index` on (growing it as needed).
  void CopyTo(std::vector<Pair>& array, size_t index) const;
  // Enumeration in insertion order.
  std::vector<MapEntry>::const_iterator begin() const { return m_Data.Entries().begin(); }
  std::vector<MapEntry>::const_iterator end() const { return m_Data.Entries().end(); }

  // The inner map, readable and replaceable (SetData takes a map from string
  // to object; CastError otherwise).
  const DynamicValue& Data() const { return m_Data; }
  void SetData(DynamicValue map);
  operator const DynamicValue&() const { return m_Data; }

  // Whether `value` is a map whose keys are all strings.
  static bool IsRecordMap(const DynamicValue& value);
  // A new empty map of the kind Dbase holds.
  static DynamicValue NewMap(size_t capacity = 0);

  // `value` read as T by the rule of Get<T> (none gives T's default).
  template <class T>
  static T Convert(const DynamicValue& value);
  // `value` cast to exactly T; maps from string to object read as Dbase.
  template <class T>
  static T Cast(const DynamicValue& value);

 private:
  template <class T>
  static DynamicValue Box(const T& value) {
    if constexpr (std::is_same_v<T, Dbase>) return value.m_Data;
    else if constexpr (std::is_convertible_v<const T&, std::string_view>) return DynamicValue(std::string_view(value));
    else return DynamicValue::From(value);
  }
  [[noreturn]] static void ThrowCast(const DynamicValue& value, std::string_view wanted);

  DynamicValue m_Data;
};

// JSON objects read as records: every member, in order (nested objects as
// maps from string to object, arrays as arrays of objects, numbers as 32-bit
// integers when they fit, else 64-bit integers, else doubles).
void FromJson(JsonView json, Dbase& out);
void ToJson(JsonWriter& writer, const Dbase& value);

namespace dbase_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
}  // namespace dbase_detail

template <class T>
T Dbase::Cast(const DynamicValue& value) {
  if constexpr (std::is_same_v<T, DynamicValue>) {
    return value;
  } else if constexpr (std::is_same_v<T, Dbase>) {
    if (value.IsNone()) return Dbase();
    if (!IsRecordMap(value)) ThrowCast(value, "Dbase");
    return Dbase(value);
  } else if constexpr (detail::BoxableScalar<T>) {
    if (value.IsNone()) return T{};
    return value.As<T>();
  } else {
    return Unbox<T>(value);
  }
}

template <class T>
T Dbase::Convert(const DynamicValue& value) {
  if (value.IsNone()) return T{};
  if constexpr (std::is_enum_v<T>) {
    if (value.IsString()) {
      const EnumEntry* entry = TypeOf<T>()->FindEnumEntry(value.AsString());
      if (!entry) ThrowCast(value, TypeOf<T>()->Name());
      return static_cast<T>(entry->value);
    }
    using U = std::underlying_type_t<T>;
    // A boxed enum value unboxes from its underlying integer too.
    if (value.Is<U>()) return static_cast<T>(value.As<U>());
    return Cast<T>(value);
  } else if constexpr (std::is_same_v<T, float>) {
    if (value.Is<int32_t>()) return static_cast<float>(value.As<int32_t>());
    if (value.Is<double>()) return static_cast<float>(value.As<double>());
    return value.As<float>();
  } else if constexpr (dbase_detail::IsVector<T>::value && !std::is_same_v<T, std::vector<bool>>) {
    using E = typename T::value_type;
    if (!value.IsArray()) ThrowCast(value, "an array");
    T out;
    out.reserve(value.Size());
    for (const DynamicValue& item : value.Items()) {
      if constexpr (detail::BoxableScalar<E>) out.push_back(item.As<E>());  // none is no E either
      else out.push_back(Cast<E>(item));
    }
    return out;
  } else {
    return Cast<T>(value);
  }
}

template <class T>
T Dbase::Get(std::string_view key) const {
  const DynamicValue* value = m_Data.Find(key);
  if (!value) return T{};
  return Convert<T>(*value);
}

template <class T>
bool Dbase::TryGet(std::string_view key, T& value) const {
  const DynamicValue* found = m_Data.Find(key);
  if (!found || found->IsNone()) {
    value = T{};
    return false;
  }
  value = Cast<T>(*found);
  return true;
}

}  // namespace corvid

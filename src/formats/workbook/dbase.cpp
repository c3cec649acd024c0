#include "formats/workbook/dbase.h"

#include "boot/json.h"
#include "platform/data/dynamic_value_json.h"

namespace corvid {

DynamicValue Dbase::NewMap(size_t capacity) {
  DynamicValue map = DynamicValue::MakeMap(TypeOf<std::string>(), TypeOf<DynamicValue>());
  if (capacity) map.Reserve(capacity);
  return map;
}

bool Dbase::IsRecordMap(const DynamicValue& value) {
  if (!value.IsMap()) return false;
  // The declared key type settles the question without a scan. A map declared with another key
  // type still passes if each key it holds is a string, so an empty one passes too.
  if (value.KeyType() == TypeOf<std::string>()) return true;
  for (const MapEntry& e : value.Entries())
    if (!e.key.IsString()) return false;
  return true;
}

void Dbase::ThrowCast(const DynamicValue& value, std::string_view wanted) {
  throw CastError("cannot read " + std::string(ValueKindName(value.Kind())) + " value " + value.ToString() +
                  " as " + std::string(wanted));
}

Dbase::Dbase() : m_Data(NewMap()) {}

Dbase::Dbase(size_t capacity) : m_Data(NewMap(capacity)) {}

Dbase::Dbase(const DynamicValue& db) : m_Data(NewMap(db.IsMap() ? db.Size() : 0)) {
  if (!IsRecordMap(db)) ThrowCast(db, "a map from string to object");
  for (const MapEntry& e : db.Entries()) m_Data.Set(e.key, e.value);
}

Dbase::Dbase(const Dbase& other) : Dbase(other.m_Data) {}

Dbase& Dbase::operator=(const Dbase& other) {
  // The temporary selects the defaulted move assignment; assigning an lvalue here would call this
  // operator again without end.
  if (this != &other) *this = Dbase(other);
  return *this;
}

Dbase::Dbase(const std::vector<DynamicValue>& paras) : m_Data(NewMap(paras.size() / 2)) {
  for (size_t i = 0; i + 1 < paras.size(); i += 2)
    if (paras[i].IsString()) m_Data.Set(paras[i], paras[i + 1]);
}

DynamicValue Dbase::Get(std::string_view key) const {
  // An absent key and a stored none give the same result here; ContainsKey tells them apart.
  const DynamicValue* value = m_Data.Find(key);
  return value ? *value : DynamicValue();
}

void Dbase::Set(std::string_view key, DynamicValue value) { m_Data.Set(DynamicValue(key), std::move(value)); }

void Dbase::Add(const DynamicValue& key, const DynamicValue& value) {
  if (!key.IsString()) ThrowCast(key, "a string key");
  m_Data.Set(key, value);
}

bool Dbase::ContainsKey(std::string_view key) const { return m_Data.Find(key) != nullptr; }

bool Dbase::Remove(std::string_view key) { return m_Data.Remove(DynamicValue(key)); }

void Dbase::Clear() { m_Data = NewMap(); }

std::vector<std::string> Dbase::Keys() const {
  std::vector<std::string> out;
  out.reserve(Count());
  for (const MapEntry& e : m_Data.Entries()) out.emplace_back(e.key.AsString());
  return out;
}

std::vector<DynamicValue> Dbase::Values() const {
  std::vector<DynamicValue> out;
  out.reserve(Count());
  for (const MapEntry& e : m_Data.Entries()) out.push_back(e.value);
  return out;
}

void Dbase::CopyTo(std::vector<Pair>& array, size_t index) const {
  // With index 2 and three pairs, an empty array grows to 5 and slots 0 and 1 hold default pairs;
  // a longer array keeps its size.
  if (array.size() < index + Count()) array.resize(index + Count());
  for (const MapEntry& e : m_Data.Entries()) array[index++] = {std::string(e.key.AsString()), e.value};
}

void Dbase::SetData(DynamicValue map) {
  if (!IsRecordMap(map)) ThrowCast(map, "a map from string to object");
  m_Data = std::move(map);
}

void FromJson(JsonView json, Dbase& out) {
  if (!json.IsObject()) json_detail::TypeError("an object", json);
  out.SetData(DynamicFromJson(json));
}

void ToJson(JsonWriter& writer, const Dbase& value) { WriteDynamicJson(writer, value.Data()); }

}  // namespace corvid

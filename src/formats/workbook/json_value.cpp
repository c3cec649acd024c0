/*
 * Converts JSON to dynamic values and writes them back by two mirrored recursions, Convert and
 * Write. Both carry the depth as a parameter that starts at 0 in the public functions and grows by
 * one per container. The round trip does not keep every kind: lists come back as arrays, and
 * records and enums as maps and as strings or numbers.
 */
#include "formats/workbook/json_value.h"

#include <stdexcept>
#include <string>

#include "formats/workbook/dbase.h"
#include "platform/reflection.h"

namespace corvid {

namespace {

// Bounds the call stack, as each level is one recursive call. The root is level 0, so a value at
// depth 512 still passes and one at 513 throws.
constexpr int kMaxDepth = 512;

DynamicValue Convert(JsonView json, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("JSON nested deeper than 512 levels");
  switch (json.Type()) {
    case JsonType::Missing:
    case JsonType::Null:
      return {};
    case JsonType::Bool:
      return DynamicValue(json.GetBool());
    case JsonType::Number:
      // The narrowest fit is tested first: 5 becomes a 32-bit integer, 3000000000 a 64-bit one,
      // 10000000000000000000 an unsigned one and 0.5 a double. Testing for a wider type earlier
      // would change the kind that typed reads see.
      if (json.IsInt()) return DynamicValue(json.GetInt());
      if (json.IsInt64()) return DynamicValue(json.GetInt64());
      if (json.IsUint64()) return DynamicValue(json.GetUint64());
      return DynamicValue(json.GetDouble());
    case JsonType::String:
      return DynamicValue(json.GetString());
    case JsonType::Array: {
      DynamicValue out = DynamicValue::MakeArray(TypeOf<DynamicValue>(), json.Size());
      auto& items = out.Items();
      for (size_t i = 0; i < json.Size(); ++i) items.push_back(Convert(json[i], depth + 1));
      return out;
    }
    case JsonType::Object: {
      DynamicValue out = Dbase::NewMap(json.Size());
      // A repeated member keeps its last value, as a dictionary's indexer does.
      for (size_t i = 0; i < json.Size(); ++i)
        out.Set(DynamicValue(json.MemberName(i)), Convert(json.MemberValue(i), depth + 1));
      return out;
    }
  }
  return {};
}

// JSON member names must be text, so each key is given a text form. Keys of different kinds can
// meet in one text: the string "1" and the integer 1 both give "1".
std::string KeyText(const DynamicValue& key) {
  if (key.IsString()) return std::string(key.AsString());
  if (key.IsEnum()) return std::string(key.EnumName());
  if (key.IsInteger()) {
    // Values above the int64_t maximum, such as 18446744073709551615, only fit the unsigned read.
    if (key.Kind() == ValueKind::UInt64) return std::to_string(key.GetScalar<uint64_t>());
    return std::to_string(*key.ToInt64());
  }
  if (key.IsBool()) return key.GetScalar<bool>() ? "true" : "false";
  return key.ToString();
}

void Write(JsonWriter& w, const DynamicValue& v, int depth) {
  // When this throws below the root, the enclosing arrays and objects are still open in the
  // writer, so its output is incomplete.
  if (depth > kMaxDepth) throw std::runtime_error("value nested deeper than 512 levels");
  switch (v.Kind()) {
    case ValueKind::None: w.Null(); return;
    case ValueKind::Bool: w.Bool(v.GetScalar<bool>()); return;
    case ValueKind::UInt8:
    case ValueKind::UInt16:
    case ValueKind::UInt32:
    case ValueKind::UInt64: w.Uint(v.GetScalar<uint64_t>()); return;
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64: w.Int(v.GetScalar<int64_t>()); return;
    case ValueKind::Float: w.Double(static_cast<double>(v.GetScalar<float>())); return;
    case ValueKind::Double: w.Double(v.GetScalar<double>()); return;
    case ValueKind::String: w.String(v.AsString()); return;
    case ValueKind::Enum:
      // An enum value without a name of its own is written as its number.
      if (!v.EnumName().empty()) w.String(v.EnumName());
      else w.Int(v.EnumValue());
      return;
    case ValueKind::Array:
    case ValueKind::List:
      w.StartArray();
      for (const DynamicValue& item : v.Items()) Write(w, item, depth + 1);
      w.EndArray();
      return;
    case ValueKind::Map:
      w.StartObject();
      for (const MapEntry& e : v.Entries()) {
        w.Key(KeyText(e.key));
        Write(w, e.value, depth + 1);
      }
      w.EndObject();
      return;
    case ValueKind::Record: {
      w.StartObject();
      for (const FieldInfo& f : v.RecordType()->Fields()) {
        // Only public instance fields are written; static ones do not belong to the record's data.
        if (!f.is_public || f.is_static) continue;
        w.Key(f.name);
        Write(w, f.Get(v.RecordData()), depth + 1);
      }
      w.EndObject();
      return;
    }
  }
}

}  // namespace

DynamicValue JsonToValue(JsonView json) { return Convert(json, 0); }

void ValueToJson(JsonWriter& writer, const DynamicValue& value) { Write(writer, value, 0); }

}  // namespace corvid

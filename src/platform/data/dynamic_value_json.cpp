/*
 * Converts parsed JSON to dynamic values and back by two mirrored recursive walks, one building
 * containers from a JsonView, the other sending a value to a JsonWriter as events. Both count
 * depth from 0 at the root and throw beyond the limit, which bounds the call stack. A round trip
 * may change kinds: 3.0 is written as 3 and reads back as a 32-bit integer, and a record comes
 * back as a map.
 */
#include "platform/data/dynamic_value_json.h"

#include <cmath>

#include "platform/data/reflection.h"

namespace corvid {

namespace {

DynamicValue FromJson(JsonView v, int depth) {
  if (depth > kMaxJsonValueDepth) throw std::length_error("JSON nested too deeply");
  switch (v.Type()) {
    case JsonType::Bool: return DynamicValue(v.GetBool());
    case JsonType::Number:
      // The narrowest kind is tried first, as the tests overlap: 5 passes all three integer tests,
      // 3000000000 fails only IsInt.
      if (v.IsInt()) return DynamicValue(v.GetInt());
      if (v.IsInt64()) return DynamicValue(v.GetInt64());
      if (v.IsUint64()) return DynamicValue(v.GetUint64());
      return DynamicValue(v.GetDouble());
    case JsonType::String: return DynamicValue(v.GetString());
    case JsonType::Array: {
      DynamicValue out = DynamicValue::MakeArray(nullptr, v.Size());
      auto& items = out.Items();
      for (size_t i = 0; i < v.Size(); ++i) items.push_back(FromJson(v[i], depth + 1));
      return out;
    }
    case JsonType::Object: {
      DynamicValue out = DynamicValue::MakeMap(TypeOf<std::string>(), nullptr);
      out.Reserve(v.Size());
      // Set replaces, so the last of duplicate keys wins, whereas JsonView::Find returns the
      // first.
      for (size_t i = 0; i < v.Size(); ++i) out.Set(DynamicValue(v.MemberName(i)), FromJson(v.MemberValue(i), depth + 1));
      return out;
    }
    default: return {};
  }
}

void ToJson(JsonWriter& w, const DynamicValue& v, int depth) {
  if (depth > kMaxJsonValueDepth) throw std::length_error("value nested too deeply for JSON (does it contain itself?)");
  switch (v.Kind()) {
    case ValueKind::None: w.Null(); return;
    case ValueKind::Bool: w.Bool(v.GetScalar<bool>()); return;
    // Kept apart from the default case, since values above 2^63 - 1 do not fit the int64 used
    // there.
    case ValueKind::UInt64: w.Uint(v.GetScalar<uint64_t>()); return;
    case ValueKind::Float:
    case ValueKind::Double: {
      double d = v.ToDouble();
      // The range test comes first so that the cast cannot overflow: -2.0 goes out as the integer
      // -2, 0.5 as a double.
      if (std::fabs(d) < 9007199254740992.0 && d == std::trunc(d)) w.Int(static_cast<int64_t>(d));
      else w.Double(d);
      return;
    }
    case ValueKind::String: w.String(v.AsString()); return;
    case ValueKind::Enum: w.String(v.ToString()); return;
    case ValueKind::Array:
    case ValueKind::List:
      w.StartArray();
      for (const auto& item : v.Items()) ToJson(w, item, depth + 1);
      w.EndArray();
      return;
    case ValueKind::Map:
      w.StartObject();
      for (const auto& e : v.Entries()) {
        // The opening brace is already written here, so the writer is left with partial output
        // after the throw.
        if (!e.key.IsString()) throw CastError("a JSON object needs string keys, not " + e.key.ToString());
        w.Key(e.key.AsString());
        ToJson(w, e.value, depth + 1);
      }
      w.EndObject();
      return;
    case ValueKind::Record: {
      const TypeInfo* type = v.RecordType();
      w.StartObject();
      for (const FieldInfo& f : type->Fields()) {
        if (!f.is_public || f.is_static) continue;
        w.Key(f.name);
        ToJson(w, f.Get(v.RecordData()), depth + 1);
      }
      w.EndObject();
      return;
    }
    default: w.Int(*v.ToInt64()); return;
  }
}

}  // namespace

DynamicValue DynamicFromJson(JsonView value) { return FromJson(value, 0); }

void WriteDynamicJson(JsonWriter& writer, const DynamicValue& value) { ToJson(writer, value, 0); }

}  // namespace corvid

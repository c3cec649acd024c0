#pragma once
// The JSON encodings of engine value types and lists inside skill files, and
// the error a malformed skill file raises.
//
// Encoders write one JSON value to a JsonWriter; decoders read a JsonView and
// treat a missing value (or, for objects, a value of another kind) as "no
// object": the zero value. A component of the wrong type raises
// SkillFormatError.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/math/animation_curve.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "platform/math/vector_int.h"

namespace corvid::Skill {

// A string field that may be none (written as JSON null).
using NullableString = std::optional<std::string>;

// A skill file that cannot be read. `path` names the value that failed, from
// the root: "Events[2].hitCfg.maxHurtCount"; `reason` says why.
class SkillFormatError : public Error {
 public:
  SkillFormatError(std::string path, std::string reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // Adds an outer step: a key ("hitCfg") or an index ("[2]").
  void Prepend(std::string_view step);

 private:
  void Build();
  std::string path_;
  std::string reason_;
};

// "a string", "an array", ... for messages.
const char* JsonTypeName(JsonType type);

class JsonStreamWork {
 public:
  // Delegates that turn a list element into JSON and back.
  template <typename T>
  using ToJTokentFunc = std::function<void(JsonWriter&, const T&)>;
  template <typename T>
  using ToObjectFunc = std::function<T(JsonView)>;

  static void Vector2ToJson(JsonWriter& w, Vector2 v);
  static void Vector3ToJson(JsonWriter& w, Vector3 v);
  static void Vector4ToJson(JsonWriter& w, Vector4 v);
  static void ColorToJson(JsonWriter& w, Color c);
  static void Vector2IntToJson(JsonWriter& w, Vector2Int v);
  static void Vector3IntToJson(JsonWriter& w, Vector3Int v);
  // A null curve writes only the "type" key.
  static void CurveToJson(JsonWriter& w, const AnimationCurve* curve);

  static Vector2 JsonToVector2(JsonView json);
  static Vector3 JsonToVector3(JsonView json);
  static Vector4 JsonToVector4(JsonView json);
  static Color JsonToColor(JsonView json);
  static Vector2Int JsonToVector2Int(JsonView json);
  static Vector3Int JsonToVector3Int(JsonView json);
  // Always a new curve; raises when "KeyFrames" is present but not an array.
  static AnimationCurve JsonToCurve(JsonView json);

  // Null when the list or the function is absent, else an array of func(element).
  template <typename T>
  static void ListToJson(JsonWriter& w, const std::vector<T>* list, const ToJTokentFunc<T>& func) {
    if (!list || !func) {
      w.Null();
      return;
    }
    w.StartArray();
    for (const T& e : *list) func(w, e);
    w.EndArray();
  }
  // A new list: empty for a missing or null array or no function; any other
  // non-array raises. Errors inside an element name its index.
  template <typename T>
  static std::vector<T> JsonToList(JsonView array, const ToObjectFunc<T>& func) {
    std::vector<T> out;
    if (!RequireArrayOrNothing(array) || !func) return out;
    out.reserve(array.Size());
    for (size_t i = 0; i < array.Size(); ++i) {
      try {
        out.push_back(func(array[i]));
      } catch (SkillFormatError& e) {
        e.Prepend("[" + std::to_string(i) + "]");
        throw;
      }
    }
    return out;
  }

  // Scalars as the format writes and reads them. Floats are written in their
  // shortest exact form ("0.1", "3.0"); the non-finite ones as the strings
  // "NaN", "Infinity" and "-Infinity", which the reader accepts back.
  static void WriteFloat(JsonWriter& w, float v);
  static void WriteString(JsonWriter& w, const NullableString& s);
  static float ReadFloat(JsonView v);      // any JSON number that fits a float
  static int ReadInt(JsonView v);          // a JSON number with an integral value in int range
  static bool ReadBool(JsonView v);
  static NullableString ReadString(JsonView v);  // null reads as none

  static void IntElementToJson(JsonWriter& w, const int& v) { w.Int(v); }
  static void FloatElementToJson(JsonWriter& w, const float& v) { WriteFloat(w, v); }
  static int JsonToIntElement(JsonView v) { return ReadInt(v); }
  static float JsonToFloatElement(JsonView v) { return ReadFloat(v); }

 private:
  static bool RequireArrayOrNothing(JsonView v);
};

}  // namespace corvid::Skill

/*
 * Turns the values in skill files into JSON and back, and reports what cannot be read. Encoders
 * stream straight into a JsonWriter, while decoders take a JsonView and throw SkillFormatError
 * with an empty or partial path. JsonFields sits on top: it finds a member by key, returns the
 * caller's default when a scalar is absent, and otherwise runs the matching decoder inside
 * WithPath. Outer steps go in front of the path as the exception travels outwards, so the
 * innermost code needs no knowledge of where it sits in the file.
 */
#include "skill/json_stream_work.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "skill/skill_json.h"

namespace corvid::Skill {

// The base class is built first, so it copies the reason before the member takes it over. Build
// then replaces that bare message, and has to run after both members are set.
SkillFormatError::SkillFormatError(std::string path, std::string reason)
    : Error(reason), path_(std::move(path)), reason_(std::move(reason)) {
  Build();
}

// Steps arrive from the inside out. A dot joins them unless the existing path is empty or starts
// with an index: "maxHurtCount" becomes "hitCfg.maxHurtCount", then "[2].hitCfg.maxHurtCount", and
// "Events" in front of that gives "Events[2].hitCfg.maxHurtCount".
void SkillFormatError::Prepend(std::string_view step) {
  if (path_.empty() || path_[0] == '[')
    path_.insert(0, step);
  else
    path_.insert(0, std::string(step) + ".");
  Build();
}

// Has to follow every change of the path, or the message would still show the old one.
void SkillFormatError::Build() { SetMessage(path_.empty() ? reason_ : path_ + ": " + reason_); }

const char* JsonTypeName(JsonType type) {
  switch (type) {
    case JsonType::Missing: return "nothing";
    case JsonType::Null: return "null";
    case JsonType::Bool: return "a boolean";
    case JsonType::Number: return "a number";
    case JsonType::String: return "a string";
    case JsonType::Array: return "an array";
    case JsonType::Object: return "an object";
  }
  // Reached only by a value outside the enumeration, since each listed type returns above.
  return "a value";
}

namespace {

// Throws with an empty path for the callers to fill in. Being noreturn, it can end a reader that
// has a return type.
[[noreturn]] void Wrong(const char* expected, JsonView v) {
  throw SkillFormatError("", std::string("expected ") + expected + ", found " + JsonTypeName(v.Type()));
}

// Components of a value object: a missing one is 0, a wrong one raises.
float Component(JsonFields& obj, const char* key) { return obj.Float(key, 0.0f); }
// Uses the integer reader, so a fraction such as 1.5 raises instead of being cut to 1.
int IntComponent(JsonFields& obj, const char* key) { return obj.Int(key, 0); }

}  // namespace

void JsonStreamWork::WriteFloat(JsonWriter& w, float v) {
  // JSON has no literal for these values, so they go out as strings that ReadFloat recognises.
  if (!std::isfinite(v)) {
    w.String(std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
    return;
  }
  char buf[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same float. Two
  // bytes are held back for the ".0" that may be added below.
  auto r = std::to_chars(buf, buf + sizeof(buf) - 2, v);
  size_t n = size_t(r.ptr - buf);
  // A whole number keeps a fraction so that the text says it is a float.
  bool plain = true;
  for (size_t i = 0; i < n; ++i)
    if (buf[i] == '.' || buf[i] == 'e') plain = false;
  // 3 comes out as "3" and becomes "3.0", while "0.1" and "1e+20" already read as floats and stay
  // as they are.
  if (plain) {
    buf[n++] = '.';
    buf[n++] = '0';
  }
  w.RawNumber(std::string_view(buf, n));
}

void JsonStreamWork::WriteString(JsonWriter& w, const NullableString& s) {
  if (s)
    w.String(*s);
  else
    w.Null();
}

float JsonStreamWork::ReadFloat(JsonView v) {
  if (v.IsNumber()) {
    double d = v.GetDouble();
    // Checked while still a double, because converting a value beyond float's range is undefined
    // behaviour. 1e39 raises here instead of turning into infinity.
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
      throw SkillFormatError("", "number " + v.ToString() + " is out of range for a float");
    return float(d);
  }
  // Only these three exact spellings count; any other string, even "1.5", falls through to the
  // error.
  if (v.IsString()) {
    std::string_view s = v.GetString();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  Wrong("a number", v);
}

int JsonStreamWork::ReadInt(JsonView v) {
  if (v.IsInt()) return v.GetInt();
  if (v.IsNumber()) {
    double d = v.GetDouble();
    // A number held as a double is accepted if it is whole and in range: 3.0 gives 3, while 2.5
    // and 3000000000 raise. The range test must come before the cast, which is undefined outside
    // int.
    if (d == std::floor(d) && d >= double(std::numeric_limits<int>::min()) &&
        d <= double(std::numeric_limits<int>::max()))
      return int(d);
    throw SkillFormatError("", "number " + v.ToString() + " is not a 32-bit integer");
  }
  Wrong("an integer", v);
}

bool JsonStreamWork::ReadBool(JsonView v) {
  if (v.IsBool()) return v.GetBool();
  Wrong("true or false", v);
}

NullableString JsonStreamWork::ReadString(JsonView v) {
  if (v.IsString()) return std::string(v.GetString());
  // An explicit null means no string. It differs from an absent key, for which JsonFields::String
  // returns its default.
  if (v.IsNull()) return std::nullopt;
  Wrong("a string", v);
}

// False tells JsonToList to return an empty list, so a list left out or written as null is no
// error.
bool JsonStreamWork::RequireArrayOrNothing(JsonView v) {
  if (v.IsArray()) return true;
  if (!v || v.IsNull()) return false;
  Wrong("an array", v);
}

// The "type" tag is for readers of the text: the decoders here never check it. Components go
// through WriteFloat, so a non-finite one survives the round trip.
void JsonStreamWork::Vector2ToJson(JsonWriter& w, Vector2 v) {
  w.StartObject().Key("type").String("Vector2");
  w.Key("X"); WriteFloat(w, v.x);
  w.Key("Y"); WriteFloat(w, v.y);
  w.EndObject();
}

void JsonStreamWork::Vector3ToJson(JsonWriter& w, Vector3 v) {
  w.StartObject().Key("type").String("Vector3");
  w.Key("X"); WriteFloat(w, v.x);
  w.Key("Y"); WriteFloat(w, v.y);
  w.Key("Z"); WriteFloat(w, v.z);
  w.EndObject();
}

void JsonStreamWork::Vector4ToJson(JsonWriter& w, Vector4 v) {
  w.StartObject().Key("type").String("Vector4");
  w.Key("X"); WriteFloat(w, v.x);
  w.Key("Y"); WriteFloat(w, v.y);
  w.Key("Z"); WriteFloat(w, v.z);
  w.Key("W"); WriteFloat(w, v.w);
  w.EndObject();
}

void JsonStreamWork::ColorToJson(JsonWriter& w, Color c) {
  w.StartObject().Key("type").String("Color");
  w.Key("R"); WriteFloat(w, c.r);
  w.Key("G"); WriteFloat(w, c.g);
  w.Key("B"); WriteFloat(w, c.b);
  w.Key("A"); WriteFloat(w, c.a);
  w.EndObject();
}

void JsonStreamWork::Vector2IntToJson(JsonWriter& w, Vector2Int v) {
  w.StartObject().Key("type").String("Vector2Int").Key("X").Int(v.x).Key("Y").Int(v.y).EndObject();
}

void JsonStreamWork::Vector3IntToJson(JsonWriter& w, Vector3Int v) {
  w.StartObject().Key("type").String("Vector3Int").Key("X").Int(v.x).Key("Y").Int(v.y).Key("Z").Int(v.z);
  w.EndObject();
}

void JsonStreamWork::CurveToJson(JsonWriter& w, const AnimationCurve* curve) {
  w.StartObject().Key("type").String("AnimationCurve");
  // Without a curve the object holds no keys and no wrap modes; JsonToCurve then skips SetKeys and
  // uses the default modes.
  if (curve) {
    w.Key("KeyFrames").StartArray();
    for (const Keyframe& k : curve->keys()) {
      w.StartObject();
      w.Key("time"); WriteFloat(w, k.time);
      w.Key("value"); WriteFloat(w, k.value);
      w.Key("inTangent"); WriteFloat(w, k.inTangent);
      w.Key("outTangent"); WriteFloat(w, k.outTangent);
      w.Key("tangentMode").Int(k.tangentMode);
      w.Key("inWeight"); WriteFloat(w, k.inWeight);
      w.Key("outWeight"); WriteFloat(w, k.outWeight);
      w.Key("weightedMode").Int(int(k.weightedMode));
      w.EndObject();
    }
    w.EndArray();
    w.Key("preWrapMode").Int(int(curve->preWrapMode));
    w.Key("postWrapMode").Int(int(curve->postWrapMode));
  }
  w.EndObject();
}

Vector2 JsonStreamWork::JsonToVector2(JsonView j) {
  if (!j.IsObject()) return {};
  JsonFields f(j);
  // Braced initialisers are evaluated left to right, so the lookups follow the order in which the
  // encoder wrote the members, which suits the cursor in JsonFields::Find.
  return {Component(f, "X"), Component(f, "Y")};
}

Vector3 JsonStreamWork::JsonToVector3(JsonView j) {
  if (!j.IsObject()) return {};
  JsonFields f(j);
  return {Component(f, "X"), Component(f, "Y"), Component(f, "Z")};
}

Vector4 JsonStreamWork::JsonToVector4(JsonView j) {
  if (!j.IsObject()) return {};
  JsonFields f(j);
  return {Component(f, "X"), Component(f, "Y"), Component(f, "Z"), Component(f, "W")};
}

Color JsonStreamWork::JsonToColor(JsonView j) {
  // Alpha is 0 too, the same result as for an object without any components.
  if (!j.IsObject()) return {0, 0, 0, 0};
  JsonFields f(j);
  return {Component(f, "R"), Component(f, "G"), Component(f, "B"), Component(f, "A")};
}

Vector2Int JsonStreamWork::JsonToVector2Int(JsonView j) {
  if (!j.IsObject()) return {};
  JsonFields f(j);
  return {IntComponent(f, "X"), IntComponent(f, "Y")};
}

Vector3Int JsonStreamWork::JsonToVector3Int(JsonView j) {
  if (!j.IsObject()) return {};
  JsonFields f(j);
  return {IntComponent(f, "X"), IntComponent(f, "Y"), IntComponent(f, "Z")};
}

AnimationCurve JsonStreamWork::JsonToCurve(JsonView j) {
  AnimationCurve curve;
  if (!j.IsObject()) return curve;
  JsonFields f(j);
  JsonView frames = f.Find("KeyFrames");
  if (frames) {
    if (!frames.IsArray())
      throw SkillFormatError("KeyFrames", std::string("expected an array, found ") + JsonTypeName(frames.Type()));
    std::vector<Keyframe> keys;
    keys.reserve(frames.Size());
    for (size_t i = 0; i < frames.Size(); ++i) {
      JsonView e = frames[i];
      // Elements that are not objects are dropped, so the curve may have fewer keys than the
      // array. The index passed on is still the place in the file.
      if (!e.IsObject()) continue;
      WithIndex("KeyFrames", i, [&] {
        JsonFields k(e);
        Keyframe key;
        // Read in the order CurveToJson writes them, so each lookup normally hits at once.
        key.time = k.Float("time", 0);
        key.value = k.Float("value", 0);
        key.inTangent = k.Float("inTangent", 0);
        key.outTangent = k.Float("outTangent", 0);
        key.tangentMode = k.Int("tangentMode", 0);
        key.inWeight = k.Float("inWeight", 0);
        key.outWeight = k.Float("outWeight", 0);
        key.weightedMode = k.Enum("weightedMode", WeightedMode::None);
        keys.push_back(key);
      });
    }
    curve.SetKeys(std::move(keys));
  }
  curve.preWrapMode = f.Enum("preWrapMode", WrapMode::Default);
  curve.postWrapMode = f.Enum("postWrapMode", WrapMode::Default);
  return curve;
}

// ---- JsonFields ----

JsonView JsonFields::Find(std::string_view key) {
  // The search starts just after the last hit and wraps round once, so reading keys in file order
  // costs one comparison each. With three members and the cursor at 2 it tries 2, 0, 1. A miss
  // leaves the cursor alone and returns an empty view, and if a key occurs twice, the first one
  // met from the cursor is taken.
  for (size_t n = 0; n < size_; ++n) {
    size_t i = cursor_ + n;
    if (i >= size_) i -= size_;
    if (obj_.MemberName(i) == key) {
      cursor_ = i + 1 == size_ ? 0 : i + 1;
      return obj_.MemberValue(i);
    }
  }
  return {};
}

float JsonFields::Float(std::string_view key, float missing) {
  JsonView v = Find(key);
  // The default is returned as it is, without the checks a value from the file gets.
  if (!v) return missing;
  return WithPath(key, [&] { return JsonStreamWork::ReadFloat(v); });
}

float JsonFields::Seconds(std::string_view key, float missing) {
  JsonView v = Find(key);
  if (!v) return missing;
  return WithPath(key, [&] {
    const float seconds = JsonStreamWork::ReadFloat(v);
    // ReadFloat accepts "NaN" and "Infinity", so a time needs this further test.
    if (!std::isfinite(seconds)) throw SkillFormatError("", "a time is a finite number of seconds, not " + v.ToString());
    return seconds;
  });
}

int JsonFields::Int(std::string_view key, int missing) {
  JsonView v = Find(key);
  if (!v) return missing;
  return WithPath(key, [&] { return JsonStreamWork::ReadInt(v); });
}

bool JsonFields::Bool(std::string_view key, bool missing) {
  JsonView v = Find(key);
  if (!v) return missing;
  return WithPath(key, [&] { return JsonStreamWork::ReadBool(v); });
}

NullableString JsonFields::String(std::string_view key, const NullableString& missing) {
  JsonView v = Find(key);
  if (!v) return missing;
  return WithPath(key, [&] { return JsonStreamWork::ReadString(v); });
}

Vector2 JsonFields::Vec2(std::string_view key) {
  JsonView v = Find(key);
  // No test for a missing member is needed: the decoder turns an empty view into the zero vector.
  return WithPath(key, [&] { return JsonStreamWork::JsonToVector2(v); });
}
Vector3 JsonFields::Vec3(std::string_view key) {
  JsonView v = Find(key);
  return WithPath(key, [&] { return JsonStreamWork::JsonToVector3(v); });
}
Vector4 JsonFields::Vec4(std::string_view key) {
  JsonView v = Find(key);
  return WithPath(key, [&] { return JsonStreamWork::JsonToVector4(v); });
}
void JsonFields::Nested(std::string_view key, SkillCfgBase& record) {
  JsonView v = Object(key);
  // Fills the caller's record in place. Running it under the key lets errors from inside the
  // nested record carry the outer step.
  WithPath(key, [&] { record.Deserialize(v); });
}

AnimationCurve JsonFields::Curve(std::string_view key) {
  JsonView v = Find(key);
  return WithPath(key, [&] { return JsonStreamWork::JsonToCurve(v); });
}

}  // namespace corvid::Skill

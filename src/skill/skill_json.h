#pragma once
// Reading helpers shared by the skill records (not part of the public API).
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/json_document.h"
#include "skill/json_stream_work.h"
#include "skill/skill_cfg_base.h"

namespace corvid::Skill {

// The members of one JSON object, looked up by key. Records read their keys in
// the order they write them, so each search starts after the previous hit and
// a file written by this system is read in one pass.
class JsonFields {
 public:
  explicit JsonFields(JsonView obj) : obj_(obj), size_(obj.Size()) {}

  JsonView object() const { return obj_; }
  JsonView Find(std::string_view key);
  bool Has(std::string_view key) { return Find(key).Valid(); }
  // The value when it is a JSON object, else missing (a nested record then
  // "receives no object").
  JsonView Object(std::string_view key) {
    JsonView v = Find(key);
    return v.IsObject() ? v : JsonView();
  }

  float Float(std::string_view key, float missing);
  // A time on the timeline: a finite number of seconds. "NaN" and "Infinity",
  // which Float takes for other members, are refused here.
  float Seconds(std::string_view key, float missing);
  int Int(std::string_view key, int missing);
  bool Bool(std::string_view key, bool missing);
  NullableString String(std::string_view key, const NullableString& missing);
  template <typename E>
  E Enum(std::string_view key, E missing) {
    return static_cast<E>(Int(key, static_cast<int>(missing)));
  }
  Vector2 Vec2(std::string_view key);
  Vector3 Vec3(std::string_view key);
  Vector4 Vec4(std::string_view key);
  AnimationCurve Curve(std::string_view key);
  // A nested record reads the value of its key only when it is an object;
  // otherwise it receives no object and keeps what it holds.
  void Nested(std::string_view key, SkillCfgBase& record);

 private:
  JsonView obj_;
  size_t size_;
  size_t cursor_ = 0;
};

// Writes a nested record; a record that is missing writes as a new one.
template <class T>
void WriteRecord(JsonWriter& w, const std::unique_ptr<T>& record) {
  if (record)
    record->Serialize(w);
  else
    T().Serialize(w);
}

// Runs f, naming `step` in any SkillFormatError that escapes it.
template <typename F>
auto WithPath(std::string_view step, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (SkillFormatError& e) {
    e.Prepend(step);
    throw;
  }
}

// The same for an element of a list: the step "name[index]" is only spelled
// out when an error passes.
template <typename F>
auto WithIndex(std::string_view name, size_t index, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (SkillFormatError& e) {
    e.Prepend(std::string(name) + "[" + std::to_string(index) + "]");
    throw;
  }
}

}  // namespace corvid::Skill

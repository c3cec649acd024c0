#pragma once
// Keyframed curve: keys sorted by time, evaluated between neighbouring keys as
// a cubic Hermite of their tangents, or, where a side is weighted, as the cubic
// Bezier those weights give. Outside the keys the wrap modes decide.
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace corvid {

// Bits: 1 the key's in side is weighted, 2 its out side.
enum class WeightedMode : int { None = 0, In = 1, Out = 2, Both = 3 };

// Once and Clamp are the same mode under two names.
enum class WrapMode : int { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
  int tangentMode = 0;  // legacy editor bits, carried unchanged
  float inWeight = 1.0f / 3.0f;
  float outWeight = 1.0f / 3.0f;
  WeightedMode weightedMode = WeightedMode::None;

  constexpr Keyframe() = default;
  constexpr Keyframe(float time, float value) : time(time), value(value) {}
  constexpr Keyframe(float time, float value, float inTangent, float outTangent)
      : time(time), value(value), inTangent(inTangent), outTangent(outTangent) {}
  constexpr Keyframe(float time, float value, float inTangent, float outTangent, float inWeight, float outWeight)
      : time(time), value(value), inTangent(inTangent), outTangent(outTangent), inWeight(inWeight),
        outWeight(outWeight), weightedMode(WeightedMode::Both) {}
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; they are sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);
  AnimationCurve(std::initializer_list<Keyframe> keys) : AnimationCurve(std::vector<Keyframe>(keys)) {}

  // A straight line between two points (tangents the slope).
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);
  // Flat tangents at both ends.
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

  // Value at `time`: 0 without keys, the key's value with one key.
  float Evaluate(float time) const;

  // Inserts keeping the order by time; a key at a time already present goes
  // after the ones there. Returns its index.
  int AddKey(const Keyframe& key);
  int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
  // Replaces key `index` and re-sorts; returns the key's new index, or -1.
  int MoveKey(int index, const Keyframe& key);
  void RemoveKey(int index);
  void ClearKeys() { keys_.clear(); }

  const std::vector<Keyframe>& keys() const { return keys_; }
  void SetKeys(std::vector<Keyframe> keys);
  size_t length() const { return keys_.size(); }
  const Keyframe& operator[](size_t i) const { return keys_[i]; }

  WrapMode preWrapMode = WrapMode::Default;
  WrapMode postWrapMode = WrapMode::Default;

  bool operator==(const AnimationCurve&) const = default;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace corvid

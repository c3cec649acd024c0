/*
 * Evaluates a keyframed curve and keeps its keys in time order. SetKeys and AddKey maintain that
 * order, which Evaluate relies on for its binary search. Evaluate first brings a time outside the
 * keys back into range or returns an end value, then finds the two neighbouring keys and passes
 * them to EvaluateSegment. That function picks a step, a Hermite or a weighted Bezier from the
 * tangents and weights of the two facing sides.
 */
#include "platform/math/animation_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/math/mathf.h"

namespace corvid {

namespace {

bool WeightedOut(const Keyframe& k) { return (int(k.weightedMode) & int(WeightedMode::Out)) != 0; }
bool WeightedIn(const Keyframe& k) { return (int(k.weightedMode) & int(WeightedMode::In)) != 0; }

// One segment between keys a and b, dt = b.time - a.time > 0.
float EvaluateSegment(const Keyframe& a, const Keyframe& b, float t) {
  float dt = b.time - a.time;
  // An infinite tangent on either side makes the segment a step that holds a's value.
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  float s = (t - a.time) / dt;
  if (!WeightedOut(a) && !WeightedIn(b)) {
    float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per unit of time, while s runs from 0 to 1, so they are scaled by dt: a
    // slope of 2 over a segment of 0.5 becomes 1.
    float m0 = a.outTangent * dt, m1 = b.inTangent * dt;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * m1;
  }
  // Weighted: the Bezier with control points at a fraction w of the segment
  // along each tangent. With both weights 1/3 this equals the Hermite above.
  float w0 = WeightedOut(a) ? Mathf::Clamp01(a.outWeight) : 1.0f / 3.0f;
  // A side whose flag is off uses 1/3 and ignores its stored weight. Clamping keeps both control
  // abscissae inside the segment, which x(u) needs in order not to turn back.
  float w1 = WeightedIn(b) ? Mathf::Clamp01(b.inWeight) : 1.0f / 3.0f;
  float x1 = w0, x2 = 1.0f - w1;  // control abscissae in segment units, monotone x(u)
  // The inner control points lie on the tangent lines: value 1, slope 2, weight 0.5 and dt 1 put
  // y1 at 2.
  float y0 = a.value, y1 = a.value + a.outTangent * w0 * dt;
  float y2 = b.value - b.inTangent * w1 * dt, y3 = b.value;
  auto bx = [&](float u) {
    float v = 1 - u;
    return 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u;
  };
  auto dbx = [&](float u) {
    float v = 1 - u;
    return 3 * v * v * x1 + 6 * v * u * (x2 - x1) + 3 * u * u * (1 - x2);
  };
  // Solve x(u) = s: Newton steps kept inside a shrinking bisection bracket.
  float lo = 0.0f, hi = 1.0f, u = s;
  for (int i = 0; i < 32; ++i) {
    float f = bx(u) - s;
    if (std::fabs(f) < 1e-7f) break;
    // x(u) does not decrease, so a positive error means the root lies below u. The bracket must
    // shrink before the next u is chosen.
    if (f > 0) hi = u; else lo = u;
    float d = dbx(u);
    // Where the slope is nearly flat, Newton would leap away, so the bracket is halved instead.
    // With x1 = 1 and x2 = 0 the slope is 0 at u = 0.5.
    float next = d > 1e-6f ? u - f / d : 0.5f * (lo + hi);
    // Written as a negation so that a NaN step also falls back to halving.
    if (!(next > lo && next < hi)) next = 0.5f * (lo + hi);
    u = next;
  }
  float v = 1 - u;
  return v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  // Stable, so keys at the same time keep the order they were given in, as repeated AddKey calls
  // would leave them.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  keys_ = std::move(keys);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve{Keyframe(t0, v0)};
  float slope = (v1 - v0) / (t1 - t0);
  // From (0, 1) to (2, 5) the slope is 2. The outward-facing tangents belong to no segment and
  // stay 0.
  return AnimationCurve{Keyframe(t0, v0, 0.0f, slope), Keyframe(t1, v1, slope, 0.0f)};
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) { return Linear(t0, value, t1, value); }

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve{Keyframe(t0, v0)};
  return AnimationCurve{Keyframe(t0, v0, 0.0f, 0.0f), Keyframe(t1, v1, 0.0f, 0.0f)};
}

int AnimationCurve::AddKey(const Keyframe& key) {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  it = keys_.insert(it, key);
  return int(it - keys_.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
  if (index < 0 || size_t(index) >= keys_.size()) return -1;
  // The old key goes first, so the returned index counts the list without it: with keys at 0, 1
  // and 2, moving index 0 to time 1.5 returns 1.
  keys_.erase(keys_.begin() + index);
  return AddKey(key);
}

void AnimationCurve::RemoveKey(int index) {
  if (index >= 0 && size_t(index) < keys_.size()) keys_.erase(keys_.begin() + index);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  const Keyframe& first = keys_.front();
  const Keyframe& last = keys_.back();
  // A NaN time cannot be ordered against the keys, so it takes the first value.
  if (keys_.size() == 1 || std::isnan(time)) return first.value;
  float span = last.time - first.time;
  if (time < first.time || time > last.time) {
    WrapMode mode = time < first.time ? preWrapMode : postWrapMode;
    if (span > 0 && mode == WrapMode::Loop) {
      // With keys from 1 to 3, time 6 loops to 1 + Repeat(5, 2) = 2. Ping-pong takes time 4.5 to 1
      // + PingPong(3.5, 2) = 1.5.
      time = first.time + Mathf::Repeat(time - first.time, span);
    } else if (span > 0 && mode == WrapMode::PingPong) {
      time = first.time + Mathf::PingPong(time - first.time, span);
    } else {
      return time < first.time ? first.value : last.value;
    }
  }
  // Last key whose time is <= time; the segment runs from it to the next.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  // A time equal to the last key's has no key after it, so it ends here.
  if (it == keys_.end()) return last.value;
  if (it == keys_.begin()) return first.value;
  const Keyframe& b = *it;
  // Among keys that share a time, a is the last of them, so the curve jumps to that key's value
  // when the time is reached.
  const Keyframe& a = *(it - 1);
  if (b.time - a.time <= 0.0f) return b.value;
  return EvaluateSegment(a, b, time);
}

}  // namespace corvid

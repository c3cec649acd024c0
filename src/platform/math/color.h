/*
 * Provides float and byte colours with conversions between them. Color arithmetic works on the
 * four channels alike, alpha included, and may leave [0, 1]; the range is enforced when
 * Color32::FromColor quantises. Going from bytes to floats is implicit, while the other way must
 * be asked for because it loses precision.
 */
#pragma once
// Colours: Color holds linear floats in [0, 1] (not clamped), Color32 bytes.
#include <cmath>
#include <cstdint>

#include "platform/math/mathf.h"
#include "platform/math/vector4.h"

namespace corvid {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  // Alpha defaults to opaque here, whereas a default-constructed Color is fully transparent.
  constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
  constexpr explicit Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr explicit operator Vector4() const { return {r, g, b, a}; }

  // Only declared here, because Color is still incomplete inside its own body; the values are
  // defined below it.
  static const Color red, green, blue, white, black, yellow, cyan, magenta, gray, grey, clear;

  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
  constexpr bool operator==(const Color&) const = default;

  // The weights add up to 1, so an equal-channel grey keeps its level, and pure red gives 0.299.
  // Alpha is ignored.
  constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
  // A t outside [0, 1] extrapolates: from 0 to 1 at t = 1.5 gives 1.5.
  static constexpr Color LerpUnclamped(Color x, Color y, float t) { return x + (y - x) * t; }
};

constexpr Color operator*(float s, Color c) { return c * s; }

inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
// Slightly less than full green and slightly more than no blue, so it does not compare equal to
// Color(1, 1, 0).
inline constexpr Color Color::yellow{1, 0.92156863f, 0.015686275f, 1};
inline constexpr Color Color::cyan{0, 1, 1, 1};
inline constexpr Color Color::magenta{1, 0, 1, 1};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

// The tolerance is absolute and applies to each channel on its own.
inline bool Approximately(Color x, Color y, float tolerance = 1e-5f) {
  return Mathf::NearlyEqual(x.r, y.r, tolerance) && Mathf::NearlyEqual(x.g, y.g, tolerance) &&
         Mathf::NearlyEqual(x.b, y.b, tolerance) && Mathf::NearlyEqual(x.a, y.a, tolerance);
}

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}
  // Each channel clamped to [0, 1] and rounded to the nearest byte.
  static Color32 FromColor(Color c) {
    // Clamping has to come before the cast, as a value above 255 would wrap round in a byte. A
    // channel of 0.5 becomes 127.5 and rounds to 128.
    auto q = [](float v) { return uint8_t(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
  // Dividing by 255 maps 255 to exactly 1, and FromColor brings back the same byte.
  constexpr Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  constexpr operator Color() const { return ToColor(); }
  constexpr bool operator==(const Color32&) const = default;

  static constexpr Color32 Lerp(Color32 x, Color32 y, float t) {
    t = Mathf::Clamp01(t);
    // The differences are taken as int, so a falling channel works. The cast truncates: 0 to 255
    // at t = 0.5 gives 127, not 128.
    return {uint8_t(x.r + (y.r - x.r) * t), uint8_t(x.g + (y.g - x.g) * t), uint8_t(x.b + (y.b - x.b) * t),
            uint8_t(x.a + (y.a - x.a) * t)};
  }
};

}  // namespace corvid

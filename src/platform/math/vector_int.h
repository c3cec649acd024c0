/*
 * Keeps whole-number coordinates exact and converts to and from float vectors only on request.
 * Going to float is an explicit cast; coming back requires choosing a rounding rule by name.
 * Equality compares all components and the std::hash specialisations at the end read the same
 * ones, so equal vectors hash alike, as unordered containers require. Arithmetic is plain int, so
 * results must stay within its range.
 */
#pragma once
// Integer vectors (grid cells, tile coordinates). Hashable, so they can key maps.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Vector2Int {
  int x = 0;
  int y = 0;

  constexpr Vector2Int() = default;
  constexpr Vector2Int(int x, int y) : x(x), y(y) {}
  // A float holds every integer exactly only up to 16777216 in size; beyond that neighbouring
  // cells can convert to the same value.
  constexpr explicit operator Vector2() const { return {float(x), float(y)}; }

  static const Vector2Int zero, one, up, down, left, right;

  constexpr int& operator[](size_t i) { return i == 0 ? x : y; }
  constexpr int operator[](size_t i) const { return i == 0 ? x : y; }
  // The sum must fit an int: with the other component 0, 46340 is the largest usable value, since
  // 46341 squared exceeds 2147483647. magnitude() and Distance() go through this sum and share the
  // limit.
  constexpr int sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(float(sqrMagnitude())); }

  constexpr Vector2Int operator+(Vector2Int o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2Int operator-(Vector2Int o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2Int operator-() const { return {-x, -y}; }
  constexpr Vector2Int operator*(int s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vector2Int&) const = default;

  static constexpr Vector2Int Min(Vector2Int a, Vector2Int b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
  static constexpr Vector2Int Max(Vector2Int a, Vector2Int b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
  static float Distance(Vector2Int a, Vector2Int b) { return (a - b).magnitude(); }
  // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  static Vector2Int RoundToInt(Vector2 v) { return {int(std::lround(v.x)), int(std::lround(v.y))}; }
  // The floor comes before the cast because a cast alone truncates towards zero: -0.5 must land in
  // cell -1, not share cell 0 with 0.5.
  static Vector2Int FloorToInt(Vector2 v) { return {int(std::floor(v.x)), int(std::floor(v.y))}; }
  static Vector2Int CeilToInt(Vector2 v) { return {int(std::ceil(v.x)), int(std::ceil(v.y))}; }
};

struct Vector3Int {
  int x = 0;
  int y = 0;
  int z = 0;

  constexpr Vector3Int() = default;
  constexpr Vector3Int(int x, int y, int z = 0) : x(x), y(y), z(z) {}
  constexpr explicit operator Vector3() const { return {float(x), float(y), float(z)}; }

  static const Vector3Int zero, one, up, down, left, right, forward, back;

  constexpr int& operator[](size_t i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr int operator[](size_t i) const { return i == 0 ? x : (i == 1 ? y : z); }
  // Three squares share one int here, so the usable range shrinks when several components are
  // large.
  constexpr int sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(float(sqrMagnitude())); }

  constexpr Vector3Int operator+(Vector3Int o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3Int operator-(Vector3Int o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3Int operator-() const { return {-x, -y, -z}; }
  constexpr Vector3Int operator*(int s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vector3Int&) const = default;

  static constexpr Vector3Int Min(Vector3Int a, Vector3Int b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr Vector3Int Max(Vector3Int a, Vector3Int b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  static float Distance(Vector3Int a, Vector3Int b) { return (a - b).magnitude(); }
  static Vector3Int RoundToInt(Vector3 v) {
    return {int(std::lround(v.x)), int(std::lround(v.y)), int(std::lround(v.z))};
  }
  // Rounds down on each axis, also below zero: (-0.5, 1.9, -2) becomes (-1, 1, -2).
  static Vector3Int FloorToInt(Vector3 v) {
    return {int(std::floor(v.x)), int(std::floor(v.y)), int(std::floor(v.z))};
  }
};

inline constexpr Vector2Int Vector2Int::zero{0, 0};
inline constexpr Vector2Int Vector2Int::one{1, 1};
inline constexpr Vector2Int Vector2Int::up{0, 1};
inline constexpr Vector2Int Vector2Int::down{0, -1};
inline constexpr Vector2Int Vector2Int::left{-1, 0};
inline constexpr Vector2Int Vector2Int::right{1, 0};
inline constexpr Vector3Int Vector3Int::zero{0, 0, 0};
inline constexpr Vector3Int Vector3Int::one{1, 1, 1};
inline constexpr Vector3Int Vector3Int::up{0, 1, 0};
inline constexpr Vector3Int Vector3Int::down{0, -1, 0};
inline constexpr Vector3Int Vector3Int::left{-1, 0, 0};
inline constexpr Vector3Int Vector3Int::right{1, 0, 0};
inline constexpr Vector3Int Vector3Int::forward{0, 0, 1};
inline constexpr Vector3Int Vector3Int::back{0, 0, -1};

}  // namespace corvid

// Specialising std::hash lets std::unordered_map and std::unordered_set take the vector as a key
// without naming a hasher.
template <>
struct std::hash<corvid::Vector2Int> {
  size_t operator()(const corvid::Vector2Int& v) const noexcept {
    // Both ints fit side by side in 64 bits, so different vectors give different packed values.
    // The cast to uint32_t stops sign extension: without it a y of -1 would fill the upper half
    // with ones and wipe out x. With it, (1, -1) packs to 0x00000001FFFFFFFF.
    return std::hash<uint64_t>{}((uint64_t(uint32_t(v.x)) << 32) | uint32_t(v.y));
  }
};
template <>
struct std::hash<corvid::Vector3Int> {
  size_t operator()(const corvid::Vector3Int& v) const noexcept {
    uint64_t h = uint32_t(v.x);
    // Three ints do not fit in 64 bits, so they are mixed instead of packed and collisions are
    // possible; the container settles those with operator==. Multiplication binds before the xor,
    // and multiplying between components makes their order count. Unsigned overflow simply wraps,
    // and as the factor is odd, the multiplication itself maps no two values of h to the same
    // result.
    h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(v.y);
    h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(v.z);
    return std::hash<uint64_t>{}(h);
  }
};

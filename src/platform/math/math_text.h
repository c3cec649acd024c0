#pragma once
// The usual text of the engine value types: components with two decimals in
// brackets, "(1.00, 2.00, 3.00)"; a negative zero prints as zero.
#include <string>

#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "platform/math/vector_int.h"

namespace corvid {

std::string ToString(const Vector2& v);
std::string ToString(const Vector3& v);
std::string ToString(const Vector4& v);
std::string ToString(const Quaternion& q);
std::string ToString(const Color& c);  // "RGBA(1.000, 0.500, 0.000, 1.000)"
std::string ToString(const Vector2Int& v);
std::string ToString(const Vector3Int& v);

}  // namespace corvid

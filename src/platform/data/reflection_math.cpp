// The engine value types as reflected records: value types whose public
// fields are the ones the engine's own scripts and editors know.
#include "platform/math/math.h"
#include "platform/data/reflection.h"

namespace corvid {

// Describes the engine's math, colour, geometry and animation types to the reflection layer, one
// Reflect overload per type. An overload is picked by the builder's type argument, and it chains
// calls that give the type its public name and pair each member name with a C++ member pointer.
// The strings are separate from the C++ identifiers, so renaming a member in C++ leaves its
// reflected name as it was. RegisterEngineValueTypes at the end hands the record types to
// RegisterTypes in one call.
void Reflect(RecordBuilder<Vector2>& b) { b.Name("Engine.Vector2").ValueType().Field("x", &Vector2::x).Field("y", &Vector2::y); }
void Reflect(RecordBuilder<Vector3>& b) {
  b.Name("Engine.Vector3").ValueType().Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z);
}
void Reflect(RecordBuilder<Vector4>& b) {
  b.Name("Engine.Vector4").ValueType().Field("x", &Vector4::x).Field("y", &Vector4::y).Field("z", &Vector4::z).Field("w", &Vector4::w);
}
void Reflect(RecordBuilder<Vector2Int>& b) {
  b.Name("Engine.Vector2Int").ValueType().Field("x", &Vector2Int::x).Field("y", &Vector2Int::y);
}
void Reflect(RecordBuilder<Vector3Int>& b) {
  b.Name("Engine.Vector3Int").ValueType().Field("x", &Vector3Int::x).Field("y", &Vector3Int::y).Field("z", &Vector3Int::z);
}
void Reflect(RecordBuilder<Quaternion>& b) {
  b.Name("Engine.Quaternion").ValueType().Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w);
}
void Reflect(RecordBuilder<Color>& b) {
  b.Name("Engine.Color").ValueType().Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a);
}
void Reflect(RecordBuilder<Color32>& b) {
  b.Name("Engine.Color32").ValueType().Field("r", &Color32::r).Field("g", &Color32::g).Field("b", &Color32::b).Field("a", &Color32::a);
}
void Reflect(RecordBuilder<Rect>& b) {
  b.Name("Engine.Rect").ValueType().Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height);
}
// Only center and extents are exposed as stored fields. The size, min and max entries go through
// member functions, and min and max are given no setter, so a box is changed through center,
// extents or size.
void Reflect(RecordBuilder<Bounds>& b) {
  b.Name("Engine.Bounds").ValueType().Field("center", &Bounds::center).Field("extents", &Bounds::extents)
      .Property("size", &Bounds::size, &Bounds::SetSize)
      .Property("min", &Bounds::min)
      .Property("max", &Bounds::max);
}
void Reflect(RecordBuilder<Plane>& b) {
  b.Name("Engine.Plane").ValueType().Field("normal", &Plane::normal).Field("distance", &Plane::distance);
}
void Reflect(RecordBuilder<Ray>& b) { b.Name("Engine.Ray").ValueType().Field("origin", &Ray::origin).Field("direction", &Ray::direction); }
void Reflect(RecordBuilder<Ray2D>& b) {
  b.Name("Engine.Ray2D").ValueType().Field("origin", &Ray2D::origin).Field("direction", &Ray2D::direction);
}
void Reflect(RecordBuilder<Matrix4x4>& b) {
  // The engine names its matrix elements m<row><column>, stored column by column.
  b.Name("Engine.Matrix4x4").ValueType();
  // The order must match the storage, where index = column * 4 + row. Entry 6 is "m21": column 1 *
  // 4 + row 2 = 6. Reordering the names would bind them to the wrong elements.
  static const char* const names[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                        "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
  // An array element has no member pointer of its own, so each name gets an accessor returning the
  // element's address. Capturing i by value gives each accessor its own index; a reference would
  // dangle once the loop ends.
  for (int i = 0; i < 16; ++i) b.FieldAt<float>(names[i], [i](Matrix4x4& m) { return &m.m[i]; });
}

void Reflect(RecordBuilder<Keyframe>& b) {
  b.Name("Engine.Keyframe").ValueType()
      .Field("time", &Keyframe::time).Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent).Field("outTangent", &Keyframe::outTangent)
      .Field("tangentMode", &Keyframe::tangentMode)
      .Field("inWeight", &Keyframe::inWeight).Field("outWeight", &Keyframe::outWeight)
      .Field("weightedMode", &Keyframe::weightedMode);
}
// Unlike the other records here, this one does not call ValueType().
void Reflect(RecordBuilder<AnimationCurve>& b) {
  // Keys stay sorted by time, so they are reached only through the property.
  b.Name("Engine.AnimationCurve")
      .Property("keys", &AnimationCurve::keys, &AnimationCurve::SetKeys)
      .Field("preWrapMode", &AnimationCurve::preWrapMode)
      .Field("postWrapMode", &AnimationCurve::postWrapMode);
}
// Names are tied to the enumerators and not to literal numbers, so renumbering the C++ enum needs
// no edit here, while a new enumerator needs its own Value call.
void Reflect(EnumBuilder<WeightedMode>& b) {
  b.Name("Engine.WeightedMode").Value("None", WeightedMode::None).Value("In", WeightedMode::In)
      .Value("Out", WeightedMode::Out).Value("Both", WeightedMode::Both);
}
void Reflect(EnumBuilder<WrapMode>& b) {
  b.Name("Engine.WrapMode").Value("Default", WrapMode::Default).Value("Once", WrapMode::Once)
      .Value("Clamp", WrapMode::Clamp).Value("Loop", WrapMode::Loop).Value("PingPong", WrapMode::PingPong)
      .Value("ClampForever", WrapMode::ClampForever);
}

namespace detail {
// A further record type needs both a Reflect overload and an entry in this list to be registered
// by this call.
void RegisterEngineValueTypes() {
  RegisterTypes<Vector2, Vector3, Vector4, Vector2Int, Vector3Int, Quaternion, Color, Color32, Rect, Bounds, Plane,
                Ray, Ray2D, Matrix4x4, Keyframe, AnimationCurve>();
}
}  // namespace detail

}  // namespace corvid

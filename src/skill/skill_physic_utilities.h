#pragma once
// Geometric tests and curves for skills: sphere overlaps against capsules,
// sectors and rectangles, segment distances, arc steps, quadratic Bezier arc
// length, and the missile line (turn on a circle towards a target, then fly
// straight). Pure functions on values: no allocation, no shared state, any
// thread. Angles are degrees unless named radians. Vectors are passed by
// reference: a 12-byte vector by value costs a store-forwarding stall per call.
#include <string>

#include "platform/math/quaternion.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace corvid::Skill {

class SkillPhysicUtilities {
 public:
  // The conversion constants as the formulas use them.
  static constexpr float DEG2RAD = 0.017453292f;
  static constexpr float RAD2DEG = 57.29578f;

  static bool SphereCapsuleIntersect(const Vector3& sphereCenter, float sphereRadius, const Vector3& capsuleP0, const Vector3& capsuleP1,
                                     float capsuleRadius);
  // Squared distance from the point to the segment.
  static float PointToLineSquare(const Vector3& point, const Vector3& lineStart, const Vector3& lineEnd);
  static float PointToLine(const Vector3& point, const Vector3& lineStart, const Vector3& lineEnd);
  // dir a unit vector, angle the full opening.
  static bool SectorSphereIntersect(const Vector3& sectorCenter, const Vector3& sectorDir, float sectorRadius, float angle,
                                    const Vector3& sphereCenter, float sphereRadius);
  // Rectangles centred on rectCenter, size = (width across, length along);
  // the sphere counts as a square of half-size r.
  static bool RectXZSphereIntersect(const Vector3& rectCenter, const Vector2& rectSize, const Vector3& dir, const Vector3& sphereCenter,
                                    float sphereRadius);
  static bool RectXYSphereIntersect(const Vector3& rectCenter, const Vector2& rectSize, const Vector3& dir, const Vector3& sphereCenter,
                                    float sphereRadius);
  static bool RectXZSphereIntersect(const Vector3& rectCenter, const Vector2& rectSize, float angle, const Vector3& sphereCenter,
                                    float sphereRadius);
  static bool RectXYSphereIntersect(const Vector3& rectCenter, const Vector2& rectSize, float angle, const Vector3& sphereCenter,
                                    float sphereRadius);
  // Moves a body by arc length along a circle of the given radius.
  static void CircleNextPosition(const Vector3& beginPos, const Quaternion& beginRotation, float dirDegree, float radius,
                                 float rotatorDistance, Vector3& nextPos, Quaternion& nextRotation);

  static Vector3 Bezier2Pos(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2);
  static Vector3 Bezier2Direction(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2);
  // Arc length from 0 to t; the straight distance |p2 - p0| when the closed
  // form breaks down (a logarithm is infinite).
  static float Bezier2Len(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2);
  // |B'(t)|^2 = A t^2 + B t + C. True when A >= 0 and C >= 0.
  static bool Bezier2ABC(const Vector3& p0, const Vector3& p1, const Vector3& p2, float& A, float& B, float& C);
  // Arc length from the coefficients, or -1 when a logarithm's argument is negative.
  static float Bezier2Len(float t, float A, float B, float C);
  static float Bezier2Speed(float t, float A, float B, float C);
  // The parameter whose arc length is l, by at most 10 Newton steps from t.
  static float InvertL(float t, float l, float A, float B, float C);
};

struct MissileLine {
  Vector3 beginPos;
  Quaternion beginRotation;
  Vector3 targetPos;
  float targetRadius = 0.0f;
  Vector3 circleUp;
  Vector3 cicleCenter;
  float radius = 0.0f;
  Vector3 circleEndPos;
  float rotatorDegree = 0.0f;
  float circlePassDistance = 0.0f;
  float straightLinePassDistance = 0.0f;
  Vector3 endDir;

  // Turns in the plane that contains the target.
  static void Create3D(const Vector3& beginPos, const Quaternion& beginRotation, float radius, const Vector3& targetPos,
                       float targetRadius, MissileLine& line);
  // Turns about the mover's own up axis.
  static void Create2D(const Vector3& beginPos, const Quaternion& beginRotation, float radius, const Vector3& targetPos,
                       float targetRadius, MissileLine& line);
  // Position and rotation after travelling `distance`; true once arrived.
  bool GetDistanceTransform(float distance, Vector3& pos, Quaternion& rotation) const;
  std::string ToString() const;
};

}  // namespace corvid::Skill

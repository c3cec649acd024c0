// Skill geometry, the missile line and the playfield rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "skill/skill_physic_utilities.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {
namespace {

using U = SkillPhysicUtilities;

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_TRUE(Approximately(a, b, tol)) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                        << b.y << ", " << b.z << ")";
}

TEST(SkillGeometryTest, SegmentDistance) {
  Vector3 a{0, 0, 0}, b{10, 0, 0};
  EXPECT_FLOAT_EQ(U::PointToLineSquare({5, 3, 0}, a, b), 9.0f);
  EXPECT_FLOAT_EQ(U::PointToLineSquare({-3, 4, 0}, a, b), 25.0f);  // before the start
  EXPECT_FLOAT_EQ(U::PointToLineSquare({13, 4, 0}, a, b), 25.0f);  // beyond the end
  EXPECT_FLOAT_EQ(U::PointToLineSquare({3, 4, 0}, a, a), 25.0f);   // zero-length segment
  EXPECT_FLOAT_EQ(U::PointToLine({5, 3, 0}, a, b), 3.0f);
  EXPECT_TRUE(U::SphereCapsuleIntersect({5, 3, 0}, 1, a, b, 2));
  EXPECT_FALSE(U::SphereCapsuleIntersect({5, 3.1f, 0}, 1, a, b, 2));
}

TEST(SkillGeometryTest, SectorRules) {
  Vector3 o{0, 0, 0}, dir{0, 1, 0};
  EXPECT_TRUE(U::SectorSphereIntersect(o, dir, 5, 90, o, 0.5f));            // apex inside the sphere
  EXPECT_FALSE(U::SectorSphereIntersect(o, dir, 5, 90, {0, 6, 0}, 0.5f));    // beyond R + r
  EXPECT_TRUE(U::SectorSphereIntersect(o, dir, 5, 90, {1, 3, 0}, 0));        // inside the opening
  EXPECT_FALSE(U::SectorSphereIntersect(o, dir, 5, 90, {3, -1, 0}, 0.5f));   // far off the edge
  EXPECT_TRUE(U::SectorSphereIntersect(o, dir, 5, 90, {2.5f, 2, 0}, 0.5f));  // within r of the edge
  // Beyond the edge's end point but within r of it: rule 6. The edge ends at
  // 5 * (sin 45, cos 45); a point 0.4 out along the edge and 0.2 to the side.
  Vector3 end{5 * std::sin(0.7853982f), 5 * std::cos(0.7853982f), 0};
  Vector3 along = end.normalized(), side{along.y, -along.x, 0};
  EXPECT_TRUE(U::SectorSphereIntersect(o, dir, 5, 90, end + along * 0.4f + side * 0.2f, 0.5f));
  EXPECT_FALSE(U::SectorSphereIntersect(o, dir, 5, 90, end + along * 0.4f + side * 0.4f, 0.5f));
}

TEST(SkillGeometryTest, Rectangles) {
  Vector3 c{1, 0, 1};
  EXPECT_TRUE(U::RectXZSphereIntersect(c, {0.2f, 2}, Vector3(1, 0, 1), c + Vector3(0.7f, 0, 0.7f), 0));
  EXPECT_FALSE(U::RectXZSphereIntersect(c, {0.2f, 2}, Vector3(1, 0, 1), c + Vector3(0.7f, 0, -0.7f), 0));
  EXPECT_TRUE(U::RectXYSphereIntersect(c, {0.2f, 2}, Vector3(1, 1, 0), c + Vector3(0.7f, 0.7f, 0), 0));
  // Turned by 90 degrees the length lies along x.
  EXPECT_TRUE(U::RectXZSphereIntersect(c, {0.2f, 2}, 90.0f, c + Vector3(0.9f, 0, 0), 0));
  EXPECT_FALSE(U::RectXZSphereIntersect(c, {0.2f, 2}, 90.0f, c + Vector3(0, 0, 0.2f), 0));
  EXPECT_TRUE(U::RectXYSphereIntersect(c, {0.2f, 2}, 0.0f, c + Vector3(0, 1.2f, 0), 0.25f));
  // The sphere counts as a square: a corner touches.
  EXPECT_TRUE(U::RectXYSphereIntersect({0, 0, 0}, {2, 2}, 0.0f, {1.9f, 1.9f, 0}, 1.0f));
}

TEST(SkillGeometryTest, Bezier) {
  Vector3 p0{0, 0, 0}, p1{1, 2, 0}, p2{2, 0, 0};
  ExpectNear(U::Bezier2Pos(0.5f, p0, p1, p2), {1, 1, 0});
  ExpectNear(U::Bezier2Direction(0.5f, p0, p1, p2), {1, 0, 0});
  ExpectNear(U::Bezier2Direction(-3, p0, p1, p2), Vector3(1, 2, 0).normalized());
  // Evenly spaced on a line: the closed form breaks down, the straight distance stands in.
  EXPECT_FLOAT_EQ(U::Bezier2Len(1, p0, {1, 0, 0}, p2), 2.0f);
  EXPECT_FLOAT_EQ(U::Bezier2Len(0.5f, p0, {1, 0, 0}, p2), 2.0f);
  // Against a fine polyline.
  float polyline = 0;
  Vector3 prev = p0;
  for (int i = 1; i <= 2000; ++i) {
    Vector3 p = U::Bezier2Pos(i / 2000.0f, p0, p1, p2);
    polyline += (p - prev).magnitude();
    prev = p;
  }
  EXPECT_NEAR(U::Bezier2Len(1, p0, p1, p2), polyline, 1e-3f);
  float A, B, C;
  EXPECT_TRUE(U::Bezier2ABC(p0, p1, p2, A, B, C));
  EXPECT_NEAR(U::Bezier2Len(1, A, B, C), polyline, 1e-3f);
  EXPECT_NEAR(U::Bezier2Speed(0, A, B, C), (p1 - p0).magnitude() * 2, 1e-5f);
  float half = U::Bezier2Len(0.5f, A, B, C);
  EXPECT_NEAR(U::InvertL(0.2f, half, A, B, C), 0.5f, 1e-4f);
  EXPECT_EQ(U::Bezier2Len(1, 1, -10, 1), -1.0f);
  // A search that never settles still returns after its ten steps.
  EXPECT_TRUE(std::isnan(U::InvertL(0.5f, 1, 1, -10, 1)));
}

TEST(SkillGeometryTest, CircleStep) {
  // Facing +z with no roll: up is +y, the circle's centre lies to the right.
  Vector3 pos;
  Quaternion rot;
  const float pi = 3.1415927f;
  U::CircleNextPosition({0, 0, 0}, Quaternion::identity, 0, 1, pi / 2, pos, rot);
  ExpectNear(pos, {1, 0, 1});
  ExpectNear(rot * Vector3::forward, {1, 0, 0});
  U::CircleNextPosition({0, 0, 0}, Quaternion::identity, 0, 2, 0, pos, rot);
  ExpectNear(pos, {0, 0, 0});
}

TEST(SkillGeometryTest, MissileLineTurnsThenFliesStraight) {
  Vector3 target{10, 0, 0};
  MissileLine line3, line2;
  MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, target, 0.5f, line3);
  MissileLine::Create2D({0, 0, 0}, Quaternion::identity, 1, target, 0.5f, line2);
  for (const MissileLine* l : {&line3, &line2}) {
    ExpectNear(l->cicleCenter, {1, 0, 0});
    ExpectNear(l->circleUp, {0, 1, 0});
    ExpectNear(l->circleEndPos, {1 + 1.0f / 9, 0, std::sqrt(80.0f) / 9});
    EXPECT_NEAR(l->rotatorDegree, 180.0f - std::acos(1.0f / 9) * 57.29578f, 1e-3f);
    EXPECT_NEAR(l->circlePassDistance, l->rotatorDegree * 0.017453292f, 1e-5f);
    EXPECT_NEAR(l->straightLinePassDistance, std::sqrt(80.0f), 1e-4f);
  }
  Vector3 pos;
  Quaternion rot;
  float arc = line3.circlePassDistance;
  EXPECT_FALSE(line3.GetDistanceTransform(arc / 2, pos, rot));
  float mid = (180.0f - line3.rotatorDegree / 2) * 0.017453292f;
  ExpectNear(pos, Vector3(1 + std::cos(mid), 0, std::sin(mid)));
  ExpectNear(rot * Vector3::forward, Vector3(std::sin(mid), 0, -std::cos(mid)));
  EXPECT_FALSE(line3.GetDistanceTransform(arc + 1, pos, rot));
  ExpectNear(pos, line3.circleEndPos + line3.endDir);
  EXPECT_TRUE(line3.GetDistanceTransform(arc + 8.6f, pos, rot));  // within the target radius
  EXPECT_TRUE(line3.GetDistanceTransform(100, pos, rot));
  ExpectNear(pos, target);
  EXPECT_EQ(line3.ToString().rfind("cicleCenter = (1.00, 0.00, 0.00)| circleUp = (0.00, 1.00, 0.00)| circleEndPos = (1.11, 0.00, 0.99)| rotatorDegree = 96.379", 0), 0u);
}

TEST(SkillGeometryTest, MissileLineStraightAndBehind) {
  MissileLine line;
  MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, {1, 0, 5}, 0, line);  // about 11 degrees off
  EXPECT_EQ(line.circlePassDistance, 0.0f);
  EXPECT_EQ(line.circleEndPos, Vector3(0, 0, 0));
  EXPECT_NEAR(line.straightLinePassDistance, std::sqrt(26.0f), 1e-5f);
  Vector3 pos;
  Quaternion rot;
  EXPECT_FALSE(line.GetDistanceTransform(0, pos, rot));
  ExpectNear(pos, {0, 0, 0});
  EXPECT_FALSE(line.GetDistanceTransform(0.5f, pos, rot));
  ExpectNear(pos, Vector3(1, 0, 5).normalized() * 0.5f);
  ExpectNear(rot * Vector3::forward, Vector3(1, 0, 5).normalized());

  // Straight behind: the degenerate axis turns about the mover's up axis.
  MissileLine back;
  MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, {0, 0, -10}, 0, back);
  EXPECT_TRUE(std::isfinite(back.rotatorDegree));
  ExpectNear(back.circleUp, {0, 1, 0});
  EXPECT_NEAR((back.circleEndPos - back.cicleCenter).magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR((Vector3(0, 0, -10) - back.circleEndPos).magnitude(), back.straightLinePassDistance, 1e-3f);
  EXPECT_TRUE(back.GetDistanceTransform(back.circlePassDistance + back.straightLinePassDistance, pos, rot));
  ExpectNear(pos, {0, 0, -10});
}

TEST(SkillGeometryTest, MissileLineNearTargetTakesTheOtherCircle) {
  // The target (1, 0, 1.5) lies 1.5 from the right-hand circle's centre (1, 0, 0).
  // In 3D that is below 2R + tr, so the line turns the long way round the
  // left-hand circle; in 2D the first test is R + tr and the right-hand
  // circle (the nearer one) is kept.
  const Vector3 target{1, 0, 1.5f};
  Vector3 pos;
  Quaternion rot;

  MissileLine line3;
  MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, target, 0, line3);
  const float sin3 = std::sqrt(1 - 0.4f * 0.4f);  // K = 2.5, ratio = 0.4
  const Vector3 p3{0.8f * 0.4f + 0.6f * sin3, 0, 0.6f * 0.4f - 0.8f * sin3};
  ExpectNear(line3.cicleCenter, {-1, 0, 0});
  ExpectNear(line3.circleUp, {0, -1, 0});
  ExpectNear(line3.circleEndPos, Vector3(-1, 0, 0) + p3);
  EXPECT_NEAR(line3.rotatorDegree, 360.0f - std::acos(p3.x) * 57.29578f, 1e-3f);  // the 2 pi - beta branch
  EXPECT_NEAR(line3.straightLinePassDistance, 2.5f * sin3, 1e-4f);
  line3.GetDistanceTransform(line3.circlePassDistance, pos, rot);
  ExpectNear(pos, line3.circleEndPos);

  MissileLine line2;
  MissileLine::Create2D({0, 0, 0}, Quaternion::identity, 1, target, 0, line2);
  const float sin2 = std::sqrt(5.0f) / 3;  // K = 1.5, ratio = 2/3
  ExpectNear(line2.cicleCenter, {1, 0, 0});
  ExpectNear(line2.circleUp, {0, 1, 0});
  ExpectNear(line2.circleEndPos, {1 - sin2, 0, 2.0f / 3});
  EXPECT_NEAR(line2.rotatorDegree, std::acos(sin2) * 57.29578f, 1e-3f);
  EXPECT_NEAR(line2.straightLinePassDistance, 1.5f * sin2, 1e-4f);
  ExpectNear(line2.endDir, Vector3(sin2, 0, 1.5f - 2.0f / 3).normalized());
  line2.GetDistanceTransform(line2.circlePassDistance, pos, rot);
  ExpectNear(pos, line2.circleEndPos);
}

TEST(SkillSceneDataTest, PlaneRotations) {
  Quaternion r = SkillSceneData::DirectionToRotation({1, 0, 0});
  EXPECT_TRUE(Approximately(r, Quaternion::AngleAxis(-90, Vector3::forward)));
  ExpectNear(SkillSceneData::RotationToDirection(r), {1, 0, 0});
  ExpectNear(SkillSceneData::RotationToDirection(0.0f), {0, 1, 0});
  ExpectNear(SkillSceneData::RotationToDirection(90.0f), {-1, 0, 0});
  EXPECT_TRUE(Approximately(SkillSceneData::DirectionToRotation({0, 1, 0}), Quaternion::identity));
  ExpectNear(SkillSceneData::EulerAngleToRotation(90) * Vector3(0, 1, 0), {-1, 0, 0});
  EXPECT_FALSE(SkillSceneData::EffectRoot);
  EXPECT_FALSE(SkillSceneData::MainCamera);
  EXPECT_EQ(SkillSceneData::EffectRootName, "instance/Effects");
}

}  // namespace
}  // namespace corvid::Skill

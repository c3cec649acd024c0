// Engine value types and the keyframed curve against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/math.h"

namespace corvid {
namespace {

// A failure is reported at the line inside this helper, not at the caller's, so the printed
// vectors are what identifies the failing check. The test continues afterwards.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-5f) {
  EXPECT_TRUE(Approximately(a, b, tol)) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                        << b.y << ", " << b.z << ")";
}

// The checks fix the sense of positive angles: yaw turns forward to the right, pitch turns forward
// down, and roll turns right up.
TEST(MathTest, AxesAndCrossFollowTheLeftHandedYUpSpace) {
  ExpectNear(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward);
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward, Vector3::right);
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward, Vector3::down);
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right, Vector3::up);
  ExpectNear(Quaternion::AngleAxis(90, Vector3::up) * Vector3::forward, Vector3::right);
  // A zero axis gives no direction to turn about, so the result must be exactly the identity
  // rather than a division by zero length.
  EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::zero), Quaternion::identity);
}

TEST(MathTest, EulerAppliesZThenXThenY) {
  // Z first turns right onto up, then X turns up onto forward.
  ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3::right, Vector3::forward);
  // In a product the rightmost rotation acts first: 30 about Z, then 10 about X, then 20 about Y.
  Quaternion composed = Quaternion::AngleAxis(20, Vector3::up) * Quaternion::AngleAxis(10, Vector3::right) *
                        Quaternion::AngleAxis(30, Vector3::forward);
  EXPECT_TRUE(Approximately(Quaternion::Euler(10, 20, 30), composed));
}

TEST(MathTest, EulerAnglesReadBack) {
  // The angles are picked to come back as they went in: each lies from 0 up to 360, and X stays
  // within 90 degrees of level, with 350 standing for -10. The tolerance is in degrees and so
  // wider than the default.
  const Vector3 cases[] = {{10, 20, 30}, {0, 0, 0}, {45, 300, 10}, {80, 170, 250}, {350, 5, 359}};
  for (Vector3 e : cases) {
    Quaternion q = Quaternion::Euler(e);
    ExpectNear(q.eulerAngles(), e, 2e-3f);
    EXPECT_TRUE(Approximately(Quaternion::Euler(q.eulerAngles()), q));
  }
  // Beyond the pole the angles change but the rotation does not.
  Quaternion q = Quaternion::Euler(-10, 200, 330);
  EXPECT_TRUE(Approximately(Quaternion::Euler(q.eulerAngles()), q));
  // With X at 90, yaw and roll turn about the same axis, so many pairs of angles describe one
  // rotation. Only the rotations are compared, and more loosely, because precision is poor near
  // the pole.
  Quaternion pole = Quaternion::Euler(90, 30, 0);
  EXPECT_TRUE(Approximately(Quaternion::Euler(pole.eulerAngles()), pole, 0.05f));
}

TEST(MathTest, LookRotationAndInverse) {
  Quaternion q = Quaternion::LookRotation({1, 0, 0});
  ExpectNear(q * Vector3::forward, Vector3::right);
  ExpectNear(q * Vector3::up, Vector3::up);
  // The up hint is already perpendicular to forward, so it must be met exactly apart from its
  // length: (1, 1, 0) becomes about (0.707, 0.707, 0).
  Quaternion tilted = Quaternion::LookRotation(Vector3::forward, {1, 1, 0});
  ExpectNear(tilted * Vector3::up, Vector3(1, 1, 0).normalized());
  // Up parallel to forward still points forward where asked.
  ExpectNear(Quaternion::LookRotation(Vector3::up, Vector3::up) * Vector3::forward, Vector3::up);
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero), Quaternion::identity);

  Quaternion r = Quaternion::Euler(10, 20, 30);
  EXPECT_TRUE(Approximately(r * Quaternion::Inverse(r), Quaternion::identity));
  ExpectNear(Quaternion::Inverse(r) * (r * Vector3(1, 2, 3)), {1, 2, 3}, 1e-4f);
  ExpectNear(Quaternion::FromToRotation(Vector3::up, Vector3::back) * Vector3::up, Vector3::back);
  // Opposite directions have a zero cross product and hence no unique axis. Any half turn about a
  // perpendicular axis will do, so only the turned vector is checked.
  ExpectNear(Quaternion::FromToRotation(Vector3::up, Vector3::down) * Vector3::up, Vector3::down);
}

TEST(MathTest, SlerpAndAngle) {
  Quaternion a = Quaternion::identity, b = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(Approximately(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  // Halfway, the normalised straight blend and the arc agree by symmetry; at other fractions they
  // would differ slightly.
  EXPECT_TRUE(Approximately(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
  // The cosine of half this angle differs from 1 by about 4e-9, which a float cannot hold. An
  // angle taken from the dot product alone would come out as 0.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::AngleAxis(0.01f, Vector3::up)), 0.01f, 1e-5f);
  EXPECT_FALSE(Approximately(a, Quaternion::AngleAxis(0.01f, Vector3::up)));
  // Negating all four components leaves the rotation the same, so the angle must be 0 and not 360.
  EXPECT_NEAR(Quaternion::Angle(b, Quaternion(-b.x, -b.y, -b.z, -b.w)), 0.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Angle(Vector3::right, Vector3::up), 90.0f, 1e-4f);
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, Vector3::right, Vector3::up), 90.0f, 1e-4f);
}

TEST(MathTest, MatrixTrsInverseAndTransforms) {
  Quaternion r = Quaternion::Euler(10, 20, 30);
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, r, {2, 3, 4});
  Vector3 p{5, 6, 7};
  // Scale comes first, (5, 6, 7) times (2, 3, 4) giving (10, 18, 28), then rotation, then
  // translation. MultiplyVector below leaves out the translation.
  ExpectNear(m.MultiplyPoint3x4(p), Vector3(1, 2, 3) + r * Vector3(10, 18, 28), 1e-4f);
  ExpectNear(m.MultiplyVector(p), r * Vector3(10, 18, 28), 1e-4f);
  EXPECT_TRUE(Approximately(m * m.inverse(), Matrix4x4::identity, 1e-5f));
  ExpectNear(m.inverse().MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f);
  // The rotation contributes a factor of 1, so the determinant is the product of the scales, 2 * 3
  // * 4.
  EXPECT_NEAR(m.determinant(), 24.0f, 1e-3f);
  ExpectNear(m.lossyScale(), {2, 3, 4}, 1e-5f);
  EXPECT_TRUE(Approximately(m.rotation(), r));
  // A singular matrix has no inverse; the zero matrix is returned instead of infinities.
  EXPECT_EQ(Matrix4x4::zero.inverse(), Matrix4x4::zero);
  EXPECT_EQ(Matrix4x4::identity.transpose(), Matrix4x4::identity);
}

TEST(MathTest, ShapesAndColours) {
  // The arguments are centre and full size, so the box runs from -1 to 1 on each axis, with its
  // border counted as inside.
  Bounds b({0, 0, 0}, {2, 2, 2});
  EXPECT_TRUE(b.Contains({1, 1, 1}));
  EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
  // Only the side facing the point moves: the maximum x goes from 1 to 3 and the minimum stays,
  // which shifts the centre to x = 1.
  b.Encapsulate(Vector3(3, 0, 0));
  ExpectNear(b.min(), {-1, -1, -1});
  ExpectNear(b.max(), {3, 1, 1});
  float d = 0;
  // The ray enters at x = -1, four units from its start at -5. The later one runs at y = 5, above
  // the box's top at 1.
  EXPECT_TRUE(b.IntersectRay(Ray({-5, 0, 0}, {1, 0, 0}), d));
  EXPECT_NEAR(d, 4.0f, 1e-5f);
  EXPECT_FALSE(b.IntersectRay(Ray({-5, 5, 0}, {1, 0, 0}), d));

  Plane plane(Vector3::up, Vector3(0, 2, 0));
  EXPECT_NEAR(plane.GetDistanceToPoint({4, 5, 6}), 3.0f, 1e-6f);
  EXPECT_TRUE(plane.Raycast(Ray({0, 5, 0}, {0, -1, 0}), d));
  EXPECT_NEAR(d, 3.0f, 1e-6f);
  // This ray runs parallel to the plane and never meets it.
  EXPECT_FALSE(plane.Raycast(Ray({0, 5, 0}, {1, 0, 0}), d));

  Rect rect(0, 0, 2, 1);
  EXPECT_TRUE(rect.Contains({0, 0}));
  EXPECT_FALSE(rect.Contains({2, 0.5f}));  // maximum edges are outside
  EXPECT_TRUE(rect.Overlaps(Rect(1.5f, 0.5f, 1, 1)));
  EXPECT_EQ(rect.center(), Vector2(1, 0.5f));

  // Channels are clamped to 0..1, then scaled and rounded: 0.5 * 255 = 127.5 becomes 128, and the
  // alpha of 2 becomes 255.
  EXPECT_EQ(Color32::FromColor(Color(1, 0.5f, 0, 2)), Color32(255, 128, 0, 255));
  EXPECT_TRUE(Approximately(Color32(255, 0, 51, 255).ToColor(), Color(1, 0, 0.2f, 1)));
  // Flooring goes towards minus infinity, so -0.5 becomes -1 where a plain cast would give 0.
  EXPECT_EQ(Vector3Int::FloorToInt({1.5f, -0.5f, 2}), Vector3Int(1, -1, 2));
  EXPECT_NE(std::hash<Vector2Int>{}({1, 2}), std::hash<Vector2Int>{}({2, 1}));
  // Negative zero must print without its sign, which plain printf formatting would keep.
  EXPECT_EQ(ToString(Vector3(1, -0.0f, 2.345f)), "(1.00, 0.00, 2.35)");
  EXPECT_EQ(ToString(Vector2Int(3, -4)), "(3, -4)");
  EXPECT_EQ(ToString(Color::red), "RGBA(1.000, 0.000, 0.000, 1.000)");
}

// ---- Keyframed curve ----

TEST(CurveTest, EmptyAndSingleKey) {
  // With no keys the curve is 0; with a single key it holds that key's value at every time, before
  // and after it.
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
  AnimationCurve one{Keyframe(2, 7)};
  EXPECT_EQ(one.Evaluate(-10), 7.0f);
  EXPECT_EQ(one.Evaluate(2), 7.0f);
  EXPECT_EQ(one.Evaluate(10), 7.0f);
}

TEST(CurveTest, KeysStaySortedByTime) {
  AnimationCurve c;
  c.AddKey(2, 20);
  c.AddKey(0, 0);
  // AddKey returns the index at which the key ended up, here between times 0 and 2.
  EXPECT_EQ(c.AddKey(1, 10), 1);
  ASSERT_EQ(c.length(), 3u);
  EXPECT_EQ(c[0].time, 0);
  EXPECT_EQ(c[1].time, 1);
  EXPECT_EQ(c[2].time, 2);
  // Moving a key in time can change its index: the one at 0 goes to time 3 and becomes the last,
  // and the others shift down. An index held from before the call may then name another key.
  EXPECT_EQ(c.MoveKey(0, Keyframe(3, 30)), 2);
  EXPECT_EQ(c[0].time, 1);
  AnimationCurve unsorted{Keyframe(1, 1), Keyframe(0, 0)};
  EXPECT_EQ(unsorted[0].time, 0);
}

TEST(CurveTest, HermiteBetweenKeys) {
  // Flat ends: h(s) = -2s^3 + 3s^2.
  AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
  // At s = 0.25, -2/64 + 3/16 = 0.15625.
  EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);
  // Segment of width 2, out tangent 2 at the start: m0 = 4.
  AnimationCurve c{Keyframe(0, 0, 0, 2), Keyframe(2, 1, 0, 0)};
  EXPECT_NEAR(c.Evaluate(1.0f), 1.0f, 1e-6f);
  // Here s = 0.25, as the segment is 2 wide. The start tangent adds 4 * 0.140625 = 0.5625 and the
  // end value adds 0.15625, together 0.71875.
  EXPECT_NEAR(c.Evaluate(0.5f), 0.71875f, 1e-6f);
  EXPECT_NEAR(AnimationCurve::Linear(0, 0, 1, 1).Evaluate(0.3f), 0.3f, 1e-6f);
  // An infinite tangent makes a step.
  AnimationCurve step{Keyframe(0, 1, 0, Mathf::Infinity), Keyframe(1, 5, 0, 0)};
  // The left value holds right up to the next key, whose own value applies from exactly its time
  // on.
  EXPECT_EQ(step.Evaluate(0.9f), 1.0f);
  EXPECT_EQ(step.Evaluate(1.0f), 5.0f);
}

TEST(CurveTest, WeightedKeysAreTheirBezier) {
  // Both weights 1: control points (0,0) (1,0) (0,1) (1,1);
  // at u = 1/4, x = 0.4375 and y = 0.15625.
  Keyframe a(0, 0, 0, 0), b(1, 1, 0, 0);
  // The weight counts only together with the mode set below. Time is itself a cubic in u, so the
  // curve has to solve x(u) = time before taking y. At u = 1/4, x = 3 * 0.5625 * 0.25 + 0.015625 =
  // 0.4375.
  a.outWeight = 1;
  a.weightedMode = WeightedMode::Out;
  b.inWeight = 1;
  b.weightedMode = WeightedMode::In;
  AnimationCurve c{a, b};
  EXPECT_NEAR(c.Evaluate(0.4375f), 0.15625f, 1e-5f);
  EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-5f);
  // Weights of one third give back the Hermite curve.
  Keyframe h0(0, 0, 0, 2, 0, 1.0f / 3.0f), h1(2, 1, 0, 0, 1.0f / 3.0f, 0);
  // Thirds space the control points evenly in time, at 0, 2/3, 4/3 and 2. Time then grows linearly
  // with u, and the value equals that of the unweighted curve c in the test above.
  AnimationCurve third{h0, h1};
  EXPECT_NEAR(third.Evaluate(0.5f), 0.71875f, 1e-5f);
  // A weight on the wrong side is ignored.
  Keyframe w(0, 0, 0, 2);
  w.outWeight = 1;
  // In covers the incoming side only, while the segment leaves this key on its outgoing side, so
  // the weight of 1 must have no effect.
  w.weightedMode = WeightedMode::In;
  EXPECT_NEAR((AnimationCurve{w, Keyframe(2, 1, 0, 0)}).Evaluate(0.5f), 0.71875f, 1e-6f);
}

TEST(CurveTest, WrapModes) {
  struct Case {
    WrapMode mode;
    float time, expected;
  } cases[] = {
      {WrapMode::Default, 1.25f, 1.0f}, {WrapMode::Clamp, 1.25f, 1.0f},     {WrapMode::ClampForever, 9, 1.0f},
      {WrapMode::Loop, 1.25f, 0.25f},   {WrapMode::PingPong, 1.25f, 0.75f}, {WrapMode::Loop, -0.25f, 0.75f},
      {WrapMode::PingPong, -0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    // This line gives value = time between 0 and 1, so each expected number is the wrapped time
    // itself. For 1.25, Loop gives 0.25 and PingPong runs back to 0.75; for -0.25, they give 0.75
    // and 0.25.
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
    // Both ends are set because some times lie before the first key and others after the last.
    curve.preWrapMode = curve.postWrapMode = c.mode;
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << int(c.mode) << " at " << c.time;
  }
}

}  // namespace
}  // namespace corvid

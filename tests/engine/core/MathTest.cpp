/*
 * Checks Quaternion, Vector3 and Mathf against answers reached another way: double-precision
 * formulas, tables worked by hand, and identities such as a rotation undone by its inverse. The
 * helpers at the top supply the comparisons and the reference maths, and they return
 * AssertionResult where a failure should print the values. A typical test walks a table of cases
 * and uses SCOPED_TRACE to name the failing row. Together the tables pin down the conventions
 * other code relies on: angles in degrees, products that apply the right operand first, and Euler
 * angles applied as Z, then X, then Y.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace engine {
namespace {

// Float maths on unit vectors is good to a few ulps; this leaves room for
// a chain of products but is far below any visible error.
constexpr float kVecTol = 2e-5f;
// Looser than kVecTol because it is in degrees: neighbouring floats near 360 are already about
// 3e-5 apart, so this leaves roughly thirty such steps for the conversions to and from radians.
constexpr float kDegTol = 1e-3f;
constexpr double kPi = 3.14159265358979323846;

std::string Fmt(Vector3 v) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.7g, %.7g, %.7g)", v.x, v.y, v.z);
  return b;
}

std::string Fmt(Quaternion q) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.7g, %.7g, %.7g, %.7g)", q.x, q.y, q.z, q.w);
  return b;
}

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float tol = kVecTol) {
  float d = (actual - expected).magnitude();
  // A NaN distance compares false here and so ends up as a failure, not a pass.
  if (d <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Fmt(actual) << " is " << d << " from " << Fmt(expected);
}

// Compared by their effect, since q and -q are the same rotation.
::testing::AssertionResult SameRotation(Quaternion actual, Quaternion expected, float tol = kVecTol) {
  // A rotation is linear, so agreeing on the three axes means agreeing on every vector. The first
  // axis that differs is reported with both images.
  for (Vector3 p : {Vector3::right(), Vector3::up(), Vector3::forward()}) {
    Vector3 a = actual * p, e = expected * p;
    if ((a - e).magnitude() > tol) {
      return ::testing::AssertionFailure() << Fmt(actual) << " sends " << Fmt(p) << " to " << Fmt(a) << ", "
                                           << Fmt(expected) << " sends it to " << Fmt(e);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsUnit(Quaternion q) {
  // Dot(q, q) is the squared length, so a tolerance of 1e-5 here allows the length itself to be
  // off by about 5e-6.
  if (std::fabs(Quaternion::Dot(q, q) - 1.0f) < 1e-5f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Fmt(q) << " is not unit length";
}

// Reference rotation (Rodrigues, double precision), independent of the
// quaternion code; a positive angle about +Y turns +Z towards +X.
Vector3 Rotated(Vector3 v, Vector3 axis, double deg) {
  // The axis may have any length except zero, which would divide by zero below. Callers pass
  // nonzero axes.
  double n = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  double kx = axis.x / n, ky = axis.y / n, kz = axis.z / n;
  double th = deg * kPi / 180.0, c = std::cos(th), s = std::sin(th);
  // This is the cross product of the unit axis and v, and d below is their dot product. The result
  // is v cos + (k x v) sin + k (k . v)(1 - cos). For +Z turned 90 degrees about +Y, cx is 1 and d
  // is 0, which gives +X.
  double cx = ky * v.z - kz * v.y, cy = kz * v.x - kx * v.z, cz = kx * v.y - ky * v.x;
  double d = kx * v.x + ky * v.y + kz * v.z;
  return {float(v.x * c + cx * s + kx * d * (1 - c)), float(v.y * c + cy * s + ky * d * (1 - c)),
          float(v.z * c + cz * s + kz * d * (1 - c))};
}

// |a - b| on the circle, in degrees.
double CircularDiff(double a, double b) {
  // fmod brings the gap below a full turn, and a gap above 180 is shorter the other way round. For
  // 350 and 10 the gap is 340, so the result is 20.
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// Angle between two directions, double precision (atan2 stays exact near 0 and 180).
double AngleBetweenDeg(Vector3 a, Vector3 b) {
  double cx = double(a.y) * b.z - double(a.z) * b.y, cy = double(a.z) * b.x - double(a.x) * b.z,
         cz = double(a.x) * b.y - double(a.y) * b.x;
  double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  // The cross product's length goes with the sine and the dot product with the cosine, so neither
  // input needs to be normalized. A zero vector yields atan2(0, 0), which is 0.
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * 180.0 / kPi;
}

// Turn from rotation a to rotation b in degrees, 0..180, double precision.
double RotationAngleDeg(Quaternion a, Quaternion b) {
  // Vector and scalar parts of conj(a) * b.
  double ax = -double(a.x), ay = -double(a.y), az = -double(a.z), aw = a.w;
  double x = aw * b.x + ax * b.w + ay * b.z - az * b.y;
  double y = aw * b.y + ay * b.w + az * b.x - ax * b.z;
  double z = aw * b.z + az * b.w + ax * b.y - ay * b.x;
  double w = aw * b.w - ax * b.x - ay * b.y - az * b.z;
  // The vector part has the length of the sine of half the turn and w is its cosine, hence the
  // doubling. Taking |w| makes q and -q equal and keeps the half angle within 90 degrees. For
  // rotations 90 degrees apart both parts are 0.7071, atan2 gives 45, and the result is 90.
  return 2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) * 180.0 / kPi;
}

// The signed angle in (-180, 180] that `deg` amounts to.
float ShorterWay(float deg) {
  // fmod keeps the sign of its input and leaves a value strictly between -360 and 360, so one
  // correction is enough. 200 becomes -160, 350 becomes -10, and -180 becomes 180.
  double d = std::fmod(double(deg), 360.0);
  if (d > 180.0) d -= 360.0;
  if (d <= -180.0) d += 360.0;
  return float(d);
}

// Gives the other quaternion for the same rotation. Tests pass it in to show that a result does
// not depend on which of the two signs a caller happens to hold.
Quaternion Negated(Quaternion q) { return {-q.x, -q.y, -q.z, -q.w}; }

const Vector3 kRight = Vector3::right(), kLeft = Vector3::left(), kUp = Vector3::up(), kDown = Vector3::down(),
              kFwd = Vector3::forward(), kBack = Vector3::back(), kZero = Vector3::zero();

// ---------------------------------------------------------------- rotations

TEST(QuaternionAngleAxis, MatchesReferenceRotation) {
  // The last two axes are not unit length, so AngleAxis must normalize its axis for the unit check
  // and the comparison below to hold.
  const Vector3 axes[] = {kRight, kUp, kFwd, kDown, {1, 2, 3}, {-0.3f, 0.5f, -4}};
  // The range goes past half a turn on purpose. At 180 the scalar part is about 0, and at 360 the
  // half angle is 180, so w is about -1 although the vectors end where they began.
  const float angles[] = {-270, -90, -12.5f, 0.01f, 1, 45, 90, 179, 180, 250, 360};
  const Vector3 probes[] = {kRight, kUp, kFwd, {1, -2, 0.5f}};
  for (Vector3 axis : axes) {
    for (float angle : angles) {
      Quaternion q = Quaternion::AngleAxis(angle, axis);
      SCOPED_TRACE(Fmt(axis) + " by " + std::to_string(angle));
      EXPECT_TRUE(IsUnit(q));
      for (Vector3 p : probes) EXPECT_TRUE(Near(q * p, Rotated(p, axis, angle)));
    }
  }
}

TEST(QuaternionAngleAxis, ZeroAxisGivesIdentity) {
  // A zero axis has no direction and cannot be normalized, so the required answer is no rotation,
  // whatever the angle.
  EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(75, kZero), Quaternion::identity()));
}

TEST(QuaternionProduct, AppliesRightOperandFirst) {
  struct Case {
    Quaternion a, b;
    Vector3 v, expected;
  };
  // Quarter turns send each axis exactly onto another, so a wrong order or sign lands on a visibly
  // different axis and not merely a nearby vector.
  const Quaternion yaw90 = Quaternion::AngleAxis(90, kUp), pitch90 = Quaternion::AngleAxis(90, kRight),
                   roll90 = Quaternion::AngleAxis(90, kFwd);
  const Case cases[] = {
      {yaw90, pitch90, kFwd, kDown},     // pitch sends forward down; yaw leaves down alone
      {pitch90, yaw90, kFwd, kRight},    // yaw sends forward right; pitch leaves right alone
      {yaw90, roll90, kRight, kUp},      // roll sends right up
      {roll90, yaw90, kRight, kBack},    // yaw sends right back
      {pitch90, roll90, kRight, kFwd},   // right -> up -> forward
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.a) + " * " + Fmt(c.b));
    // The product and the nested application must agree. The first two rows swap the operands on
    // the same vector: yaw90 * pitch90 sends forward down, while pitch90 * yaw90 sends it right.
    EXPECT_TRUE(Near((c.a * c.b) * c.v, c.expected));
    EXPECT_TRUE(Near(c.a * (c.b * c.v), c.expected));
  }
}

TEST(QuaternionEuler, FollowsAxisOrderAndSigns) {
  struct Case {
    Vector3 euler, v, expected;
  };
  // The sine and cosine of 45 degrees, used in the row where a pitch of 45 turns forward into (0,
  // -h, h).
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      // single axes: yaw right, pitch down, roll left-to-up
      {{0, 90, 0}, kFwd, kRight},
      {{0, 90, 0}, kRight, kBack},
      {{0, -90, 0}, kFwd, kLeft},
      {{0, 180, 0}, kFwd, kBack},
      {{0, 30, 0}, kFwd, {0.5f, 0, std::sqrt(0.75f)}},
      {{90, 0, 0}, kFwd, kDown},
      {{90, 0, 0}, kUp, kFwd},
      {{-90, 0, 0}, kFwd, kUp},
      {{45, 0, 0}, kFwd, {0, -h, h}},
      {{0, 0, 90}, kRight, kUp},
      {{0, 0, 90}, kUp, kLeft},
      {{0, 0, -90}, kRight, kDown},
      // combined: only Z, then X, then Y gives these
      {{90, 90, 0}, kFwd, kDown},
      {{90, 90, 0}, kUp, kRight},
      {{0, 90, 90}, kRight, kUp},
      {{90, 0, 90}, kRight, kFwd},
      {{90, 90, 90}, kUp, kFwd},
      {{90, 90, 90}, kRight, kRight},
  };
  // Take {90, 90, 90} on up: roll sends up to left, pitch leaves left alone, and yaw sends left to
  // forward. Both overloads of Euler, three floats and one vector, must give the same answer.
  for (const Case& c : cases) {
    SCOPED_TRACE("Euler" + Fmt(c.euler) + " on " + Fmt(c.v));
    EXPECT_TRUE(Near(Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z) * c.v, c.expected));
    EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.v, c.expected));
  }
}

TEST(QuaternionEuler, EqualsYawTimesPitchTimesRoll) {
  // All 216 combinations are tried, including angles past 90 and below -90. The rightmost factor
  // acts first, so the product below spells out roll, then pitch, then yaw.
  const float angles[] = {-135, -20, 0, 33, 90, 210};
  for (float x : angles) {
    for (float y : angles) {
      for (float z : angles) {
        Quaternion expected =
            Quaternion::AngleAxis(y, kUp) * Quaternion::AngleAxis(x, kRight) * Quaternion::AngleAxis(z, kFwd);
        Quaternion q = Quaternion::Euler(x, y, z);
        SCOPED_TRACE(Fmt(Vector3(x, y, z)));
        EXPECT_TRUE(IsUnit(q));
        EXPECT_TRUE(SameRotation(q, expected));
      }
    }
  }
}

// ------------------------------------------------------------- eulerAngles

::testing::AssertionResult InDegreeRange(Vector3 e) {
  for (float a : {e.x, e.y, e.z}) {
    // Written as a negated range test so that NaN fails too. 360 itself is outside: an angle that
    // rounds up to it must come back as 0.
    if (!(a >= 0.0f && a < 360.0f)) return ::testing::AssertionFailure() << Fmt(e) << " leaves [0, 360)";
  }
  return ::testing::AssertionSuccess();
}

TEST(QuaternionEulerAngles, NamedRotations) {
  struct Case {
    Quaternion q;
    Vector3 expected;
  };
  // Negative turns come back with 360 added, so -30 reads as 330. At a pitch of 90 or 270 yaw and
  // roll turn about the same line, and these rows require the whole turn to be reported as yaw,
  // with roll 0.
  const Case cases[] = {
      {Quaternion::identity(), {0, 0, 0}},
      {Quaternion::AngleAxis(-90, kUp), {0, 270, 0}},
      {Quaternion::AngleAxis(180, kUp), {0, 180, 0}},
      {Quaternion::AngleAxis(-30, kRight), {330, 0, 0}},
      {Quaternion::AngleAxis(45, kFwd), {0, 0, 45}},
      {Quaternion::AngleAxis(90, kRight), {90, 0, 0}},
      {Quaternion::AngleAxis(-90, kRight), {270, 0, 0}},
      {Quaternion::AngleAxis(90, kUp) * Quaternion::AngleAxis(90, kRight), {90, 90, 0}},
  };
  for (const Case& c : cases) {
    Vector3 e = c.q.eulerAngles();
    SCOPED_TRACE(Fmt(c.q) + " gave " + Fmt(e));
    EXPECT_TRUE(InDegreeRange(e));
    // Compared around the circle, since 359.9999 is as good an answer as 0 where 0 is expected.
    EXPECT_LT(CircularDiff(e.x, c.expected.x), kDegTol);
    EXPECT_LT(CircularDiff(e.y, c.expected.y), kDegTol);
    EXPECT_LT(CircularDiff(e.z, c.expected.z), kDegTol);
  }
}

TEST(QuaternionEulerAngles, RoundTripsAnglesAwayFromSingularity) {
  // Pitch stays strictly between -90 and 90, where a rotation has just one set of angles up to
  // full turns, so each angle can be compared with its input. At 89 degrees 1/cos is about 57,
  // which magnifies rounding in yaw and roll and explains the wider tolerance.
  const float pitches[] = {-85, -60, -30, -1, 0, 1, 30, 45, 60, 85, 89};
  const float yaws[] = {-30, 0, 1, 45, 90, 135, 179, 180, 181, 270, 359};
  const float rolls[] = {-60, 0, 1, 45, 90, 180, 270, 359};
  for (float x : pitches) {
    for (float y : yaws) {
      for (float z : rolls) {
        Vector3 e = Quaternion::Euler(x, y, z).eulerAngles();
        SCOPED_TRACE(Fmt(Vector3(x, y, z)) + " gave " + Fmt(e));
        EXPECT_TRUE(InDegreeRange(e));
        // 89 degrees of pitch leaves yaw and roll ill-conditioned by 1/cos.
        EXPECT_LT(CircularDiff(e.x, x), 2e-3);
        EXPECT_LT(CircularDiff(e.y, y), 2e-3);
        EXPECT_LT(CircularDiff(e.z, z), 2e-3);
      }
    }
  }
}

TEST(QuaternionEulerAngles, RotationRoundTripsAtAndNearSingularPitch) {
  // Yaw and roll are not unique here (or pitch is past 90), so only the
  // rotation must survive.
  const float pitches[] = {89, 89.5f, 89.9f, 89.99f, 89.999f, 90, 90.001f, 90.1f, 91, 120, 180,
                           200, -89.9f, -89.99f, -90, -90.01f, 269.99f, 270, 300};
  const float yaws[] = {0, 30, 135, 250};
  const float rolls[] = {0, 20, 90, 200};
  for (float x : pitches) {
    for (float y : yaws) {
      for (float z : rolls) {
        Quaternion q = Quaternion::Euler(x, y, z);
        Vector3 e = q.eulerAngles();
        SCOPED_TRACE(Fmt(Vector3(x, y, z)) + " gave " + Fmt(e));
        EXPECT_TRUE(InDegreeRange(e));
        // Comparing angles would reject right answers here. At a pitch of 90 only yaw minus roll
        // matters, so (90, 30, 20) and (90, 10, 0) are one rotation. Past 90 the same turn has a
        // form with a smaller pitch: (120, 0, 0) equals (60, 180, 180).
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
      }
    }
  }
}

// ------------------------------------------------------------- ToAngleAxis

TEST(QuaternionToAngleAxis, RecoversAngleAndAxis) {
  struct Case {
    float angle;
    Vector3 axis;
    float expectedAngle;
    Vector3 expectedAxis;
  };
  // Angles above 180 are kept, so 200 must not turn into 160 about the opposite axis. A negative
  // angle comes back positive about the flipped axis: -90 about up is 90 about down. Input axes of
  // other lengths come back normalized.
  const Case cases[] = {
      {0.01f, kUp, 0.01f, kUp},
      {0.5f, {1, 1, 0}, 0.5f, Vector3(1, 1, 0).normalized()},
      {30, kRight, 30, kRight},
      {90, {1, 2, 3}, 90, Vector3(1, 2, 3).normalized()},
      {179.9f, kFwd, 179.9f, kFwd},
      {180, kUp, 180, kUp},
      {200, {0, 1, 1}, 200, Vector3(0, 1, 1).normalized()},
      {359, kRight, 359, kRight},
      {-90, kUp, 90, kDown},
      {-0.01f, kFwd, 0.01f, kBack},
  };
  for (const Case& c : cases) {
    // Starts outside the valid range, so an output that was never written shows up as a failure.
    float angle = -1;
    Vector3 axis;
    Quaternion::AngleAxis(c.angle, c.axis).ToAngleAxis(angle, axis);
    SCOPED_TRACE(std::to_string(c.angle) + " about " + Fmt(c.axis));
    EXPECT_NEAR(angle, c.expectedAngle, kDegTol);
    EXPECT_TRUE(Near(axis, c.expectedAxis));
  }
}

TEST(QuaternionToAngleAxis, RebuildsTheSameRotation) {
  const float angles[] = {-170, -45, 0.3f, 60, 135};
  for (float x : angles) {
    for (float y : angles) {
      for (float z : angles) {
        Quaternion q = Quaternion::Euler(x, y, z);
        float angle = -1;
        Vector3 axis;
        q.ToAngleAxis(angle, axis);
        SCOPED_TRACE(Fmt(q));
        EXPECT_GE(angle, 0.0f);
        EXPECT_LE(angle, 360.0f);
        EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-5f);
        // Closes the loop: angle and axis may take either of their equivalent forms as long as
        // AngleAxis turns them back into the same rotation.
        EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(angle, axis), q));
      }
    }
  }
}

TEST(QuaternionToAngleAxis, IdentityGivesZeroAndXAxis) {
  // These have a zero vector part and so no axis to recover. The second is what a full 360 degree
  // turn gives and must still report 0, the third is not unit length, and the last has lost its
  // original axis because the sine of its half angle is 0.
  const Quaternion identities[] = {Quaternion::identity(), {0, 0, 0, -1}, {0, 0, 0, 3},
                                   Quaternion::AngleAxis(0, {1, 2, 3})};
  for (Quaternion q : identities) {
    float angle = -1;
    Vector3 axis;
    q.ToAngleAxis(angle, axis);
    SCOPED_TRACE(Fmt(q));
    // Exact comparison on purpose: the identity must give clean values, not a tiny angle about an
    // arbitrary axis.
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, kRight);
  }
}

// ----------------------------------------------------------- LookRotation

TEST(QuaternionLookRotation, AimsForwardAndKeepsUp) {
  // Selects the checks for a row. Regular checks both forward and up. UpParallel, which includes a
  // zero up, checks forward alone, because up then says nothing about the roll. ZeroForward
  // expects the identity.
  enum Kind { Regular, UpParallel, ZeroForward };
  struct Case {
    Vector3 forward, up;
    Kind kind;
  };
  const Case cases[] = {
      {kFwd, kUp, Regular},
      {kRight, kUp, Regular},
      {kBack, kUp, Regular},
      {{0, 0, 7}, {0, 5, 0}, Regular},
      {{3, -2, 5}, kUp, Regular},
      {{1, 1, 1}, kRight, Regular},
      {{-1, 0.2f, 0}, {0.3f, 1, 0.4f}, Regular},
      {kFwd, kRight, Regular},
      {{1e-3f, 1, 0}, kUp, Regular},  // nearly straight up: up still well defined
      {kUp, kUp, UpParallel},
      {kDown, kUp, UpParallel},
      {{0, 3, 0}, kUp, UpParallel},
      {kRight, {-2, 0, 0}, UpParallel},
      {kRight, kZero, UpParallel},
      {kZero, kUp, ZeroForward},
      {kZero, kRight, ZeroForward},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    SCOPED_TRACE("forward " + Fmt(c.forward) + " up " + Fmt(c.up) + " gave " + Fmt(q));
    EXPECT_TRUE(IsUnit(q));
    if (c.kind == ZeroForward) {
      EXPECT_TRUE(SameRotation(q, Quaternion::identity()));
      continue;
    }
    // Forward may have any nonzero length. The zero rows have already left the loop, so this
    // division is well defined.
    Vector3 f = c.forward / c.forward.magnitude();
    EXPECT_TRUE(Near(q * kFwd, f));
    if (c.kind == Regular) {
      // The closest up to `up` that is square to forward (double: nearly
      // parallel inputs cancel).
      double fx = c.forward.x, fy = c.forward.y, fz = c.forward.z;
      // k is how much of forward is contained in up, and removing it leaves the part square to
      // forward. For forward (0.001, 1, 0) and up (0, 1, 0), k is about 0.999999, which leaves
      // about (-0.001, 0.000001, 0), or (-1, 0.001, 0) once normalized. With parallel inputs
      // nothing would be left and n would be 0, hence the guard on Regular.
      double k = (fx * c.up.x + fy * c.up.y + fz * c.up.z) / (fx * fx + fy * fy + fz * fz);
      double ux = c.up.x - k * fx, uy = c.up.y - k * fy, uz = c.up.z - k * fz;
      double n = std::sqrt(ux * ux + uy * uy + uz * uz);
      EXPECT_TRUE(Near(q * kUp, Vector3(float(ux / n), float(uy / n), float(uz / n))));
    }
  }
}

TEST(QuaternionLookRotation, DefaultUpMatchesEuler) {
  struct Case {
    Vector3 forward;
    Vector3 euler;
  };
  // The angles follow from the direction. For (-1, -1, 0), a pitch of 45 tips forward halfway down
  // and a yaw of -90 then swings it to the left.
  const Case cases[] = {
      {kFwd, {0, 0, 0}},   {kRight, {0, 90, 0}},   {kBack, {0, 180, 0}},   {kLeft, {0, -90, 0}},
      {{1, 0, 1}, {0, 45, 0}}, {{0, -1, 1}, {45, 0, 0}}, {{0, 1, 1}, {-45, 0, 0}}, {{-1, -1, 0}, {45, -90, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.forward));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(c.forward), Quaternion::Euler(c.euler)));
  }
  // Rolled so that local up points right: a roll of -90.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(kFwd, kRight), Quaternion::Euler(0, 0, -90)));
}

// -------------------------------------------------------- FromToRotation

TEST(QuaternionFromToRotation, TurnsFromOntoToByTheShortestArc) {
  struct Case {
    Vector3 from, to;
  };
  // 0.05 degrees in radians, used to place targets just beside `from` and just beside its
  // opposite, where the turn axis is hardest to compute.
  const float small = 0.05f * float(kPi) / 180.0f;
  const Case cases[] = {
      {kFwd, kFwd},
      {kFwd, kRight},
      {kRight, kFwd},
      {{1, 0, 0}, {0.6f, 0.8f, 0}},
      {{1, 2, 3}, {3, -1, 2}},
      {{0, 0, 2}, {0, 3, 0}},
      {kFwd, {std::sin(small), 0, std::cos(small)}},   // tiny turn
      {kFwd, {std::sin(small), 0, -std::cos(small)}},  // almost opposite
      // exactly opposite: any half turn about a perpendicular axis
      {kUp, kDown},
      {kDown, kUp},
      {kRight, kLeft},
      {kLeft, kRight},
      {kFwd, kBack},
      {{1, 2, 3}, {-2, -4, -6}},
      {{1, 1, 0}, {-1, -1, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    SCOPED_TRACE(Fmt(c.from) + " -> " + Fmt(c.to) + " gave " + Fmt(q));
    Vector3 f = c.from / c.from.magnitude(), t = c.to / c.to.magnitude();
    EXPECT_TRUE(IsUnit(q));
    EXPECT_TRUE(Near(q * f, t));
    // Shortest arc: turned by the angle between them about an axis square to both.
    Vector3 axisPart{q.x, q.y, q.z};
    // The vector part is the axis scaled by the sine of half the angle. For opposite vectors many
    // axes are right, so the test asks only that it be square to both and does not name one. For
    // equal vectors the part is zero and both checks hold.
    EXPECT_NEAR(Vector3::Dot(axisPart, f), 0.0f, kVecTol);
    EXPECT_NEAR(Vector3::Dot(axisPart, t), 0.0f, kVecTol);
    // Landing on the target is not enough, since a longer turn about another axis could do that
    // too. For (1, 2, 3) to (3, -1, 2) the dot product is 7 and both squared lengths are 14, so
    // the turn must be 60 degrees.
    EXPECT_NEAR(RotationAngleDeg(q, Quaternion::identity()), AngleBetweenDeg(c.from, c.to), kDegTol);
  }
}

TEST(QuaternionFromToRotation, ZeroVectorGivesIdentity) {
  // A zero vector has no direction to turn from or to, so either argument being zero must give no
  // turn.
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(kZero, kUp), Quaternion::identity()));
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(kUp, kZero), Quaternion::identity()));
}

// ----------------------------------------------------------------- Inverse

TEST(QuaternionInverse, UndoesTheRotation) {
  const Quaternion rotations[] = {
      Quaternion::identity(),
      Quaternion::AngleAxis(30, kUp),
      Quaternion::Euler(10, 200, -35),
      Quaternion::AngleAxis(180, {1, 1, 0}),
      Quaternion::AngleAxis(-0.5f, {3, 0, -1}),
  };
  const Vector3 v{1, -2, 3};
  for (Quaternion q : rotations) {
    SCOPED_TRACE(Fmt(q));
    Quaternion inv = Quaternion::Inverse(q);
    EXPECT_TRUE(IsUnit(inv));
    EXPECT_TRUE(Near(inv * (q * v), v));
    EXPECT_TRUE(Near(q * (inv * v), v));
    for (Quaternion b : rotations) {
      // Undoing a product means undoing the last step first, so the factors swap places. All pairs
      // are tried, including a rotation with itself.
      EXPECT_TRUE(SameRotation(Quaternion::Inverse(q * b), Quaternion::Inverse(b) * inv));
    }
  }
}

TEST(QuaternionInverse, IsTheAlgebraicInverseForAnyLength) {
  // None of these has unit length, so flipping the vector part is not enough: the result must also
  // be divided by the squared length. For (0, 0, 0, 2) the inverse is (0, 0, 0, 0.5), while the
  // flip alone would give a product of 4.
  const Quaternion qs[] = {{0, 0, 0, 2}, {1, 0, 0, 1.7320508f}, {-0.5f, 2, 1, -3}, {0.01f, 0.02f, -0.03f, 0.04f}};
  for (Quaternion q : qs) {
    SCOPED_TRACE(Fmt(q));
    for (Quaternion p : {q * Quaternion::Inverse(q), Quaternion::Inverse(q) * q}) {
      // Components are compared directly, because the product has to be +1 and not its equal as a
      // rotation, -1.
      EXPECT_NEAR(p.x, 0.0f, 1e-6f);
      EXPECT_NEAR(p.y, 0.0f, 1e-6f);
      EXPECT_NEAR(p.z, 0.0f, 1e-6f);
      EXPECT_NEAR(p.w, 1.0f, 1e-6f);
    }
  }
}

// ------------------------------------------------------------------- Slerp

TEST(QuaternionSlerp, FollowsTheShorterArc) {
  // b is a turned by `angle` about `axis`; the expected result turns a by the
  // shorter-way equivalent of that angle times t.
  struct Case {
    Quaternion a;
    Vector3 axis;
    float angle, t;
    bool unclamped;
  };
  // Starting points away from the identity show that the turn is applied on top of `a`. No row
  // turns by exactly 180, where both ways are equally short and no single path could be expected.
  const Quaternion a1 = Quaternion::Euler(10, 20, 30), a2 = Quaternion::Euler(-40, 100, 5);
  const Case cases[] = {
      {Quaternion::identity(), kUp, 90, 0.5f, false},
      {a1, {1, 2, 3}, 120, 0.25f, false},
      {a1, kFwd, 179, 0.5f, false},
      {a2, kRight, 200, 0.5f, false},  // the short way is -160
      {Quaternion::identity(), kUp, 350, 0.5f, false},
      {a2, {0, 1, -1}, 0.5f, 0.3f, false},
      {a1, kUp, 0.001f, 0.5f, false},
      {a1, kUp, 60, 2, true},
      {a2, {1, 2, 3}, 30, -1, true},
      {a1, kRight, 1, 90, true},  // far beyond a nearby target
      {a2, kFwd, 200, 1.5f, true},
  };
  for (const Case& c : cases) {
    Quaternion b = Quaternion::AngleAxis(c.angle, c.axis) * c.a;
    // For 200 degrees at t = 0.5 the short way is -160, so the expected turn is -80 and not 100.
    // At t = 1.5 it is -240, which continues past the target in the same direction.
    Quaternion expected = Quaternion::AngleAxis(ShorterWay(c.angle) * c.t, c.axis) * c.a;
    SCOPED_TRACE(std::to_string(c.angle) + " about " + Fmt(c.axis) + " t=" + std::to_string(c.t));
    // -a and -b are the same rotations and must not change the path.
    for (Quaternion bb : {b, Negated(b)}) {
      for (Quaternion aa : {c.a, Negated(c.a)}) {
        Quaternion r = c.unclamped ? Quaternion::SlerpUnclamped(aa, bb, c.t) : Quaternion::Slerp(aa, bb, c.t);
        // Results past the endpoints must also stay unit length, including the row that goes 90
        // times the distance to its target.
        EXPECT_TRUE(IsUnit(r));
        EXPECT_TRUE(SameRotation(r, expected));
      }
    }
  }
}

TEST(QuaternionSlerp, HitsEndpointsAndClampsT) {
  const Quaternion qs[] = {Quaternion::identity(), Quaternion::Euler(30, -60, 10), Quaternion::Euler(170, 5, 80),
                           Quaternion::AngleAxis(0.01f, {1, 1, 1})};
  for (Quaternion a : qs) {
    for (Quaternion b : qs) {
      SCOPED_TRACE(Fmt(a) + " to " + Fmt(b));
      EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0), a));
      EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 1), b));
      // Slerp holds t within 0 to 1, so values outside land on the nearer endpoint. The pairs
      // include a with itself, where there is no arc to follow.
      EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, -0.5f), a));
      EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 1.5f), b));
      EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 0), a));
      EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 1), b));
    }
  }
}

TEST(QuaternionSlerp, MidpointHalvesTheAngle) {
  const Vector3 eulers[] = {{0, 0, 0}, {30, -60, 10}, {170, 5, 80}, {-80, 190, -45}, {5, 359, 1}};
  for (Vector3 ea : eulers) {
    for (Vector3 eb : eulers) {
      Quaternion a = Quaternion::Euler(ea), b = Quaternion::Euler(eb);
      Quaternion mid = Quaternion::Slerp(a, b, 0.5f);
      double whole = RotationAngleDeg(a, b);
      SCOPED_TRACE(Fmt(ea) + " to " + Fmt(eb));
      EXPECT_LE(whole, 180.0);
      // Half the turn on each side places the midpoint on a shortest arc, not merely at equal
      // distance from both ends. The turn is measured by the double-precision helper, independent
      // of Slerp and Quaternion::Angle.
      EXPECT_NEAR(RotationAngleDeg(a, mid), whole / 2, 0.01);
      EXPECT_NEAR(RotationAngleDeg(mid, b), whole / 2, 0.01);
    }
  }
}

// ------------------------------------------------------------------- Angle

TEST(QuaternionAngle, IsTheTurnBetweenFoldedTo0To180) {
  struct Case {
    float angle, expected;
  };
  // 181 folds to 179, 270 to 90 and 720 to 0. The 0.01 rows call for more than an arccosine of a
  // float dot product: the cosine of half that angle is about 1 - 4e-9, which rounds to 1 in float
  // and would give 0.
  const Case cases[] = {{0, 0},     {0.01f, 0.01f}, {1, 1},     {45, 45},   {90, 90},   {179.9f, 179.9f},
                        {180, 180}, {181, 179},     {270, 90},  {359.99f, 0.01f}, {720, 0}, {-30, 30}};
  const Quaternion bases[] = {Quaternion::identity(), Quaternion::Euler(25, -70, 140)};
  const Vector3 axes[] = {kUp, {1, -2, 0.5f}};
  for (const Case& c : cases) {
    for (Quaternion a : bases) {
      for (Vector3 axis : axes) {
        Quaternion b = Quaternion::AngleAxis(c.angle, axis) * a;
        SCOPED_TRACE(std::to_string(c.angle) + " about " + Fmt(axis) + " from " + Fmt(a));
        float r = Quaternion::Angle(a, b);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 180.0f);
        EXPECT_NEAR(r, c.expected, kDegTol);
        // The turn must not depend on the order of the arguments, and in the next check not on the
        // sign of either quaternion.
        EXPECT_NEAR(Quaternion::Angle(b, a), c.expected, kDegTol);
        EXPECT_NEAR(Quaternion::Angle(a, Negated(b)), c.expected, kDegTol);
      }
    }
  }
}

TEST(QuaternionAngle, NegatedQuaternionIsNoTurn) {
  const Quaternion qs[] = {Quaternion::identity(), Quaternion::Euler(25, -70, 140), Quaternion::AngleAxis(180, kUp),
                           Quaternion::AngleAxis(90, {1, 1, 0})};
  for (Quaternion q : qs) {
    SCOPED_TRACE(Fmt(q));
    // The dot product of q and -q is -1, which read directly as the cosine of half the turn would
    // mean 360 degrees. The sign has to be dropped first.
    EXPECT_NEAR(Quaternion::Angle(q, Negated(q)), 0.0f, kDegTol);
    EXPECT_NEAR(Quaternion::Angle(q, q), 0.0f, kDegTol);
  }
}

// ----------------------------------------------------------- RotateTowards

TEST(QuaternionRotateTowards, StepsByAtMostMaxDegrees) {
  struct Case {
    Quaternion from;
    Vector3 axis;
    float angle, maxDegrees;
  };
  const Quaternion a = Quaternion::Euler(15, 40, -25);
  const Case cases[] = {
      {Quaternion::identity(), kUp, 90, 30},
      {a, {1, 2, 3}, 170, 100},
      {a, kUp, 90, 90},
      {a, kUp, 90, 200},
      {a, kRight, 300, 20},  // the short way is -60
      {a, kFwd, 0.05f, 0.01f},
      {a, kUp, 45, 0},
      {a, {0, 1, 1}, 179, 45},
  };
  for (const Case& c : cases) {
    Quaternion to = Quaternion::AngleAxis(c.angle, c.axis) * c.from;
    float turn = ShorterWay(c.angle);
    // The expected step is the whole turn if it fits within the limit, otherwise the limit with
    // the sign of the turn. For 300 degrees and a limit of 20, the short way is -60 and the step
    // is -20. A limit of 0 stays at `from`.
    float step = std::fabs(turn) <= c.maxDegrees ? turn : std::copysign(c.maxDegrees, turn);
    Quaternion expected = Quaternion::AngleAxis(step, c.axis) * c.from;
    SCOPED_TRACE(std::to_string(c.angle) + " about " + Fmt(c.axis) + " max " + std::to_string(c.maxDegrees));
    Quaternion r = Quaternion::RotateTowards(c.from, to, c.maxDegrees);
    EXPECT_TRUE(IsUnit(r));
    EXPECT_TRUE(SameRotation(r, expected));
  }
}

// ----------------------------------------------------------------- Vector3

TEST(Vector3Angle, IsUnsignedDegrees) {
  struct Case {
    Vector3 from, to;
    double expected;
  };
  // 0.01 degrees in radians. In float the cosine of this angle rounds to 1, so the information is
  // all in the sine component, and an arccosine of the dot product would report 0 or 180.
  const float small = 0.01f * float(kPi) / 180.0f;
  const Case cases[] = {
      {kRight, kUp, 90},
      {kRight, kLeft, 180},
      {kFwd, {0, 0, 3}, 0},
      {{1, 1, 0}, kRight, 45},
      {{1, 2, 3}, {-2, 1, 0}, 90},
      {{1, 1, 1}, {1, 1, -1}, std::acos(1.0 / 3.0) * 180.0 / kPi},
      {kRight, {std::cos(small), std::sin(small), 0}, 0.01},
      {kRight, {-std::cos(small), std::sin(small), 0}, 179.99},
      {kZero, kUp, 0},
      {kUp, kZero, 0},
  };
  // Both orders are tested because this angle has no sign. A zero vector on either side is
  // expected to give 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.from) + " " + Fmt(c.to));
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.expected, kDegTol);
    EXPECT_NEAR(Vector3::Angle(c.to, c.from), c.expected, kDegTol);
  }
}

TEST(Vector3SignedAngle, IsPositiveForTurnsAboutTheAxis) {
  struct Case {
    Vector3 from, to, axis;
    float expected;
  };
  // Flipping the axis flips the sign, while its length does not matter, as the row with (0, 2, 0)
  // shows. In that row the target lies behind and to the left, atan(1/3) or 18.43 degrees short of
  // straight back, so the answer is -161.57.
  const Case cases[] = {
      {kFwd, kRight, kUp, 90},     {kRight, kFwd, kUp, -90},      {kFwd, kRight, kDown, -90},
      {kRight, kUp, kFwd, 90},     {kFwd, kDown, kRight, 90},     {kFwd, {1, 0, 1}, kUp, 45},
      {kFwd, {-1, 0, 1}, kUp, -45}, {kFwd, {-1, 0, -3}, {0, 2, 0}, -(180 - 18.434949f)},
      {kFwd, kFwd, kUp, 0},
  };
  for (const Case& c : cases) {
    float r = Vector3::SignedAngle(c.from, c.to, c.axis);
    SCOPED_TRACE(Fmt(c.from) + " " + Fmt(c.to) + " about " + Fmt(c.axis));
    EXPECT_NEAR(r, c.expected, kDegTol);
    // Turning `from` by the result about the axis lands on `to`.
    EXPECT_TRUE(Near(Rotated(c.from, c.axis, r), c.to.normalized()));
  }
  // Half a turn has no sign to prefer, but stays in range.
  EXPECT_NEAR(std::fabs(Vector3::SignedAngle(kFwd, kBack, kUp)), 180.0f, kDegTol);
}

TEST(Vector3Project, SplitsIntoAlongAndAcross) {
  struct Case {
    Vector3 v, n, along, across;
  };
  // The two parts add up to v, and neither the length nor the sign of n matters. For (3, 4, 0) on
  // (1, 1, 0), 7 / 2 gives a factor of 3.5, so along is (3.5, 3.5, 0) and across is (-0.5, 0.5,
  // 0). A zero n has no direction: nothing lies along it and v is left whole.
  const Case cases[] = {
      {{1, 2, 3}, kUp, {0, 2, 0}, {1, 0, 3}},
      {{1, 2, 3}, {0, 5, 0}, {0, 2, 0}, {1, 0, 3}},
      {{3, 4, 0}, {1, 1, 0}, {3.5f, 3.5f, 0}, {-0.5f, 0.5f, 0}},
      {{2, 0, 0}, {-1, 0, 0}, {2, 0, 0}, kZero},
      {{0, 0, 4}, kRight, kZero, {0, 0, 4}},
      {{1, 2, 3}, kZero, kZero, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.v) + " on " + Fmt(c.n));
    EXPECT_TRUE(Near(Vector3::Project(c.v, c.n), c.along));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane(c.v, c.n), c.across));
  }
}

TEST(Vector3ClampMagnitude, ShortensOnlyLongVectors) {
  struct Case {
    Vector3 v;
    float maxLength;
    Vector3 expected;
  };
  // (3, 4, 0) has length 5, so limits of 10 and 5 leave it alone and 2.5 halves it. The zero
  // vector must come back as zero and not as a division by its length.
  const Case cases[] = {
      {{3, 4, 0}, 10, {3, 4, 0}},     {{3, 4, 0}, 5, {3, 4, 0}},  {{3, 4, 0}, 2.5f, {1.5f, 2, 0}},
      {{0, 0, -10}, 1, {0, 0, -1}},   {kZero, 1, kZero},          {{1, 2, 2}, 0, kZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.v) + " max " + std::to_string(c.maxLength));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude(c.v, c.maxLength), c.expected));
  }
}

TEST(Vector3MoveTowards, StepsWithoutOvershooting) {
  struct Case {
    Vector3 current, target;
    float maxDelta;
    Vector3 expected;
  };
  // The distance to (3, 4, 0) is 5, so a step of 2.5 goes halfway, while steps of 5 and 100 both
  // end on the target. In the last two rows the points coincide, so there is no direction to
  // divide out.
  const Case cases[] = {
      {kZero, {10, 0, 0}, 3, {3, 0, 0}},
      {kZero, {3, 4, 0}, 2.5f, {1.5f, 2, 0}},
      {kZero, {3, 4, 0}, 5, {3, 4, 0}},
      {kZero, {3, 4, 0}, 100, {3, 4, 0}},
      {{1, 2, 3}, {1, 2, -7}, 2.5f, {1, 2, 0.5f}},
      {{1, 1, 1}, {1, 1, 1}, 1, {1, 1, 1}},
      {{1, 1, 1}, {1, 1, 1}, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.current) + " to " + Fmt(c.target) + " by " + std::to_string(c.maxDelta));
    EXPECT_TRUE(Near(Vector3::MoveTowards(c.current, c.target, c.maxDelta), c.expected));
  }
}

// ------------------------------------------------------------------- Mathf

TEST(MathfDeltaAngle, IsTheShortestSignedDifference) {
  struct Case {
    float current, target, expected;
  };
  // The difference is target minus current, brought into half a turn either way. From 350 to 10 it
  // is -340, which becomes 20. From 1080.5 to -0.5 it is -1081, which becomes -1 after three full
  // turns.
  const Case cases[] = {
      {0, 90, 90},     {90, 0, -90},   {350, 10, 20},     {10, 350, -20},    {720, 30, 30},
      {-30, 330, 0},   {0, -190, 170}, {1080.5f, -0.5f, -1}, {45, 45, 0},    {-720, 719, -1},
      {0, 179, 179},   {0, 181, -179},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.target));
    EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.expected, kDegTol);
  }
  // Half a turn either way is 180 in magnitude.
  for (float target : {180.0f, -180.0f, 540.0f}) EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(0, target)), 180.0f, kDegTol);
}

TEST(MathfRepeat, WrapsIntoZeroToLength) {
  struct Case {
    float t, length, expected;
  };
  // Negative input wraps upward, unlike fmod: -1 with length 3 gives 2, where fmod would give -1.
  // Exact multiples give 0 and not the length.
  const Case cases[] = {
      {5, 3, 2},         {-1, 3, 2},       {3, 3, 0},           {-3, 3, 0},      {370, 360, 10},
      {-10, 360, 350},   {0.25f, 1, 0.25f}, {-0.25f, 1, 0.75f}, {7.5f, 2.5f, 0}, {0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + " mod " + std::to_string(c.length));
    EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.expected, 1e-5f);
  }
}

TEST(MathfRepeat, NeverReturnsLength) {
  // Values just below a multiple of the length round onto it in float.
  const float lengths[] = {1, 360, 2.5f};
  // With t = -1e-9 and length 1, adding the length gives 1 - 1e-9, which is 1 in float. Such a
  // result must be brought back below the length to keep the range half open.
  const float offsets[] = {-1e-3f, -1e-5f, -1e-6f, -1e-7f, -1e-9f, 0, 1e-7f};
  for (float length : lengths) {
    for (float k : {-2.0f, -1.0f, 0.0f, 1.0f, 3.0f}) {
      for (float off : offsets) {
        float t = k * length + off;
        float r = Mathf::Repeat(t, length);
        SCOPED_TRACE(std::to_string(t) + " mod " + std::to_string(length) + " gave " + std::to_string(r));
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, length);
        // Same point on the circle as the exact remainder.
        double exact = std::fmod(double(t), double(length));
        // fmod takes the sign of its first argument, so a negative remainder is moved up into the
        // range that Repeat uses.
        if (exact < 0) exact += length;
        double d = std::fabs(r - exact);
        // A result of 0 is right when the exact remainder lies just under the length, so the gap
        // is measured both ways round and the smaller one counts. The tolerance grows with the
        // length, as float spacing does.
        EXPECT_LT(std::fmin(d, length - d), 1e-4 * length);
      }
    }
  }
}

}  // namespace
}  // namespace engine

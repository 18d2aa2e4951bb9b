/*
 * Supplies scalar helpers and small copyable types for vectors, rotations and colours, computed
 * inline except where a function is just declared. The scalar helpers come first because the types
 * lean on them: the inline clamped blends of vectors and colours pass t through Clamp01 before the
 * componentwise arithmetic. Turning a vector by a quaternion is built on Vector3's cross product
 * and is a pure rotation only for a unit quaternion. The constants are the sole shared data, so
 * calls need no particular order. Equality operators compare exactly; Approximately is the
 * tolerant test, for single floats.
 */
#pragma once
// Value types of the engine: left-handed, Y up, +Z forward; angles in degrees
// at the interface.
#include <cmath>
#include <string>

namespace engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// The smallest normal float, not the gap above 1 that FLT_EPSILON names; adding it to an ordinary
// value changes nothing.
inline constexpr float Epsilon = 1.17549435e-38f;
inline constexpr float Infinity = __builtin_huge_valf();

// Expects lo <= hi. NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// t is held to 0..1, so Lerp(2, 10, 1.5) gives 10, where LerpUnclamped gives 14.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Equal bounds would divide by zero, so they give 0. Reversed bounds work: InverseLerp(10, 0, 2.5)
// is -7.5 / -10 = 0.75.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
inline bool Approximately(float a, float b) {
  // The tolerance grows with the larger operand: around 1000 it is 0.001. The Epsilon floor keeps
  // it above zero, without which the strict comparison below would call 0 and 0 different.
  float m = std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
  return std::fabs(b - a) < m;
}
// Wraps t into [0, length).
inline float Repeat(float t, float length) {
  // floor rounds towards negative infinity, so negative input wraps upwards: t = -30 with length
  // 360 gives -30 + 360 = 330. length must be positive.
  float r = Clamp(t - std::floor(t / length) * length, 0.0f, length);
  // A value just below a multiple of length rounds onto it; on the circle that is 0.
  return r >= length ? 0.0f : r;
}
// Shortest signed difference between two angles in degrees.
inline float DeltaAngle(float current, float target) {
  // From 350 to 10 the raw -340 wraps to 20; from 10 to 350 it stays 340 and becomes -20 below.
  // Exactly opposite angles give +180, not -180.
  float d = Repeat(target - current, 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}
inline float MoveTowards(float current, float target, float maxDelta) {
  // Snapping to the target within maxDelta prevents overshoot: from 0 to 10 in steps of 3 the
  // values are 3, 6, 9, 10. A negative maxDelta moves away from the target.
  return std::fabs(target - current) <= maxDelta ? target : current + Sign(target - current) * maxDelta;
}
inline bool IsFinite(float v) { return std::isfinite(v); }
}  // namespace Mathf

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Needs no square root; compare it with a squared distance.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const {
    float m = magnitude();
    // Too short a vector has no dependable direction and gives zero, so callers cannot count on a
    // result of length 1.
    return m > 1e-5f ? Vector2(x / m, y / m) : Vector2();
  }
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vector2&) const = default;
  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
};
constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {
    float m = magnitude();
    // Same cut-off as Vector2: a length of 1e-5 or less gives the zero vector, which Normalize()
    // then stores in place.
    return m > 1e-5f ? Vector3(x / m, y / m, z / m) : Vector3();
  }
  void Normalize() { *this = normalized(); }
  // Indices 0, 1 and 2 select x, y and z; there is no range check, and other values also land on
  // z.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  constexpr bool operator==(const Vector3&) const = default;
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, as swapping the operands flips the sign. Cross(right, up) is (0, 0, 1), which
  // is forward.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
  // t outside 0..1 extrapolates along the line through a and b: t = 1.5 ends half the span beyond
  // b.
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
  static Vector3 ClampMagnitude(Vector3 v, float maxLength);
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
  // Unsigned angle in degrees, 0..180.
  static float Angle(Vector3 from, Vector3 to);
  // Angle about `axis` in degrees, -180..180.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
  // fmin returns the other operand when one is NaN, so a NaN component does not spread if its
  // counterpart is a number. Max behaves the same way.
  static Vector3 Min(Vector3 a, Vector3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
  static Vector3 Max(Vector3 a, Vector3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
};
constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vector4&) const = default;
};

// Holds a rotation as axis * sin(half angle) in x, y, z and cos(half angle) in w. The constructor
// stores its values as given, so the caller must supply unit length or call Normalize. The
// default, w = 1, is no rotation.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  // Degrees; applied Z first, then X, then Y.
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
  static Quaternion AngleAxis(float angleDeg, Vector3 axis);
  // Maps +Z to `forward`, keeping +Y as close to `up` as it can.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  static Quaternion Inverse(Quaternion q);
  // Shorter arc, clamped t.
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
  // Inline: the physics write-back calls it for every body each step.
  static Quaternion Normalize(Quaternion q) {
    const float n = std::sqrt(Dot(q, q));
    // Dividing by a vanishing or non-finite length would spread NaN or infinity into everything
    // the rotation touches, so such input becomes the identity. NaN fails the first comparison,
    // hence the separate isfinite test.
    if (n < 1e-12f || !std::isfinite(n)) return identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
  }
  // Degrees, 0..180.
  static float Angle(Quaternion a, Quaternion b);
  // For unit quaternions the magnitude is the cosine of half the angle between the rotations. The
  // sign can differ for equal rotations, since q and -q turn vectors alike.
  static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  Quaternion normalized() const { return Normalize(*this); }
  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  // Angle in degrees (0..360) and unit axis; the identity gives 0 and (1,0,0).
  void ToAngleAxis(float& angleDeg, Vector3& axis) const;
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

  // `a * b` applies b first, then a.
  constexpr Quaternion operator*(Quaternion b) const {
    // The product of unit quaternions is a unit quaternion except for rounding, so long chains of
    // products drift and need Normalize now and then.
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
            w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  constexpr Vector3 operator*(Vector3 v) const {
    // v + 2w(u×v) + 2u×(u×v), u the vector part
    Vector3 u{x, y, z};
    // Takes two cross products instead of building a matrix. For 90 degrees about Y, u is (0,
    // 0.707, 0) and w is 0.707; v = (0, 0, 1) gives t = (1.414, 0, 0), and the sum (0, 0, 1) + (1,
    // 0, 0) + (0, 0, -1) is (1, 0, 0), so forward turns to right.
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
  }
  // Exact, componentwise: q and -q compare unequal although they are the same rotation.
  constexpr bool operator==(const Quaternion&) const = default;
};

struct Color {
  // The default is opaque black, not clear().
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static Color Lerp(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  // Scales alpha too and does not clamp: (0.5, 0.5, 0.5, 1) * 2 is (1, 1, 1, 2).
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr bool operator==(const Color&) const = default;
};

std::string ToString(Vector2 v);
std::string ToString(Vector3 v);
std::string ToString(Quaternion q);
std::string ToString(Color c);

}  // namespace engine

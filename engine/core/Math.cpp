#include "engine/core/Math.h"

#include <algorithm>
#include <cstdio>

namespace engine {

Vector3 Vector3::Project(Vector3 v, Vector3 n) {
  float sq = n.sqrMagnitude();
  if (sq < 1e-12f) return {};
  return n * (Dot(v, n) / sq);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  float sq = v.sqrMagnitude();
  if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
  return v;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  Vector3 d = target - current;
  float m = d.magnitude();
  if (m <= maxDelta || m == 0.0f) return target;
  return current + d / m * maxDelta;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // atan2 keeps small angles and angles near 180 that acos rounds away.
  return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  float a = Angle(from, to);
  return Dot(axis, Cross(from, to)) < 0.0f ? -a : a;
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
  Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0.0f) return identity();
  float h = angleDeg * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
}

namespace {

// Rotation matrix with columns c0, c1, c2 to a quaternion.
Quaternion FromBasis(Vector3 c0, Vector3 c1, Vector3 c2) {
  float m00 = c0.x, m10 = c0.y, m20 = c0.z;
  float m01 = c1.x, m11 = c1.y, m21 = c1.z;
  float m02 = c2.x, m12 = c2.y, m22 = c2.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}

float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

}  // namespace

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 z = forward.normalized();
  if (z.sqrMagnitude() == 0.0f) return identity();
  Vector3 x = Vector3::Cross(up, z);
  if (x.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), z);
  x = x.normalized();
  Vector3 y = Vector3::Cross(z, x);
  return FromBasis(x, y, z);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  // (a x b, 1 + a.b) is the turn scaled by 2cos(angle/2). 1 + a.b equals
  // |a + b|^2 / 2, which does not cancel when a and b are nearly opposite.
  Vector3 h = a + b;
  float hh = h.sqrMagnitude();
  if (hh < 1e-12f) {
    // Opposite: half a turn about any axis square to a.
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  return Normalize({c.x, c.y, c.z, 0.5f * hh});
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n == 0.0f) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = Normalize(a);
  b = Normalize(b);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};  // shorter arc
  // Turn a by t times the turn d from a to b. Scaling d's angle directly
  // (rather than blending a and b) stays exact for nearby rotations even
  // when t is far outside [0, 1].
  Quaternion d = b * Inverse(a);
  float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  float half = std::atan2(s, d.w);
  float k = s > 1e-7f ? std::sin(t * half) / s : t;  // sin(t*h)/sin(h) -> t
  return Normalize(Quaternion{d.x * k, d.y * k, d.z * k, std::cos(t * half)} * a);
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // From the turn between them; acos of the dot rounds turns under ~0.05 degrees to 0.
  Quaternion d = Inverse(Normalize(a)) * Normalize(b);
  float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return 2.0f * std::atan2(s, std::fabs(d.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Vector3 Quaternion::eulerAngles() const {
  Quaternion q = Normalize(*this);
  // Rotation matrix M = Ry(yaw) * Rx(pitch) * Rz(roll), mRC = row R, column C.
  float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z), m01 = 2.0f * (q.x * q.y - q.w * q.z);
  float m02 = 2.0f * (q.x * q.z + q.w * q.y), m12 = 2.0f * (q.y * q.z - q.w * q.x);
  float m20 = 2.0f * (q.x * q.z - q.w * q.y), m21 = 2.0f * (q.y * q.z + q.w * q.x);
  float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  // Column 2 is (sin yaw cos pitch, -sin pitch, cos yaw cos pitch). atan2
  // keeps pitch exact near 90 where asin loses digits.
  float cosPitch = std::hypot(m02, m22);
  float ex = std::atan2(-m12, cosPitch);
  float ey, ez;
  if (cosPitch > 1e-6f) {
    ey = std::atan2(m02, m22);
    // Roll from Ry(yaw)^T * M, so it matches the yaw actually chosen and the
    // rotation survives even where yaw itself is ill-conditioned.
    float sy = std::sin(ey), cy = std::cos(ey);
    ez = std::atan2(sy * m21 - cy * m01, cy * m00 - sy * m20);
  } else {
    // Straight up or down: yaw and roll turn about the same axis; fold the roll into the yaw.
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  return {Wrap360(ex * Mathf::Rad2Deg), Wrap360(ey * Mathf::Rad2Deg), Wrap360(ez * Mathf::Rad2Deg)};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  // atan2 of the vector part: acos(w) rounds turns under ~0.05 degrees to 0.
  float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  // Below float rounding of a product like q * inverse(q): the identity.
  if (s < 1e-6f) {
    angleDeg = 0.0f;
    axis = Vector3::right();
    return;
  }
  angleDeg = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
  axis = Vector3(q.x / s, q.y / s, q.z / s);
}

std::string ToString(Vector2 v) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.2f, %.2f)", v.x, v.y);
  return b;
}
std::string ToString(Vector3 v) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return b;
}
std::string ToString(Quaternion q) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w);
  return b;
}
std::string ToString(Color c) {
  char b[128];
  std::snprintf(b, sizeof b, "RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
  return b;
}

}  // namespace engine

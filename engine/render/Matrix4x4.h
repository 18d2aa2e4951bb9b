#pragma once
// A 4x4 matrix, column-major (m[column * 4 + row]) as GL takes it.
#include "engine/core/Math.h"

namespace engine {

struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4x4 identity() { return {}; }
  static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
  // Left-handed perspective: view-space +z in front; depth maps near..far to -1..1.
  static Matrix4x4 Perspective(float fovYDeg, float aspect, float nearPlane, float farPlane);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
  // The world-to-view matrix of an eye at `position` turned by `rotation`.
  static Matrix4x4 View(Vector3 position, Quaternion rotation);

  float operator()(int row, int col) const { return m[col * 4 + row]; }
  float& operator()(int row, int col) { return m[col * 4 + row]; }
  Matrix4x4 operator*(const Matrix4x4& b) const;
  Vector4 operator*(Vector4 v) const;
  // With the perspective divide.
  Vector3 MultiplyPoint(Vector3 p) const;
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
  Matrix4x4 inverse() const;
};

}  // namespace engine

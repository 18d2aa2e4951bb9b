/*
 * Treats a UI object's plane as an origin and two step vectors, and intersects screen rays with
 * it. Of() reads these from the transform, ScreenPointOnFrame() finds the world point, and Unmap()
 * turns it back into local units.
 */
#include "engine/ui/detail/UiFrame.h"

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

namespace engine::ui_detail {

UiFrame UiFrame::Of(const Transform* t) {
  UiFrame f;
  f.origin = t->TransformPoint(Vector3::zero());
  f.ex = t->TransformPoint(Vector3::right()) - f.origin;
  f.ey = t->TransformPoint(Vector3::up()) - f.origin;
  return f;
}

bool UiFrame::Unmap(Vector3 world, Vector2& local) const {
  const float a = Vector3::Dot(ex, ex), b = Vector3::Dot(ex, ey), c = Vector3::Dot(ey, ey);
  const float det = a * c - b * b;
  // Parallel or zero axes have no inverse. The negated test also rejects NaN.
  if (!(std::fabs(det) > 1e-20f)) return false;
  const Vector3 d = world - origin;
  const float r1 = Vector3::Dot(ex, d), r2 = Vector3::Dot(ey, d);
  // Least squares, so the axes may be skewed. With ex (2,0,0), ey (0,3,0) and d (4,6,0): det 36,
  // r1 8, r2 18, local (2, 2).
  local = {(c * r1 - b * r2) / det, (a * r2 - b * r1) / det};
  return std::isfinite(local.x) && std::isfinite(local.y);
}

bool ScreenPointOnFrame(const UiFrame& frame, Vector2 screen, const Camera* camera, Vector3& world, Vector2& local,
                        float& distance) {
  if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) return false;
  Vector3 origin{screen.x, screen.y, 0.0f};
  Vector3 dir = Vector3::forward();
  if (camera) {
    Ray ray = camera->ScreenPointToRay(screen);
    origin = ray.origin;
    dir = ray.direction;
  }
  const Vector3 n = frame.normal();
  const float denom = Vector3::Dot(n, dir);
  // The normal's length grows with the object's scale, so the limit scales with it.
  if (!(std::fabs(denom) > 1e-9f * n.magnitude())) return false;
  const float t = Vector3::Dot(n, frame.origin - origin) / denom;
  // The overlay's ray is a line through pixel space; a camera sees only ahead.
  if (camera && t < 0) return false;
  world = origin + dir * t;
  distance = camera ? Vector3::Dot(world - camera->transform()->position(), camera->transform()->forward()) : 0.0f;
  return frame.Unmap(world, local);
}

}  // namespace engine::ui_detail

/*
 * Turns a camera's lens settings and transform into matrices, and converts points between screen
 * pixels and the world. Enabled cameras register themselves in a shared list, which the
 * main-camera lookup searches. Both screen conversions and the ray build on the same projection
 * and view matrices, so a change to either moves picking and drawing together.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
constexpr EnumName kClearFlags[] = {{0, "Skybox"}, {1, "SolidColor"}};
}
std::span<const EnumName> DescribeEnum(CameraClearFlags) { return kClearFlags; }

ZV_DEFINE_TYPE(Camera)
void Camera::Describe(Fields<Camera>& f) {
  f.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("isMain", &Camera::isMain)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor);
}

namespace {
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> cams;
  return cams;
}
// A width of 0 counts as 1, so the divisions by it below stay finite.
float ScreenW() { return static_cast<float>(std::max(1, Screen::width())); }
float ScreenH() { return static_cast<float>(std::max(1, Screen::height())); }
}  // namespace

void Camera::OnEnable() { Enabled().push_back(this); }
void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera* Camera::main() {
  for (Camera* c : Enabled()) {
    if (c->isMain) return c;
  }
  return Enabled().empty() ? nullptr : Enabled().front();
}

float Camera::aspect() const { return ScreenW() / ScreenH(); }

// The near plane is kept above zero and the far plane beyond it, because Perspective divides by f
// - n. The angle limits keep its tangent finite and above zero.
Matrix4x4 Camera::projectionMatrix() const {
  float n = std::max(1e-4f, nearClipPlane);
  float f = std::max(n * 1.001f, farClipPlane);
  return Matrix4x4::Perspective(std::clamp(fieldOfView, 0.01f, 179.0f), aspect(), n, f);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  return Matrix4x4::View(transform()->position(), transform()->rotation());
}

// Unprojects the pixel at both depth ends, -1 and 1, so the ray starts on the near plane, not at
// the camera. On a 1920 wide screen x = 960 gives ndcX 0.
Ray Camera::ScreenPointToRay(Vector2 screen) const {
  Matrix4x4 inv = (projectionMatrix() * worldToCameraMatrix()).inverse();
  float ndcX = screen.x / ScreenW() * 2.0f - 1.0f;
  float ndcY = screen.y / ScreenH() * 2.0f - 1.0f;
  Vector3 nearPoint = inv.MultiplyPoint({ndcX, ndcY, -1.0f});
  Vector3 farPoint = inv.MultiplyPoint({ndcX, ndcY, 1.0f});
  return Ray(nearPoint, farPoint - nearPoint);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
  // A point in the camera's own plane would divide by a w of zero. Points behind the camera still
  // get pixels, and only their negative z tells them apart.
  if (std::fabs(view.z) < 1e-6f) return {0, 0, view.z};
  Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
  float ndcX = clip.x / clip.w, ndcY = clip.y / clip.w;
  return {(ndcX + 1.0f) * 0.5f * ScreenW(), (ndcY + 1.0f) * 0.5f * ScreenH(), view.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  Matrix4x4 invProj = projectionMatrix().inverse();
  float ndcX = screen.x / ScreenW() * 2.0f - 1.0f;
  float ndcY = screen.y / ScreenH() * 2.0f - 1.0f;
  // A view-space direction through the pixel, scaled to the asked depth.
  Vector3 dir = invProj.MultiplyPoint({ndcX, ndcY, 1.0f});
  // With a far plane of 1000, dir.z is about 1000, so a depth of 10 scales dir by 0.01.
  Vector3 local = dir * (screen.z / dir.z);
  return transform()->position() + transform()->rotation() * local;
}

}  // namespace engine

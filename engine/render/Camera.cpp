#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"

namespace engine {

ZV_DEFINE_TYPE(Camera)
void Camera::Describe(Fields<Camera>& f) {
  f.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("isMain", &Camera::isMain)
      .Field("backgroundColor", &Camera::backgroundColor);
}

namespace {
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> cams;
  return cams;
}
}  // namespace

void Camera::OnEnable() { Enabled().push_back(this); }
void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera* Camera::main() {
  for (Camera* c : Enabled()) {
    if (c->isMain) return c;
  }
  return Enabled().empty() ? nullptr : Enabled().front();
}

float Camera::aspect() const {
  return static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, Screen::height()));
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  float w = static_cast<float>(Screen::width());
  float h = static_cast<float>(Screen::height());
  float ndcX = screen.x / w * 2.0f - 1.0f;
  float ndcY = screen.y / h * 2.0f - 1.0f;
  float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  Vector3 local(ndcX * tanHalf * aspect(), ndcY * tanHalf, 1.0f);
  Transform* t = transform();
  Vector3 dir = t->rotation() * local;
  return Ray(t->position() + dir.normalized() * nearClipPlane, dir);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Transform* t = transform();
  Vector3 local = Quaternion::Inverse(t->rotation()) * (world - t->position());
  float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
  float ndcX = local.x / (local.z * tanHalf * aspect());
  float ndcY = local.y / (local.z * tanHalf);
  return {(ndcX + 1.0f) * 0.5f * static_cast<float>(Screen::width()),
          (ndcY + 1.0f) * 0.5f * static_cast<float>(Screen::height()), local.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  float w = static_cast<float>(Screen::width());
  float h = static_cast<float>(Screen::height());
  float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  float ndcX = screen.x / w * 2.0f - 1.0f;
  float ndcY = screen.y / h * 2.0f - 1.0f;
  Vector3 local(ndcX * tanHalf * aspect() * screen.z, ndcY * tanHalf * screen.z, screen.z);
  return transform()->position() + transform()->rotation() * local;
}

}  // namespace engine

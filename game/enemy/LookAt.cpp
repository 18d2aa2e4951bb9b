/*
 * Steers an aim constraint by giving one of its two sources full weight and the other none.
 * ManualStart finds the camera and favours it, BeginLook switches to the target, and EndLook
 * switches back. UpdateLookAt moves the target only between those two calls.
 */
#include "game/enemy/LookAt.h"

#include "engine/animation/AimConstraint.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(LookAt)
void LookAt::Describe(engine::Fields<LookAt>& f) {
  f.Field("target", &LookAt::target)
      .Field("multiAimConstraint", &LookAt::multiAimConstraint)
      .Method("BeginLook", &LookAt::BeginLook)
      .Method("UpdateLookAt", &LookAt::UpdateLookAt)
      .Method("EndLook", &LookAt::EndLook)
      .Method("LookAtCamera", &LookAt::LookAtCamera);
}

void LookAt::ManualStart() {
  _mainCamera = engine::Camera::main();
  if (!_mainCamera) return;
  SetWeights(0, 1);
}

void LookAt::BeginLook() {
  SetWeights(1, 0);
  _isLooking = true;
}

void LookAt::UpdateLookAt(engine::Vector3 point) {
  if (!_isLooking || !target) return;
  // With the target facing +z, a point at z 5 puts it at z 5.1.
  target->SetPosition(point + target->forward() * kForwardOffset);
}

void LookAt::EndLook() {
  SetWeights(0, 1);
  _isLooking = false;
}

void LookAt::LookAtCamera() {
  if (!target || !_mainCamera) return;
  target->LookAt(_mainCamera->transform()->position());
}

// Rewrites the list with both sources; without a camera (no start, or none
// in the scene) the asset's own list is left as it is.
void LookAt::SetWeights(float targetWeight, float cameraWeight) {
  if (!multiAimConstraint) return;
  if (!_mainCamera) {
    auto& sources = multiAimConstraint->sources;
    // Only weights change here, and a list with fewer than two sources is left untouched.
    if (sources.size() >= 2) {
      sources[0].weight = targetWeight;
      sources[1].weight = cameraWeight;
    }
    return;
  }
  // The order matters: the branch above relies on the target being first and the camera second.
  multiAimConstraint->sources = {{engine::Handle<engine::Transform>(target.get()), targetWeight},
                                 {engine::Handle<engine::Transform>(_mainCamera->transform()), cameraWeight}};
}

}  // namespace game

#pragma once
// Switches the head's aim between the camera and a target point, through a
// two-source aim constraint: source 0 is `target`, source 1 the camera.
#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class AimConstraint;
class Camera;
class Transform;
}  // namespace engine

namespace game {

class LookAt : public engine::Behaviour {
  ZV_TYPE(LookAt, engine::Behaviour)

 public:
  // Settings.
  engine::Handle<engine::Transform> target;
  engine::Handle<engine::AimConstraint> multiAimConstraint;

  // Aims at the camera; without a main camera it does nothing.
  void ManualStart();
  void BeginLook();
  // Only while looking: the target goes to the point, a little along its forward axis.
  void UpdateLookAt(engine::Vector3 point);
  void EndLook();
  // Turns the target to face the camera.
  void LookAtCamera();
  bool IsLooking() const { return _isLooking; }

  static constexpr float kForwardOffset = 0.1f;

 private:
  void SetWeights(float targetWeight, float cameraWeight);

  engine::Handle<engine::Camera> _mainCamera;
  bool _isLooking = false;
};

}  // namespace game

#pragma once
// On a weapon: asks a camera controller for a shake when the weapon fires.
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "game/camera/CameraSettings.h"

namespace engine {
class Transform;
}

namespace game {

class CameraControllerBase;

class CameraShake : public engine::Behaviour {
  ZV_TYPE(CameraShake, engine::Behaviour)

 public:
  CameraShakeSetting cameraShakeSetting;

  // The first controller among root's children; without a root, the first
  // one in the loaded scenes.
  void ManualStart(engine::Transform* root);
  void Shake();

  CameraControllerBase* Controller() const;

 private:
  engine::Handle<CameraControllerBase> _cameraController;
  bool _warnedNoController = false;
};

}  // namespace game

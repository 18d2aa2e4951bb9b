#pragma once
// On the main camera's object: each frame runs the camera controller of
// highest priority. It selects; it does not blend between controllers.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

class CameraControllerBase;

class CameraControllerBrain : public engine::Behaviour {
  ZV_TYPE(CameraControllerBrain, engine::Behaviour)

 public:
  // A controller is known once; null is ignored.
  void Add(CameraControllerBase* controller);
  void Remove(CameraControllerBase* controller);
  // Picks the controller of highest priority (among equals, the one added
  // last) and runs its ManualUpdate. With no controller left, the last one
  // chosen keeps running while it exists.
  void ManualUpdate(float deltaTime);

  CameraControllerBase* Main() const;
  const std::vector<engine::Handle<CameraControllerBase>>& Controllers() const { return _controllers; }

 private:
  engine::Handle<CameraControllerBase> _main;
  std::vector<engine::Handle<CameraControllerBase>> _controllers;
};

}  // namespace game

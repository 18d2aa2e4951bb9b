#pragma once
// A marker on something the camera should look at (an enemy, a move point).
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"

namespace game {

class CameraTargetBase : public engine::Behaviour {
  ZV_TYPE(CameraTargetBase, engine::Behaviour)

 public:
  virtual void ManualStart() {}

  // The point to look at: `target`, or this object's own transform.
  engine::Transform* Target() const;
  // For scenes built in code; assets set `target` as a field.
  void SetTarget(engine::Transform* value) { target = value; }
  bool IsActive() const { return isActive; }
  void SetActive(bool value) { isActive = value; }
  void Enable() { SetActive(true); }
  void Disable() { SetActive(false); }

 protected:
  engine::Handle<engine::Transform> target;
  // Only active targets count for the gaze.
  bool isActive = true;
};

class CameraTarget016 : public CameraTargetBase {
  ZV_TYPE(CameraTarget016, CameraTargetBase)

 public:
  void ManualStart() override {}
};

}  // namespace game

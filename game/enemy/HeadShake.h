#pragma once
// Trembles the point the head aims at, around the camera, so an aiming head
// shivers while it looks at the player.
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace game {

class HeadShake : public engine::Behaviour {
  ZV_TYPE(HeadShake, engine::Behaviour)

 public:
  // Settings.
  engine::Handle<engine::Transform> target;  // what the head aims at
  float intensity = 0;                       // the shake radius

  void ManualStart();
  // The point is not used: the head trembles while aiming at the camera.
  // A second call re-centres the target but starts no second routine.
  void BeginShake(engine::Vector3 point);
  void StopShake();
  bool IsShaking() const { return _routine.IsRunning(); }
  engine::Vector3 originalPosition() const { return _originalPosition; }

 private:
  engine::Routine CoShake();

  engine::Handle<engine::Camera> _mainCamera;
  engine::Vector3 _originalPosition;
  engine::RoutineHandle _routine;
};

}  // namespace game

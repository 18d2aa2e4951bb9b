#pragma once
// Pupils that dart about inside the eyes.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
}

namespace game {

class EyeMove : public engine::Behaviour {
  ZV_TYPE(EyeMove, engine::Behaviour)

 public:
  // Settings.
  std::vector<engine::Handle<engine::GameObject>> blackEyes;
  float lookAroundRadius = 0.1f;  // in the pupils' parent's local units
  float minLookAroundInterval = 0.1f;
  float maxLookAroundInterval = 0.5f;

  void ManualStart();
  // One routine at most.
  void BeginLookAround();
  // The pupils go back to where they were at start.
  void StopLookAround();
  bool IsLookingAround() const { return _routine.IsRunning(); }
  // Both take effect at the next move.
  void SetEyeMoveRadius(float radius);
  void SetEyeMoveSpeed(float min, float max);

  const std::vector<engine::Vector3>& originalPositions() const { return _originalPositions; }

 private:
  engine::Routine CoLookAround();

  std::vector<engine::Vector3> _originalPositions;
  engine::RoutineHandle _routine;
};

// A point uniformly inside the unit circle (z is 0).
engine::Vector2 InsideUnitCircle();

}  // namespace game

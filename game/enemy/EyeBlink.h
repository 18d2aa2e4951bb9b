#pragma once
// Eyes that close for a moment at random intervals.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
}

namespace game {

class EyeBlink : public engine::Behaviour {
  ZV_TYPE(EyeBlink, engine::Behaviour)

 public:
  // Settings.
  std::vector<engine::Handle<engine::GameObject>> eyes;
  float minBlinkInterval = 0.5f;
  float maxBlinkInterval = 2;
  float blinkDuration = 0.1f;

  // The y scale of a closed eye.
  static constexpr float kClosedScale = 0.01f;

  void ManualStart();
  // One routine at most; an enemy without eyes does not blink.
  void BeginBlink();
  // Each eye goes back to the scale it had at start.
  void StopBlink();
  bool IsBlinking() const { return _routine.IsRunning(); }

 private:
  engine::Routine CoBlink();

  std::vector<engine::Vector3> _originalScales;
  engine::RoutineHandle _routine;
};

}  // namespace game

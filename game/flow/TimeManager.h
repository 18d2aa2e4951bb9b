#pragma once
// The hit stop: after an optional delay, the engine's time scale drops for a
// while, then returns to 1 by itself. Advanced with real (unscaled) time.
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

class TimeManager : public engine::Behaviour {
  ZV_TYPE(TimeManager, engine::Behaviour)

 public:
  void ManualStart();
  void ManualUpdate(float deltaTime);
  // Starts, or restarts, a hit stop.
  void Pause(float duration, float delay, float timeScale);

  bool IsPaused() const { return _isPaused; }
  float PauseTime() const { return _pauseTime; }
  float DelayTime() const { return _delayTime; }

 private:
  float _defaultTimeScale = 1;
  bool _isPaused = false;
  float _delayDuration = 0;
  float _delayTime = 0;
  float _pauseTime = 0;
  float _pauseDuration = 0;
  float _timeScaleWhenPause = 1;
};

}  // namespace game

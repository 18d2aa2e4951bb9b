/*
 * Runs a timed change of the engine's time scale. Pause only stores the request; the ManualUpdate
 * calls that follow count the delay, set the scale, count the duration and put the scale back to
 * 1.
 */
#include "game/flow/TimeManager.h"

#include "engine/core/Fields.h"
#include "engine/core/Time.h"

namespace game {

ZV_DEFINE_TYPE(TimeManager)
void TimeManager::Describe(engine::Fields<TimeManager>&) {}

void TimeManager::ManualStart() { _defaultTimeScale = 1; }

void TimeManager::Pause(float duration, float delay, float timeScale) {
  _delayTime = 0;
  _pauseTime = 0;
  _delayDuration = delay;
  _pauseDuration = duration;
  _timeScaleWhenPause = timeScale;
  _isPaused = true;
}

void TimeManager::ManualUpdate(float deltaTime) {
  if (!_isPaused) return;
  if (_delayTime < _delayDuration) {
    // The frame that uses the delay up still runs at normal speed.
    _delayTime += deltaTime;
    return;
  }
  engine::Time::SetTimeScale(_timeScaleWhenPause);
  // With no delay, a duration of 0.05 and steps of 0.02, three calls hold the scale and the fourth
  // ends it.
  if (_pauseTime < _pauseDuration) {
    _pauseTime += deltaTime;
    return;
  }
  _pauseTime = 0;
  _isPaused = false;
  engine::Time::SetTimeScale(1);
}

}  // namespace game

/*
 * Blinks a list of eyes by flattening their y scale for a moment, in an endless routine that
 * BeginBlink starts and StopBlink ends. ManualStart records the open scales that StopBlink
 * restores, and BeginBlink runs it if the record does not match the list.
 */
#include "game/enemy/EyeBlink.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(EyeBlink)
void EyeBlink::Describe(engine::Fields<EyeBlink>& f) {
  f.Field("eyes", &EyeBlink::eyes)
      .Field("minBlinkInterval", &EyeBlink::minBlinkInterval)
      .Field("maxBlinkInterval", &EyeBlink::maxBlinkInterval)
      .Field("blinkDuration", &EyeBlink::blinkDuration)
      .Method("BeginBlink", &EyeBlink::BeginBlink)
      .Method("StopBlink", &EyeBlink::StopBlink);
}

void EyeBlink::ManualStart() {
  _originalScales.clear();
  for (const auto& eye : eyes) {
    // An empty slot still gets an entry, so indexes match those of eyes.
    _originalScales.push_back(eye ? eye->transform()->localScale() : engine::Vector3::one());
  }
}

void EyeBlink::BeginBlink() {
  if (_routine.IsRunning()) return;
  if (eyes.empty()) {
    engine::Debug::LogWarning("EyeBlink on \"" + gameObject()->name() + "\" has no eyes to blink");
    return;
  }
  if (_originalScales.size() != eyes.size()) ManualStart();
  _routine = StartRoutine(CoBlink());
}

void EyeBlink::StopBlink() {
  // Stopping can land in the middle of a blink, so the scales are restored below whatever the
  // routine was doing.
  if (_routine.IsRunning()) StopRoutine(_routine);
  _routine = {};
  for (std::size_t i = 0; i < eyes.size() && i < _originalScales.size(); ++i) {
    if (eyes[i]) eyes[i]->transform()->SetLocalScale(_originalScales[i]);
  }
}

engine::Routine EyeBlink::CoBlink() {
  std::vector<engine::Vector3> open(eyes.size());
  for (;;) {
    co_await engine::WaitForSeconds(engine::Random::Range(minBlinkInterval, maxBlinkInterval));
    // Each eye reopens to its own size, so eyes of different sizes keep them.
    open.resize(eyes.size());
    for (std::size_t i = 0; i < eyes.size(); ++i) {
      if (!eyes[i]) continue;
      engine::Transform* t = eyes[i]->transform();
      // Read at each blink, so a scale changed since start survives the blink. An eye at (1, 1, 1)
      // becomes (1, 0.01, 1) and then (1, 1, 1) again.
      open[i] = t->localScale();
      t->SetLocalScale({open[i].x, kClosedScale, open[i].z});
    }
    co_await engine::WaitForSeconds(blinkDuration);
    for (std::size_t i = 0; i < eyes.size() && i < open.size(); ++i) {
      if (eyes[i]) eyes[i]->transform()->SetLocalScale(open[i]);
    }
  }
}

}  // namespace game

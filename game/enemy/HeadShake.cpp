/*
 * Shakes a target transform around a fixed centre, once per frame, until stopped. BeginShake moves
 * the target to the camera found by ManualStart, if there is one, and stores that place as the
 * centre that StopShake restores.
 */
#include "game/enemy/HeadShake.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(HeadShake)
void HeadShake::Describe(engine::Fields<HeadShake>& f) {
  f.Field("target", &HeadShake::target)
      .Field("intensity", &HeadShake::intensity)
      .Method("BeginShake", &HeadShake::BeginShake)
      .Method("StopShake", &HeadShake::StopShake);
}

void HeadShake::ManualStart() { _mainCamera = engine::Camera::main(); }

void HeadShake::BeginShake(engine::Vector3) {
  if (!target) {
    engine::Debug::LogWarning("HeadShake on \"" + gameObject()->name() + "\" has no target to shake");
    return;
  }
  // Without a camera the target trembles where it is.
  if (_mainCamera) target->SetPosition(_mainCamera->transform()->position());
  _originalPosition = target->position();
  // Started after the centre is known: its first step runs at once.
  if (!_routine.IsRunning()) _routine = StartRoutine(CoShake());
}

void HeadShake::StopShake() {
  // Before any shake the stored centre is not a real position, so the target must not be moved to
  // it.
  if (!_routine.IsRunning()) return;
  StopRoutine(_routine);
  _routine = {};
  if (target) target->SetPosition(_originalPosition);
}

engine::Routine HeadShake::CoShake() {
  for (;;) {
    // Each offset is taken from the centre, not from the last position, so the target never drifts
    // further than intensity.
    if (target) target->SetPosition(_originalPosition + engine::Random::insideUnitSphere() * intensity);
    co_await engine::NextFrame();
  }
}

}  // namespace game

/*
 * Moves pupils to random points around their rest positions, in an endless routine run between
 * BeginLookAround and StopLookAround. ManualStart records the rest positions, which both the
 * routine and the stop use; BeginLookAround records them itself if their number does not match the
 * pupils.
 */
#include "game/enemy/EyeMove.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(EyeMove)
void EyeMove::Describe(engine::Fields<EyeMove>& f) {
  f.Field("blackEyes", &EyeMove::blackEyes)
      .Field("lookAroundRadius", &EyeMove::lookAroundRadius)
      .Field("minLookAroundInterval", &EyeMove::minLookAroundInterval)
      .Field("maxLookAroundInterval", &EyeMove::maxLookAroundInterval)
      .Method("BeginLookAround", &EyeMove::BeginLookAround)
      .Method("StopLookAround", &EyeMove::StopLookAround)
      .Method("SetEyeMoveRadius", &EyeMove::SetEyeMoveRadius);
}

// A random value of 0.25 gives a radius of 0.5, so a quarter of the points fall in the inner half
// of the radius, which is a quarter of the area.
engine::Vector2 InsideUnitCircle() {
  constexpr float kTwoPi = 6.28318530718f;
  // The square root spreads the points evenly over the area, not the radius.
  float r = std::sqrt(engine::Random::value());
  float a = engine::Random::Range(0.0f, kTwoPi);
  return {r * std::cos(a), r * std::sin(a)};
}

void EyeMove::ManualStart() {
  _originalPositions.clear();
  for (const auto& pupil : blackEyes) {
    // Empty slots get a zero entry to keep indexes in step with blackEyes.
    _originalPositions.push_back(pupil ? pupil->transform()->localPosition() : engine::Vector3{});
  }
}

void EyeMove::BeginLookAround() {
  if (_routine.IsRunning()) return;
  if (_originalPositions.size() != blackEyes.size()) ManualStart();
  _routine = StartRoutine(CoLookAround());
}

void EyeMove::StopLookAround() {
  if (_routine.IsRunning()) StopRoutine(_routine);
  _routine = {};
  for (std::size_t i = 0; i < blackEyes.size() && i < _originalPositions.size(); ++i) {
    if (blackEyes[i]) blackEyes[i]->transform()->SetLocalPosition(_originalPositions[i]);
  }
}

void EyeMove::SetEyeMoveRadius(float radius) { lookAroundRadius = radius; }

void EyeMove::SetEyeMoveSpeed(float min, float max) {
  minLookAroundInterval = min;
  maxLookAroundInterval = max;
}

// The first move happens at once, because the wait comes at the end of the loop.
engine::Routine EyeMove::CoLookAround() {
  for (;;) {
    engine::Vector2 p = InsideUnitCircle();
    // All pupils share the offset, around where each sat at start, so both
    // eyes look the same way.
    for (std::size_t i = 0; i < blackEyes.size(); ++i) {
      if (!blackEyes[i]) continue;
      engine::Transform* t = blackEyes[i]->transform();
      engine::Vector3 home = i < _originalPositions.size() ? _originalPositions[i] : engine::Vector3{};
      // Offsets start from the rest position, so moves do not add up: rest x 0.2, p.x 0.5 and
      // radius 0.1 give 0.25. The pupil keeps its current z, so its depth in the eye does not
      // change.
      t->SetLocalPosition({home.x + p.x * lookAroundRadius, home.y + p.y * lookAroundRadius, t->localPosition().z});
    }
    co_await engine::WaitForSeconds(engine::Random::Range(minLookAroundInterval, maxLookAroundInterval));
  }
}

}  // namespace game

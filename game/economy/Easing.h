#pragma once
// Easing curves for UI motion; t runs 0..1.

namespace game::Easing {

// Falls onto 1 with three shrinking rebounds.
inline float BounceOut(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

}  // namespace game::Easing

namespace game::Easing {

// Fast start, settling onto 1; exactly 1 at t = 1.
float ExpoOut(float t);
// Slow start, rushing into 1; exactly 0 at t = 0.
float ExpoIn(float t);

}  // namespace game::Easing

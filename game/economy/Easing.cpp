/*
 * Exponential curves with one end pinned, where the bare formulas miss by 2^-10.
 */
#include "game/economy/Easing.h"

#include <cmath>

namespace game::Easing {

float ExpoOut(float t) { return t == 1 ? 1.0f : 1.0f - std::exp2(-10.0f * t); }

float ExpoIn(float t) { return t == 0 ? 0.0f : std::exp2(10.0f * t - 10.0f); }

}  // namespace game::Easing

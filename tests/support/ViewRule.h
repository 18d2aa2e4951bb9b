#pragma once
// The content rule for where enemies may stand: well inside the portrait view,
// so a gaze that drifts toward the others does not lose them off the screen.
#include <cmath>

#include "engine/core/Math.h"

namespace zvtest {

// Sideways, an enemy's chest stays within this share of half the view.
inline constexpr float kShareOfHalfView = 0.62f;
inline constexpr float kPortraitAspect = 9.0f / 16.0f;
// Where the angle is measured: a standing enemy's chest above its feet.
inline constexpr float kChestHeight = 1.1f;

// Half the horizontal view of a portrait screen, radians, for a vertical field of view in degrees.
inline float PortraitHalfView(float fovDegrees) {
  return std::atan(std::tan(fovDegrees * 0.5f * engine::Mathf::Deg2Rad) * kPortraitAspect);
}

// How far `to` lies off `forward` sideways (along `right`), radians.
inline float SideAngle(engine::Vector3 to, engine::Vector3 forward, engine::Vector3 right) {
  return std::atan2(std::fabs(engine::Vector3::Dot(to, right)), engine::Vector3::Dot(to, forward));
}

}  // namespace zvtest

#pragma once
// Plain records of the camera: a controller's settings and a weapon's shake.
#include <cstdint>
#include <span>

#include "engine/animation/AnimationCurve.h"
#include "engine/core/Math.h"
#include "engine/core/Type.h"

namespace game {

// Assets may give the number: keep the values.
enum class CameraGazeMode : std::int32_t { Average = 0, OneByOne = 1 };
std::span<const engine::EnumName> DescribeEnum(CameraGazeMode);

// Per world axis: 0 follows at once, larger values ease more slowly.
struct CameraDamping {
  float xDamping = 0.1f;
  float yDamping = 0.1f;
  float zDamping = 0.1f;
  static void Describe(engine::Fields<CameraDamping>& f);
};

struct CameraSettings {
  float fov = 60;  // vertical, degrees
  CameraGazeMode gazeMode = CameraGazeMode::Average;
  CameraDamping damping;
  static void Describe(engine::Fields<CameraSettings>& f);
};

struct CameraShakeSetting {
  // Scales shakeVelocity over the shake's normalised time 0..1.
  engine::AnimationCurve shakeCurve = engine::AnimationCurve::Linear(0, 1, 1, 0);
  float shakeDuration = 1;  // seconds of scaled time
  engine::Vector3 shakeVelocity{0, 1, 0};
  static void Describe(engine::Fields<CameraShakeSetting>& f);
};

}  // namespace game

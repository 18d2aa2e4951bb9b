/*
 * Lists the fields of the camera records and the names of the gaze modes for the engine's type
 * descriptions.
 */
#include "game/camera/CameraSettings.h"

#include "engine/core/Fields.h"

namespace game {

std::span<const engine::EnumName> DescribeEnum(CameraGazeMode) {
  // Static, because the returned span only points at the array. The numbers must match the
  // enumerators in the header.
  static constexpr engine::EnumName kNames[] = {{0, "Average"}, {1, "OneByOne"}};
  return kNames;
}

void CameraDamping::Describe(engine::Fields<CameraDamping>& f) {
  f.Field("xDamping", &CameraDamping::xDamping)
      .Field("yDamping", &CameraDamping::yDamping)
      .Field("zDamping", &CameraDamping::zDamping);
}

void CameraSettings::Describe(engine::Fields<CameraSettings>& f) {
  // The damping member is a record with its own Describe.
  f.Field("fov", &CameraSettings::fov).Field("gazeMode", &CameraSettings::gazeMode).Field("damping", &CameraSettings::damping);
}

void CameraShakeSetting::Describe(engine::Fields<CameraShakeSetting>& f) {
  f.Field("shakeCurve", &CameraShakeSetting::shakeCurve)
      .Field("shakeDuration", &CameraShakeSetting::shakeDuration)
      .Field("shakeVelocity", &CameraShakeSetting::shakeVelocity);
}

}  // namespace game

/*
 * Turns target positions into a view direction. The base gaze holds the forward it saw when built;
 * the averaging gaze takes the mean of the active targets each call and passes it through
 * ApplyDamp, which keeps the eased point between calls.
 */
#include "game/camera/CameraGaze.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraTarget.h"

namespace game {

using engine::Vector3;

CameraGazeBase::CameraGazeBase(CameraControllerBase* controller, const CameraSettings* settings)
    : Controller(controller), InitialGazeDirection(controller->transform()->forward()), _settings(settings) {}

Vector3 CameraGazeBase::GetGazeDirection(float) { return InitialGazeDirection; }

Vector3 CameraGazeBase::ApplyDamp(Vector3 newPos) {
  const CameraDamping& d = _settings->damping;
  const float damping[3] = {d.xDamping, d.yDamping, d.zDamping};
  for (int axis = 0; axis < 3; ++axis) {
    // The share of the remaining distance covered per call: damping 0.1 gives about 0.905, so a
    // point 10 units off moves about 9.05. The cap at 1 keeps negative damping from overshooting.
    float k = std::fmin(std::exp(-damping[axis]), 1.0f);
    // Plus infinity would give a share of 0 and freeze the axis.
    if (!std::isfinite(damping[axis])) {
      if (!_warnedBadDamping) {
        engine::Debug::LogWarning("camera damping on " + Controller->gameObject()->name() +
                                  " is not a finite number; that axis follows at once");
        _warnedBadDamping = true;
      }
      k = 1;
    }
    OldAverageGazePos[axis] += (newPos[axis] - OldAverageGazePos[axis]) * k;
  }
  // normalized() gives zero at 0.00001 or less.
  return (OldAverageGazePos - Controller->transform()->position()).normalized();
}

CameraGazeAverage::CameraGazeAverage(CameraControllerBase* controller, const CameraSettings* settings)
    : CameraGazeBase(controller, settings) {
  // Needs the base part built first, since the mean without targets uses InitialGazeDirection.
  OldAverageGazePos = GetAveragePosition();
}

Vector3 CameraGazeAverage::GetGazeDirection(float) { return ApplyDamp(GetAveragePosition()); }

Vector3 CameraGazeAverage::GetAveragePosition() const {
  Vector3 sum;
  int count = 0;
  for (const auto& handle : Controller->Targets) {
    CameraTargetBase* t = handle.get();
    if (!t || !t->IsActive()) continue;
    sum += t->Target()->position();
    ++count;
  }
  if (count == 0) return Controller->transform()->position() + InitialGazeDirection;
  return sum / static_cast<float>(count);
}

}  // namespace game

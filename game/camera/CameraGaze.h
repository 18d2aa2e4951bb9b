#pragma once
// Gaze strategies: where a camera controller looks.
#include "engine/core/Math.h"
#include "game/camera/CameraSettings.h"

namespace game {

class CameraControllerBase;

// Looks along the controller's forward direction at construction.
class CameraGazeBase {
 public:
  // `controller` outlives its gaze, which reads the controller's live settings.
  CameraGazeBase(CameraControllerBase* controller, const CameraSettings* settings);
  virtual ~CameraGazeBase() = default;
  CameraGazeBase(const CameraGazeBase&) = delete;
  CameraGazeBase& operator=(const CameraGazeBase&) = delete;

  virtual engine::Vector3 GetGazeDirection(float dt);
  // Eases the gaze point toward `newPos`, per world axis, once per call; gives
  // the unit direction from the controller to it (zero when they meet).
  engine::Vector3 ApplyDamp(engine::Vector3 newPos);

  engine::Vector3 GazePoint() const { return OldAverageGazePos; }
  engine::Vector3 InitialDirection() const { return InitialGazeDirection; }

 protected:
  engine::Vector3 OldAverageGazePos;
  CameraControllerBase* Controller;
  engine::Vector3 InitialGazeDirection;
  const CameraSettings* _settings;

 private:
  bool _warnedBadDamping = false;
};

// Looks at the mean of the active targets.
class CameraGazeAverage : public CameraGazeBase {
 public:
  // Starts at the current mean, so the view does not swing at start.
  CameraGazeAverage(CameraControllerBase* controller, const CameraSettings* settings);

  engine::Vector3 GetGazeDirection(float dt) override;
  // The mean of the active targets' points; without one, a point one unit
  // ahead of the initial view.
  engine::Vector3 GetAveragePosition() const;
};

}  // namespace game

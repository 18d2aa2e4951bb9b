#pragma once
// A camera controller: owns its targets, eases its view toward their gaze
// point, adds a shake offset and writes its pose and field of view to the
// main camera. The brain on the main camera runs the one of highest priority.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "game/camera/CameraGaze.h"
#include "game/camera/CameraSettings.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace game {

class CameraControllerBrain;
class CameraTargetBase;

class CameraControllerBase : public engine::Behaviour {
  ZV_TYPE(CameraControllerBase, engine::Behaviour)

 public:
  CameraControllerBase();
  ~CameraControllerBase() override;

  std::int32_t priority = 10;
  CameraSettings settings;

  // The main camera; registers with the brain on its object; takes the
  // active targets among root's children (the whole scene without a root).
  virtual void ManualStart(engine::Camera* mainCamera, engine::Transform* root);
  virtual void ManualUpdate(float dt);
  virtual engine::Vector3 GetCameraPosition();
  virtual engine::Quaternion GetCameraRotation(float dt);
  virtual void SwitchGazeMode(CameraGazeMode mode);
  virtual float GetCameraFov();
  virtual void BeginGaze() {}
  virtual void EndGaze() {}
  virtual void BeginMove() {}
  virtual void EndMove() {}
  virtual void BeginZoom() {}
  virtual void EndZoom() {}
  // Calls ManualStart on every known target.
  virtual void InitAllTargets();
  // Starts a shake, replacing a running one from its start.
  virtual void GenerateImpulse(CameraShakeSetting setting);

  // A new gaze for settings.gazeMode.
  std::unique_ptr<CameraGazeBase> TrySwitchGazeMode();
  // A target is known once; null is ignored.
  void AddTarget(CameraTargetBase* target);
  void RemoveTarget(CameraTargetBase* target);
  // Ends a running shake and clears its offset.
  void ResetAll();

  engine::Camera* Camera() const { return _camera.get(); }
  CameraControllerBrain* Brain() const { return _brain.get(); }
  CameraGazeBase* Gaze() const { return _gaze.get(); }
  engine::Vector3 ShakeOffset() const { return _shakeOffset; }
  bool IsShaking() const { return _shakeRoutine.IsRunning(); }

  std::vector<engine::Handle<CameraTargetBase>> Targets;

 protected:
  void OnDestroy() override;

 private:
  engine::Routine CoShake(CameraShakeSetting setting);

  engine::Handle<CameraControllerBrain> _brain;
  std::unique_ptr<CameraGazeBase> _gaze;
  engine::Vector3 _shakeOffset;
  engine::Handle<engine::Camera> _camera;
  engine::RoutineHandle _shakeRoutine;
};

class CameraController016 : public CameraControllerBase {
  ZV_TYPE(CameraController016, CameraControllerBase)
};

}  // namespace game

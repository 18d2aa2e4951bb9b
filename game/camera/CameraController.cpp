/*
 * Places and turns the main camera on behalf of one controller. ManualStart binds the camera and
 * its brain, gathers the targets and builds the gaze object last, because an averaging gaze
 * samples the targets as it is built. From then on ManualUpdate sets position, then rotation, on
 * the controller's own transform and the camera's, and last the camera's field of view. A shake
 * runs beside this as a coroutine that writes _shakeOffset, which the next rotation adds to the
 * gaze direction.
 */
#include "game/camera/CameraController.h"

#include <algorithm>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "game/camera/CameraControllerBrain.h"
#include "game/camera/CameraTarget.h"

namespace game {

using engine::Quaternion;
using engine::Vector3;

ZV_DEFINE_TYPE(CameraControllerBase)
void CameraControllerBase::Describe(engine::Fields<CameraControllerBase>& f) {
  // The strings are the names by which data reaches these members, so a changed string no longer
  // matches data that uses the old one.
  f.Field("priority", &CameraControllerBase::priority)
      .Field("settings", &CameraControllerBase::settings)
      .Method("BeginGaze", &CameraControllerBase::BeginGaze)
      .Method("EndGaze", &CameraControllerBase::EndGaze)
      .Method("BeginMove", &CameraControllerBase::BeginMove)
      .Method("EndMove", &CameraControllerBase::EndMove)
      .Method("BeginZoom", &CameraControllerBase::BeginZoom)
      .Method("EndZoom", &CameraControllerBase::EndZoom)
      .Method("ResetAll", &CameraControllerBase::ResetAll);
}

ZV_DEFINE_TYPE(CameraController016)
void CameraController016::Describe(engine::Fields<CameraController016>&) {}

CameraControllerBase::CameraControllerBase() = default;
CameraControllerBase::~CameraControllerBase() = default;

// May run again: the target list is rebuilt from the search, so a target given through AddTarget
// stays only if the search finds it too. A restart on the same camera moves the controller to the
// end of the brain's list, where it wins a tie of priority.
void CameraControllerBase::ManualStart(engine::Camera* mainCamera, engine::Transform* root) {
  _camera = mainCamera;
  // Started again with another camera: leave the old camera's brain.
  if (CameraControllerBrain* old = _brain.get()) old->Remove(this);
  _brain = nullptr;
  if (mainCamera) {
    _brain = mainCamera->GetComponent<CameraControllerBrain>();
    if (CameraControllerBrain* brain = _brain.get()) brain->Add(this);
  } else {
    engine::Debug::LogWarning("camera controller " + gameObject()->name() +
                              " started without a main camera; it moves only itself");
  }

  std::vector<CameraTargetBase*> found;
  if (root) {
    root->gameObject()->GetComponentsInChildren<CameraTargetBase>(found);
  } else if (const engine::World* world = engine::WorldOf(gameObject())) {
    engine::FindObjectsOfType<CameraTargetBase>(*world, found);
  }
  Targets.clear();
  for (CameraTargetBase* t : found) Targets.emplace_back(t);
  InitAllTargets();

  _gaze = TrySwitchGazeMode();
}

void CameraControllerBase::InitAllTargets() {
  // A copy: a target's start may add or remove targets.
  auto targets = Targets;
  // Each handle is read at its own turn, since an earlier start may have destroyed a later target.
  // A target added during the loop is not started here.
  for (const auto& t : targets) {
    if (CameraTargetBase* target = t.get()) target->ManualStart();
  }
}

// Gives a gaze on every path, never null. The gaze gets the address of settings, so a later change
// of damping reaches it without a rebuild.
std::unique_ptr<CameraGazeBase> CameraControllerBase::TrySwitchGazeMode() {
  switch (settings.gazeMode) {
    case CameraGazeMode::Average:
      return std::make_unique<CameraGazeAverage>(this, &settings);
    case CameraGazeMode::OneByOne:
      engine::Debug::LogWarning("OneByOne 注視モードはまだ実装されていません（ ;  ; ）");
      return std::make_unique<CameraGazeBase>(this, &settings);
  }
  // Reached when the stored number matches no enumerator, for example 7 read from an asset.
  engine::Debug::LogError("camera controller " + gameObject()->name() + ": gaze mode " +
                          std::to_string(static_cast<int>(settings.gazeMode)) +
                          " is not a gaze mode; using Average");
  return std::make_unique<CameraGazeAverage>(this, &settings);
}

// The eased gaze point goes away with the old gaze; the new one starts from the view and targets
// of this moment.
void CameraControllerBase::SwitchGazeMode(CameraGazeMode mode) {
  settings.gazeMode = mode;
  _gaze = TrySwitchGazeMode();
}

void CameraControllerBase::ManualUpdate(float dt) {
  engine::Camera* cam = _camera.get();

  // Position comes before rotation: the gaze direction is measured from this transform, so turning
  // first would aim from the previous place.
  Vector3 p = GetCameraPosition();
  transform()->SetPosition(p);
  if (cam) cam->transform()->SetPosition(p);

  Quaternion q = GetCameraRotation(dt);
  transform()->SetRotation(q);
  if (cam) cam->transform()->SetRotation(q);

  if (cam) cam->fieldOfView = GetCameraFov();
}

Vector3 CameraControllerBase::GetCameraPosition() { return transform()->position(); }

Quaternion CameraControllerBase::GetCameraRotation(float dt) {
  // Driven before its start: gaze from where it stands now.
  if (!_gaze) _gaze = TrySwitchGazeMode();
  // The gaze part has length 1 at most, so the offset acts as a tilt: gaze (0, 0, 1) plus shake
  // (0, 1, 0) gives (0, 1, 1), a view turned 45 degrees toward +Y.
  Vector3 v = _gaze->GetGazeDirection(dt) + _shakeOffset;
  // No direction to look along (the gaze point on the controller and no
  // shake): hold the view rather than snap to the world's forward.
  if (v.magnitude() <= 0.00001f) return transform()->rotation();
  return Quaternion::LookRotation(v.normalized());
}

float CameraControllerBase::GetCameraFov() { return settings.fov; }

void CameraControllerBase::AddTarget(CameraTargetBase* target) {
  if (!target) return;
  for (const auto& t : Targets) {
    if (t.get() == target) return;
  }
  Targets.emplace_back(target);
}

// Null matches the handles whose target is gone, so passing it clears those out.
void CameraControllerBase::RemoveTarget(CameraTargetBase* target) {
  std::erase_if(Targets, [target](const engine::Handle<CameraTargetBase>& t) { return t.get() == target; });
}

// The running shake is stopped before the activity check, so a call on an inactive controller
// still ends it. A stopped routine does not reach its own clean-up, which is why that path clears
// the offset itself.
void CameraControllerBase::GenerateImpulse(CameraShakeSetting setting) {
  if (_shakeRoutine.IsRunning()) StopRoutine(_shakeRoutine);
  _shakeRoutine = {};
  // An inactive controller drives no camera, so it does not shake.
  if (!gameObject()->activeInHierarchy()) {
    _shakeOffset = Vector3::zero();
    return;
  }
  _shakeRoutine = StartRoutine(CoShake(std::move(setting)));
}

// Samples the curve once a frame: with shakeVelocity (0, 1, 0) and a curve value of 0.5 the offset
// is (0, 0.5, 0). A duration of zero or less skips the loop, so there is no division by zero and
// the offset is just cleared.
engine::Routine CameraControllerBase::CoShake(CameraShakeSetting setting) {
  float elapsed = 0;
  const float duration = setting.shakeDuration;
  while (elapsed < duration) {
    float a = setting.shakeCurve.Evaluate(elapsed / duration);
    _shakeOffset = setting.shakeVelocity * a;
    // Added after the sample, so the first frame reads the curve at exactly 0.
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
  _shakeRoutine = {};
  _shakeOffset = Vector3::zero();
}

void CameraControllerBase::ResetAll() {
  _shakeOffset = Vector3::zero();
  if (_shakeRoutine.IsRunning()) StopRoutine(_shakeRoutine);
  _shakeRoutine = {};
}

void CameraControllerBase::OnDestroy() {
  if (CameraControllerBrain* brain = _brain.get()) brain->Remove(this);
}

}  // namespace game

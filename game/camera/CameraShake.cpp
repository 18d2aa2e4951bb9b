/*
 * Passes a shake request on to a camera controller. ManualStart looks the controller up once and
 * keeps a handle, so Shake does no search and must come after it.
 */
#include "game/camera/CameraShake.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "game/camera/CameraController.h"

namespace game {

ZV_DEFINE_TYPE(CameraShake)
void CameraShake::Describe(engine::Fields<CameraShake>& f) {
  f.Field("cameraShakeSetting", &CameraShake::cameraShakeSetting).Method("Shake", &CameraShake::Shake);
}

void CameraShake::ManualStart(engine::Transform* root) {
  if (root) {
    // A search under root that finds nothing replaces the earlier controller with none.
    _cameraController = root->gameObject()->GetComponentInChildren<CameraControllerBase>();
  } else if (const engine::World* world = engine::WorldOf(gameObject())) {
    _cameraController = engine::FindObjectOfType<CameraControllerBase>(*world);
  }
  // A new start allows one more warning.
  _warnedNoController = false;
}

CameraControllerBase* CameraShake::Controller() const { return _cameraController.get(); }

void CameraShake::Shake() {
  CameraControllerBase* controller = _cameraController.get();
  if (!controller) {
    if (!_warnedNoController) {
      engine::Debug::LogWarning("camera shake on " + gameObject()->name() + " has no camera controller; no shake");
      _warnedNoController = true;
    }
    return;
  }
  // The setting is taken by value, so editing the field later does not alter a shake already
  // running.
  controller->GenerateImpulse(cameraShakeSetting);
}

}  // namespace game

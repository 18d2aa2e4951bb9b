/*
 * Plays a weapon whose aim is the pointer itself. Each frame a camera ray goes through the
 * pointer; where it meets something, a held pointer aims the weapon and moves the crosshair there,
 * and a released one fires at it. ManualStart must run first, since ManualUpdate does nothing
 * without a weapon, an input handler and a camera.
 */
#include "game/combat/Player019.h"

#include "engine/core/Fields.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/camera/CameraController.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerAim.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"

namespace game {

ZV_DEFINE_TYPE(Player019)
void Player019::Describe(engine::Fields<Player019>& f) { f.Field("weaponPoint", &Player019::weaponPoint); }

void Player019::ManualStart(const game::PlayerData& playerData) {
  // Copied first because the helpers below read the camera, crosshair and weapon list from it.
  PlayerData = playerData;
  _cameraController = StartControllerAndCrosshair(gameObject(), PlayerData, nullptr);
  SetCameraController(_cameraController.get());
  _weapon = MakeCurrentWeapon(PlayerData, weaponPoint.get(), nullptr, transform()->parent());
}

void Player019::ManualUpdate(float deltaTime) {
  if (!_weapon || !PlayerData.Input || !PlayerData.MainCamera) return;
  Zorvane::IPointer& pointer = PlayerData.Input->MainPointer();
  engine::Vector3 aim;
  engine::RaycastHit hit;
  engine::Ray ray;
  // Projectiles are left out of the test, so a shot in flight cannot become the aim point. A miss
  // neither aims nor fires.
  if (CameraRayTest(PlayerData.MainCamera.get(), engine::PhysicsScene::Main(), pointer.ScreenPosition(), hit, ray, 100.0f,
                    AllButProjectileLayers())) {
    if (pointer.Down()) {
      _weapon->Aim(hit.point);
      if (PlayerData.Crosshair) PlayerData.Crosshair->ManualUpdate(hit.point, hit.normal);
      aim = hit.point;
    } else {
      _weapon->Fire(hit.point);  // every released frame: the weapon ignores the repeats
    }
  }
  _weapon->ManualUpdate(deltaTime, aim);
}

}  // namespace game

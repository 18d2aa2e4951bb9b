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
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"

namespace game {

ZV_DEFINE_TYPE(Player019)
void Player019::Describe(engine::Fields<Player019>& f) { f.Field("weaponPoint", &Player019::weaponPoint); }

void Player019::ManualStart(const game::PlayerData& playerData) {
  PlayerData = playerData;
  _cameraController = gameObject()->GetComponentInChildren<CameraControllerBase>();
  SetCameraController(_cameraController.get());
  if (_cameraController) _cameraController->ManualStart(PlayerData.MainCamera.get(), nullptr);
  if (PlayerData.Crosshair) PlayerData.Crosshair->ManualStart(PlayerData.MainCamera.get(), PlayerData.CanCrosshairFollowPoint);
  WeaponBase019* prefab = PlayerData.WeaponList ? PlayerData.WeaponList->GetCurrentPrefab() : nullptr;
  if (!prefab || !weaponPoint) return;
  _weapon = engine::Instantiate(prefab, weaponPoint->position(), weaponPoint->rotation());
  if (!_weapon) return;
  game::WeaponData data;
  data.MainCamera = PlayerData.MainCamera;
  data.WeaponPoint = weaponPoint;
  data.IsShowHitMaker = PlayerData.IsShowHitMarker;
  _weapon->ManualStart(data);
  _weapon->transform()->SetParent(transform()->parent(), true);
}

void Player019::ManualUpdate(float deltaTime) {
  if (!_weapon || !PlayerData.Input || !PlayerData.MainCamera) return;
  Zorvane::IPointer& pointer = PlayerData.Input->MainPointer();
  engine::Vector3 aim;
  engine::Ray ray = PlayerData.MainCamera->ScreenPointToRay(pointer.ScreenPosition());
  engine::RaycastHit hit;
  engine::PhysicsScene* scene = engine::PhysicsScene::Main();
  if (scene && scene->Raycast(ray.origin, ray.direction, hit, 100.0f, ~engine::LayerMask::GetMask({"Projectile"}))) {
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

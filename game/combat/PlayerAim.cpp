/*
 * Holds the steps the players of the current weapons have in common. At the start
 * StartControllerAndCrosshair and MakeCurrentWeapon set up the camera, crosshair and weapon from
 * the level's data. During play CameraRayTest finds what is under the aim, and ReportAimedPart
 * passes the hit on. The part last aimed at is kept in a handle owned by the caller, so these
 * functions hold no state of their own.
 */
#include "game/combat/PlayerAim.h"

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

// The mask has one bit per layer, so inverting the projectile layer's bit leaves all the others
// set.
int AllButProjectileLayers() { return ~engine::LayerMask::GetMask({"Projectile"}); }

bool CameraRayTest(engine::Camera* camera, engine::PhysicsScene* scene, engine::Vector2 screen,
                   engine::RaycastHit& hit, engine::Ray& ray, float maxDistance, int layerMask) {
  if (!camera) return false;
  // Set before the scene is looked at, so a caller can still use the ray when the test fails.
  ray = camera->ScreenPointToRay(screen);
  return scene && scene->Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
}

void ReportAimedPart(engine::Handle<ActiveRagdollPartBase>& aimingPart, CrosshairBase* crosshair,
                     const engine::RaycastHit& hit, engine::Vector3 point) {
  auto* part = hit.collider ? hit.collider->gameObject()->GetComponent<ActiveRagdollPartBase>() : nullptr;
  if (part) {
    aimingPart = part;
    part->OnBeginAimed(point, part->PartType);
    if (crosshair) crosshair->OnAim();
  } else {
    EndAimedPart(aimingPart, crosshair);
  }
}

void EndAimedPart(engine::Handle<ActiveRagdollPartBase>& aimingPart, CrosshairBase* crosshair) {
  // With no part remembered there is nothing to end, so a run of misses calls OffAim just once.
  if (!aimingPart) return;
  aimingPart->OnEndAimed();
  aimingPart = nullptr;
  if (crosshair) crosshair->OffAim();
}

CameraControllerBase* StartControllerAndCrosshair(engine::GameObject* player, const PlayerData& data,
                                                  engine::Transform* root) {
  auto* controller = player->GetComponentInChildren<CameraControllerBase>();
  // Without a controller the crosshair is still started, and the caller gets null.
  if (controller) controller->ManualStart(data.MainCamera.get(), root);
  if (data.Crosshair) data.Crosshair->ManualStart(data.MainCamera.get(), data.CanCrosshairFollowPoint);
  return controller;
}

WeaponBase019* MakeCurrentWeapon(const PlayerData& data, engine::Transform* weaponPoint,
                                 engine::Transform* bulletOwner, engine::Transform* level) {
  WeaponBase019* prefab = data.WeaponList ? data.WeaponList->GetCurrentPrefab() : nullptr;
  if (!prefab || !weaponPoint) return nullptr;
  WeaponBase019* weapon = engine::Instantiate(prefab, weaponPoint->position(), weaponPoint->rotation());
  if (!weapon) return nullptr;
  WeaponData weaponData;
  // May be null: Player019 and Player020 pass none, Player022 passes its parent.
  weaponData.BulletOwner = bulletOwner;
  weaponData.MainCamera = data.MainCamera;
  weaponData.WeaponPoint = weaponPoint;
  weaponData.IsShowHitMaker = data.IsShowHitMarker;
  // The weapon gets its data before it is put under the level.
  weapon->ManualStart(weaponData);
  weapon->transform()->SetParent(level, true);
  return weapon;
}

}  // namespace game

/*
 * Drives a weapon and its sight from the pointer state handed in on each fixed update. ManualStart
 * creates the weapon and hides the sight; after that a held pointer aims both at the ray's hit
 * point, and a released one shoots if the weapon reports that it is aiming.
 */
#include "game/combat/Player014.h"

#include <algorithm>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitMarkerManager.h"
#include "game/combat/PlayerAim.h"
#include "game/combat/WeaponBase.h"

namespace game {

ZV_DEFINE_TYPE(Player014)
void Player014::Describe(engine::Fields<Player014>& f) {
  f.Field("weaponPrefab", &Player014::weaponPrefab)
      .Field("weaponSpawnPoint", &Player014::weaponSpawnPoint)
      .Field("targetSight", &Player014::targetSight);
}

void Player014::ManualStart(const game::PlayerData& playerData) {
  PlayerData = playerData;
  engine::Transform* at = weaponSpawnPoint ? weaponSpawnPoint.get() : transform();
  if (weaponPrefab) {
    // The spawn point gives only the pose; the weapon is parented to the player itself.
    _weapon = engine::Instantiate(weaponPrefab.get(), at->position(), at->rotation(), transform());
  } else {
    engine::Debug::LogError("Player014: " + gameObject()->name() + " has no weapon template");
  }
  if (!targetSight) targetSight = GetComponentInChildren<TargetSight>(true);
  if (targetSight) {
    targetSight->ManualStart();
    targetSight->Disable();  // shown only while aiming
  }
}

void Player014::ManualFixedUpdate(float, bool pointerDown, engine::Vector2 pointer) {
  if (!_weapon) return;
  if (pointerDown) {
    // Turns the normalised pointer back into pixels: on a 1080 by 1920 screen, (0.5, 0.8) becomes
    // (540, 864).
    const float side = static_cast<float>(std::min(engine::Screen::width(), engine::Screen::height()));
    engine::RaycastHit hit;
    engine::Ray ray;
    if (!CameraRayTest(PlayerData.MainCamera.get(), engine::PhysicsScene::Main(), pointer * side, hit, ray,
                       std::numeric_limits<float>::infinity(), kDefaultRaycastLayers)) {
      // When the ray meets nothing, weapon and sight keep their last aim, and a release can still
      // shoot there.
      return;
    }
    _weapon->Aim(hit.point);
    if (targetSight) {
      targetSight->Enable();
      targetSight->UpdateSight(hit.point, hit.normal);
    }
  } else if (_weapon->IsAiming) {
    _weapon->Shoot();
    if (targetSight) targetSight->Disable();
  }
}

}  // namespace game

/*
 * Aims and shoots along camera rays, using two projectiles for a shot. A dummy flies from the
 * camera along the line of aim, while the weapon fires the visible one with a flight time worked
 * out from the same ray. The dummy's collisions are handed to the visible projectile, so the hit
 * follows the aim and not the muzzle's position. InputReceiverBase feeds Aiming and Shoot once
 * ManualStart has linked it.
 */
#include "game/combat/Player018.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/InputReceiver.h"
#include "game/combat/PlayerAim.h"
#include "game/combat/Projectile017.h"
#include "game/combat/WeaponBase017.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

namespace {
// Without a hit the shot's flight time is this long.
constexpr float kMissTimeToHit = 10;
}  // namespace

ZV_DEFINE_TYPE(Player018)
void Player018::Describe(engine::Fields<Player018>& f) {
  f.Field("weaponPrefab", &Player018::weaponPrefab)
      .Field("weaponSpawnPoint", &Player018::weaponSpawnPoint)
      .Field("dummyProjectilePrefab", &Player018::dummyProjectilePrefab)
      .Field("weaponRange", &Player018::weaponRange);
}

void Player018::ManualStart(const game::PlayerData& playerData) {
  PlayerData = playerData;
  // Its own crosshair replaces the level's.
  PlayerData.Crosshair = GetComponentInChildren<CrosshairBase>(true);
  // Runs after the crosshair swap, because it works from the PlayerData passed in here.
  SetCameraController(StartControllerAndCrosshair(gameObject(), PlayerData, nullptr));
  engine::Transform* at = weaponSpawnPoint ? weaponSpawnPoint.get() : transform();
  if (weaponPrefab) {
    _weapon = engine::Instantiate(weaponPrefab.get(), at->position(), at->rotation(), at);
    if (_weapon) _weapon->ManualStart();
  } else {
    engine::Debug::LogError("Player018: " + gameObject()->name() + " has no weapon template");
  }
  if (auto* receiver = GetComponentInChildren<InputReceiverBase>(true)) receiver->ManualStart(this);
}

void Player018::Aiming(engine::Vector2 pointer) {
  if (!CanInput || !PlayerData.MainCamera) return;
  engine::RaycastHit hit;
  engine::Ray ray;
  engine::Vector3 point, normal;
  if (CameraRayTest(PlayerData.MainCamera.get(), engine::PhysicsScene::Main(), pointer, hit, ray, weaponRange,
                    kDefaultRaycastLayers)) {
    point = hit.point;
    normal = hit.normal;
  } else {
    // A blank hit keeps ReportAimedPart from seeing a part that was not met. The aim point becomes
    // the far end of the range, with a normal facing back along the ray.
    hit = engine::RaycastHit();
    point = ray.origin + ray.direction * weaponRange;
    normal = ray.direction * -1.0f;
  }
  if (PlayerData.Crosshair) PlayerData.Crosshair->ManualUpdate(point, normal);
  if (_weapon) _weapon->Aim(point);
  ReportAimedPart(_aimingPart, nullptr, hit, point);
}

void Player018::Shoot(engine::Vector2 pointer) {
  if (!CanInput || !PlayerData.MainCamera || !_weapon) return;
  if (!dummyProjectilePrefab) {
    if (!_warnedNoDummy) {
      engine::Debug::LogError("Player018: " + gameObject()->name() + " has no dummy projectile template; no shot");
      // The error is logged once per player, though each later attempt is still refused.
      _warnedNoDummy = true;
    }
    return;
  }
  engine::RaycastHit hit;
  engine::Ray ray;
  bool met = CameraRayTest(PlayerData.MainCamera.get(), engine::PhysicsScene::Main(), pointer, hit, ray, weaponRange,
                           kDefaultRaycastLayers);
  const engine::Vector3 from = PlayerData.MainCamera->transform()->position();
  // Aimed from the camera's position through the hit point; on a miss the ray's own direction is
  // used.
  engine::Vector3 dir = met ? (hit.point - from).normalized() : ray.direction;

  const ProjectileBase* shotTemplate = _weapon->projectilePrefab.get();
  DummyProjectile* dummy =
      engine::Instantiate(dummyProjectilePrefab.get(), from, engine::Quaternion::identity(), transform());
  if (dummy) {
    dummy->ManualStart(shotTemplate);
    dummy->Launch(dir, 0);
  }
  float speed = shotTemplate ? shotTemplate->InitialVelocity() : 0;
  // A hit 30 away at speed 60 gives 0.5 seconds. A miss, or a template without speed, uses the
  // fixed time, which also avoids dividing by zero.
  float timeToHit = met && speed > 0 ? engine::Vector3::Distance(from, hit.point) / speed : kMissTimeToHit;

  // Ends the aimed-part state before firing, since the release finishes the aim.
  EndAimedPart(_aimingPart, nullptr);
  ProjectileBase* shot = _weapon->Fire(timeToHit);
  if (dummy && shot) {
    // The dummy may collide after the visible projectile is gone, so the callback holds a handle
    // and tests it instead of keeping a raw pointer.
    engine::Handle<ProjectileBase> visible = shot;
    dummy->OnHit.push_back([visible](const engine::Collision& collision) {
      if (visible) visible->OnHit(collision);
    });
  }
}

}  // namespace game

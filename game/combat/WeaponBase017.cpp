/*
 * Fires one freshly instantiated projectile per shot from a weapon that Aim turns. A concrete
 * weapon supplies Fire; Pistol017 passes it straight to LaunchProjectile, which makes the
 * projectile, sends it along the muzzle's forward axis and sets off the effects. The shot follows
 * the pose the weapon has at that moment, so Aim has to come before Fire.
 */
#include "game/combat/WeaponBase017.h"

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraShake.h"
#include "game/combat/ProjectileBase.h"
#include "game/combat/WeaponBase.h"

namespace game {

ZV_DEFINE_TYPE(WeaponBase017)
void WeaponBase017::Describe(engine::Fields<WeaponBase017>& f) {
  f.Field("projectilePrefab", &WeaponBase017::projectilePrefab)
      .Field("projectileSpawnPoint", &WeaponBase017::projectileSpawnPoint)
      .Field("muzzleFlashPrefab", &WeaponBase017::muzzleFlashPrefab)
      .Field("animator", &WeaponBase017::animator)
      .Field("audioSource", &WeaponBase017::audioSource)
      .Field("cameraShake", &WeaponBase017::cameraShake);
}

ZV_DEFINE_TYPE(Pistol017)
void Pistol017::Describe(engine::Fields<Pistol017>&) {}

int WeaponBase017::FireKey() {
  static const int key = engine::Animator::StringToHash("Fire");
  return key;
}

engine::Transform* WeaponBase017::Muzzle() const {
  return projectileSpawnPoint ? projectileSpawnPoint.get() : transform();
}

void WeaponBase017::ManualStart() {
  if (cameraShake) cameraShake->ManualStart(nullptr);
}

void WeaponBase017::Aim(engine::Vector3 point) {
  engine::Vector3 d = (point - Muzzle()->position()).normalized();
  // A point on the muzzle itself gives no direction, so the weapon keeps its rotation.
  if (d.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(d));
}

ProjectileBase* WeaponBase017::LaunchProjectile(float timeToHit) {
  if (!projectilePrefab) {
    // A missing template fails on every shot, so the flag limits the message to one per weapon.
    if (!_warnedNoProjectile) {
      engine::Debug::LogError("WeaponBase017: " + gameObject()->name() + " has no projectile template; nothing is fired");
      _warnedNoProjectile = true;
    }
    return nullptr;
  }
  engine::Transform* muzzle = Muzzle();
  ProjectileBase* projectile =
      engine::Instantiate(projectilePrefab.get(), muzzle->position(), engine::Quaternion::identity());
  if (!projectile) return nullptr;
  // The projectile joins the weapon's parent, not the weapon, so that later turns by Aim do not
  // swing it in flight.
  projectile->transform()->SetParent(transform()->parent(), true);
  projectile->Launch(muzzle->forward(), timeToHit);
  SpawnMuzzleFlash(muzzleFlashPrefab.get(), muzzle, 1.0f);
  if (audioSource) audioSource->Play();
  if (cameraShake) cameraShake->Shake();
  if (animator) animator->SetTrigger(FireKey());
  return projectile;
}

}  // namespace game

/*
 * Aims a weapon and fires it. Aim turns the whole weapon toward a point; Shoot spawns a projectile
 * at the shoot point, starts and launches it, then adds the animation, camera shake and muzzle
 * flash. The derived weapons run that same shot first and add sound or another shake, while the
 * free helpers accept missing parts and do nothing for them.
 */
#include "game/combat/WeaponBase.h"

#include "engine/animation/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraShake.h"
#include "game/combat/Projectile.h"

namespace game {

engine::GameObject* SpawnMuzzleFlash(const engine::ParticleSystem* prefab, engine::Transform* muzzle, float scale) {
  if (!prefab || !muzzle) return nullptr;
  engine::GameObject* flash =
      engine::Instantiate(prefab->gameObject(), muzzle->position(), muzzle->rotation(), muzzle);
  if (!flash) return nullptr;
  // Multiplies the prefab's own scale, so 0.5 halves the flash whatever size it was made.
  flash->transform()->SetLocalScale(flash->transform()->localScale() * scale);
  // The delay is the prefab's duration, so the flash removes itself after one run.
  engine::Destroy(flash, prefab->duration);
  return flash;
}

void ShakeCamera(CameraShake* shake) {
  if (!shake) return;
  // A shake without a controller is started on its first use, so weapons need no setup call for
  // it.
  if (!shake->Controller()) shake->ManualStart(nullptr);
  shake->Shake();
}

ZV_DEFINE_TYPE(WeaponBase)
void WeaponBase::Describe(engine::Fields<WeaponBase>& f) {
  f.Field("force", &WeaponBase::force)
      .Field("damage", &WeaponBase::damage)
      .Field("projectilePrefab", &WeaponBase::projectilePrefab)
      .Field("shootPoint", &WeaponBase::shootPoint)
      .Field("bulletHolePrefab", &WeaponBase::bulletHolePrefab)
      .Field("animator", &WeaponBase::animator)
      .Field("muzzleFlashPrefab", &WeaponBase::muzzleFlashPrefab)
      .Field("muzzleFlashScale", &WeaponBase::muzzleFlashScale)
      .Field("impulseSource", &WeaponBase::impulseSource);
}

int WeaponBase::Fire() {
  // Hashed on the first call and then shared by all weapons.
  static const int key = engine::Animator::StringToHash("Fire");
  return key;
}

engine::Transform* WeaponBase::ShootPoint() const { return shootPoint ? shootPoint.get() : transform(); }

void WeaponBase::Aim(engine::Vector3 point) {
  // Measured from the shoot point but applied to the weapon's own transform. A point right at the
  // muzzle has no direction and leaves the rotation alone.
  engine::Vector3 d = (point - ShootPoint()->position()).normalized();
  if (d.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(d));
  IsAiming = true;
}

void WeaponBase::Shoot() {
  IsAiming = false;
  // Without a template the shot ends here, before animation, shake and flash; the error is logged
  // once per weapon, not on every shot.
  if (!projectilePrefab) {
    if (!_warnedNoProjectile) {
      engine::Debug::LogError("WeaponBase: " + gameObject()->name() + " has no projectile template; nothing is fired");
      _warnedNoProjectile = true;
    }
    return;
  }
  engine::Transform* at = ShootPoint();
  Projectile* projectile = engine::Instantiate(projectilePrefab.get(), at->position(), at->rotation());
  if (projectile) {
    projectile->ManualStart(damage);
    // Attached beside the weapon, not under it, so turning the weapon doesn't drag a projectile in
    // flight; its world pose is kept.
    projectile->transform()->SetParent(transform()->parent(), true);
    projectile->Shoot(force);
  }
  if (animator) animator->SetTrigger(Fire());
  ShakeCamera(impulseSource.get());
  SpawnMuzzleFlash(muzzleFlashPrefab.get(), at, muzzleFlashScale);
}

void WeaponBase::PlayShootSound(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip) {
  if (source && clip) source->PlayOneShot(clip);
}

ZV_DEFINE_TYPE(Weapon014)
void Weapon014::Describe(engine::Fields<Weapon014>& f) {
  f.Field("shootSound", &Weapon014::shootSound).Field("audioSource", &Weapon014::audioSource);
}

void Weapon014::Shoot() {
  WeaponBase::Shoot();
  PlayShootSound(audioSource.get(), shootSound);
}

ZV_DEFINE_TYPE(Weapon016)
void Weapon016::Describe(engine::Fields<Weapon016>& f) {
  f.Field("shootSound", &Weapon016::shootSound).Field("audioSource", &Weapon016::audioSource);
}

void Weapon016::Shoot() {
  WeaponBase::Shoot();
  PlayShootSound(audioSource.get(), shootSound);
  // Comes on top of the impulseSource shake in the base shot, and does nothing when the weapon has
  // no CameraShake.
  ShakeCamera(GetComponent<CameraShake>());
}

}  // namespace game

#pragma once
// The oldest weapon family: the weapon turns toward the aim point and, when
// told to shoot, pushes a fresh projectile out of its shoot point.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class GameObject;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace game {

class CameraShake;
class Projectile;

// A flash copied at the muzzle's pose under the muzzle, its scale multiplied
// by scale, destroyed after its particle system's main duration.
engine::GameObject* SpawnMuzzleFlash(const engine::ParticleSystem* prefab, engine::Transform* muzzle, float scale);
// Shakes through the shake's controller; a shake nobody started looks for any
// controller in the scene first.
void ShakeCamera(CameraShake* shake);

class WeaponBase : public engine::Behaviour {
  ZV_TYPE(WeaponBase, engine::Behaviour)

 public:
  float force = 100;
  float damage = 10;
  bool IsAiming = false;
  engine::Handle<Projectile> projectilePrefab;
  engine::Handle<engine::Transform> shootPoint;
  engine::Handle<engine::ParticleSystem> bulletHolePrefab;  // kept for the templates; not used
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::ParticleSystem> muzzleFlashPrefab;
  float muzzleFlashScale = 0.5f;
  // The camera impulse made with every shot, optional.
  engine::Handle<CameraShake> impulseSource;

  static int Fire();  // the animator hash of "Fire"

  virtual void Shoot();
  virtual void Aim(engine::Vector3 point);

 protected:
  engine::Transform* ShootPoint() const;
  static void PlayShootSound(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip);

 private:
  bool _warnedNoProjectile = false;
};

// Plays its shot sound on every shot.
class Weapon014 : public WeaponBase {
  ZV_TYPE(Weapon014, WeaponBase)

 public:
  std::shared_ptr<engine::AudioClip> shootSound;
  engine::Handle<engine::AudioSource> audioSource;

  void Shoot() override;
};

// Plays its shot sound and shakes the camera through the CameraShake on its
// object on every shot.
class Weapon016 : public WeaponBase {
  ZV_TYPE(Weapon016, WeaponBase)

 public:
  std::shared_ptr<engine::AudioClip> shootSound;
  engine::Handle<engine::AudioSource> audioSource;

  void Shoot() override;
};

}  // namespace game

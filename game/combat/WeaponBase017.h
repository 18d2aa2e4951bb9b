#pragma once
// The older event-driven weapon family: each shot is a fresh projectile
// pushed out of the muzzle, with a flash, a sound and a camera shake.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Animator;
class AudioSource;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace game {

class CameraShake;
class ProjectileBase;

class WeaponBase017 : public engine::Behaviour {
  ZV_TYPE(WeaponBase017, engine::Behaviour)

 public:
  engine::Handle<ProjectileBase> projectilePrefab;
  engine::Handle<engine::Transform> projectileSpawnPoint;  // the muzzle
  engine::Handle<engine::ParticleSystem> muzzleFlashPrefab;
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::AudioSource> audioSource;
  engine::Handle<CameraShake> cameraShake;

  static int FireKey();  // the animator hash of "Fire"

  // The shake goes to any camera controller of the scene.
  virtual void ManualStart();
  // Shoots; returns the projectile made, or none.
  virtual ProjectileBase* Fire(float timeToHit) = 0;
  virtual ProjectileBase* LaunchProjectile(float timeToHit);
  virtual void Aim(engine::Vector3 point);

 protected:
  engine::Transform* Muzzle() const;

 private:
  bool _warnedNoProjectile = false;
};

class Pistol017 : public WeaponBase017 {
  ZV_TYPE(Pistol017, WeaponBase017)

 public:
  ProjectileBase* Fire(float timeToHit) override { return LaunchProjectile(timeToHit); }
};

}  // namespace game

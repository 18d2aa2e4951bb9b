#pragma once
// The current weapon family: held at the player's weapon point, aimed at a
// point, fired on release, with pooled projectiles and muzzle flashes.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectPool.h"

namespace engine {
class Animator;
class Camera;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace game {

class CameraShake;
class PooledParticle019;
class ProjectileBase019;
class SoundGeneratorBase;

enum class WeaponControlType { Tap = 0, Drag = 1 };
std::span<const engine::EnumName> DescribeEnum(WeaponControlType);

// What the player (or the weapon rack) hands a weapon at its start.
struct WeaponData {
  engine::Handle<engine::Transform> BulletOwner;
  engine::Handle<engine::Camera> MainCamera;
  engine::Handle<engine::Transform> WeaponPoint;
  bool IsShowHitMaker = false;
  bool HasPurchased = false;
  int Price = 0;
};

class WeaponBase019 : public engine::Behaviour {
  ZV_TYPE(WeaponBase019, engine::Behaviour)

 public:
  std::string weaponName;
  // What players read; the stored name above stays the weapon's key.
  std::string displayName;
  // Where the player holds this weapon, from its weapon point (in the point's
  // frame): long guns sit further out so their stocks stay in view.
  engine::Vector3 holdOffset;
  WeaponControlType controlType = WeaponControlType::Tap;
  engine::Handle<ProjectileBase019> projectilePrefab;
  engine::Handle<engine::Transform> projectileSpawnPoint;  // the muzzle
  engine::Handle<PooledParticle019> muzzleFlashPrefab;     // optional
  bool hasPurchased = false;

  const std::string& WeaponName() const { return weaponName; }
  // The shown name, or the stored one when none is given.
  const std::string& DisplayName() const { return displayName.empty() ? weaponName : displayName; }
  WeaponControlType ControlType() const { return controlType; }
  int Price() const { return price_; }
  void SetPrice(int value) { price_ = value; }

  virtual void ManualStart(const WeaponData& weaponData);
  virtual void ManualUpdate(float deltaTime, engine::Vector3 point);
  virtual void Aim(engine::Vector3 point);
  // Does nothing when no shot is pending: drivers call it on many frames.
  virtual void Fire(engine::Vector3 point);
  virtual void Launch(ProjectileBase019* projectile, engine::Vector3 point);
  virtual void BeginAutoFire();
  virtual void EndAutoFire();

  // (value, value, value, 1) on every renderer of the weapon, each its own tint.
  void SetBrightness(float value);

  // Read-outs for the rack, the player and tests.
  // Taken from the pool and not yet returned.
  std::vector<ProjectileBase019*> ActiveProjectiles() const;
  bool IsFiringNow() const { return IsFiring; }
  int LaunchCount() const { return _launchCount; }
  // Projectiles launched by every weapon since the program started.
  static long TotalLaunches();
  engine::Vector3 MuzzlePosition() const;

 protected:
  using FlashPool = engine::ObjectPool<engine::Handle<PooledParticle019>>;

  game::WeaponData WeaponData;
  bool IsFiring = false;
  static int FireKey();
  std::shared_ptr<engine::ObjectPool<engine::Handle<ProjectileBase019>>> ProjectilePool;
  engine::Vector3 ShootPoint;
  engine::RoutineHandle _autoFire;  // the demonstration routine, when running

  // A projectile from the pool, placed and at rest; none without a template.
  ProjectileBase019* TakeProjectile();
  // WeaponBase019::Fire without any subclass's pattern.
  void FireBase(engine::Vector3 point);
  void StopAutoFire();
  engine::Vector3 MainCameraPosition() const;

 private:
  int price_ = 0;
  engine::Handle<engine::Animator> _animator;
  engine::Handle<SoundGeneratorBase> _soundGeneratorBase;
  engine::Handle<CameraShake> _cameraShake;
  std::vector<engine::Handle<ProjectileBase019>> _activeProjectiles;
  std::shared_ptr<FlashPool> _muzzleFlashPool;
  std::vector<engine::Handle<engine::MeshRenderer>> _renderers;
  int _launchCount = 0;
  bool _warnedNoProjectile = false;
};

}  // namespace game

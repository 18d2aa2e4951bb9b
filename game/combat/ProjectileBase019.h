#pragma once
// The current projectile family: a visible projectile that flies from the
// muzzle as a trigger, and an invisible solid copy that flies from the camera
// along the aim ray. Both reach the aim point together; only the copy hits.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/ObjectPool.h"
#include "game/combat/ProjectileBase.h"

namespace engine {
class Collider;
class GameObject;
class ParticleSystem;
class Rigidbody;
class TrailRenderer;
class Transform;
}  // namespace engine

namespace game {

class Explosive;
class ProjectileBase019;
struct HitInfo;

// Handles, so a pool never touches a projectile its level already destroyed.
using ProjectilePool019 = engine::ObjectPool<engine::Handle<ProjectileBase019>>;

class ProjectileBase019 : public ProjectileBase {
  ZV_TYPE(ProjectileBase019, ProjectileBase)

 public:
  engine::Handle<engine::Rigidbody> _rigidbody;

  ProjectileBase019* Dummy() const { return dummy_.get(); }
  bool IsLaunched() const { return IsLaunched_; }
  float LifeTime() const { return LifeTime_; }
  bool IsShowHitMaker() const { return IsShowHitMaker_; }
  engine::Transform* Owner() const { return Owner_.get(); }

  virtual void ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool, bool isShowHitMaker);
  virtual void ManualUpdate(float deltaTime);
  virtual void Launch(engine::Vector3 point);
  using ProjectileBase::Launch;
  virtual void Init(engine::Vector3 position);
  virtual ProjectileBase019* CreateDummy(engine::Transform* owner);

  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  engine::Handle<engine::GameObject> bloodDecalPrefab;
  engine::Handle<engine::GameObject> bulletHolePrefab;
  std::weak_ptr<ProjectilePool019> Pool;
  engine::Handle<engine::Collider> _collider;
  engine::Handle<engine::ParticleSystem> _trailEffect;
  engine::Handle<engine::Transform> Owner_;
  engine::Handle<engine::Transform> trail;
  bool IsLaunched_ = false;
  float LifeTime_ = 0;
  bool IsShowHitMaker_ = false;
  // The copy's: along the aim ray, the way its hit pushes.
  engine::Vector3 _flightDirection;

  // Back to the weapon's pool (which deactivates it); without a pool, just off.
  void ReturnToPool();
  // Builds the HitInfo and damages the part, when the collider hit is one.
  // Returns the part's object, or none.
  bool DamagePart(const engine::Collision& collision);
  // A mark of the template's own size on the surface hit, facing into it.
  void PlaceDecal(const engine::GameObject* decal, const engine::Collision& collision);
  void PlaceHitEffect(const engine::Collision& collision);
  // Called on the copy right after it is made; subclasses pick up their own parts.
  virtual void SetUpDummy() {}

 private:
  engine::Handle<ProjectileBase019> dummy_;
};

// Bullets that keep their trail until it fades and report hits for markers.
class Projectile022 : public ProjectileBase019 {
  ZV_TYPE(Projectile022, ProjectileBase019)

 public:
  float ReleaseTime() const { return _releaseTime; }

  void ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool, bool isShowHitMaker) override;
  void ManualUpdate(float deltaTime) override;
  void Launch(engine::Vector3 point) override;
  using ProjectileBase019::Launch;
  void Init(engine::Vector3 position) override;
  void OnCollisionEnter(const engine::Collision& collision) override;

 private:
  engine::Handle<engine::TrailRenderer> _trailRenderer;
  std::vector<engine::Handle<engine::ParticleSystem>> _trailParticles;
  float _releaseTime = 0;
  bool _awaitingRelease = false;
};

class ChargeProjectile : public ProjectileBase019 {
  ZV_TYPE(ChargeProjectile, ProjectileBase019)

 public:
  virtual void Charging(float ratio);
};

// Grows with the charge; the copy, which hits, carries the charged damage.
class ChargeRifleProjectile : public ChargeProjectile {
  ZV_TYPE(ChargeRifleProjectile, ChargeProjectile)

 public:
  float maxScale = 2;

  void ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool, bool isShowHitMaker) override;
  void Init(engine::Vector3 position) override;
  void Charging(float ratio) override;
  void SetDamage(float amount) { damage = amount; }
  void SetForcePower(float amount) { forcePower = amount; }

 private:
  float _maxDamage = 0;
  float _maxForcePower = 0;
  engine::Vector3 _initialScale = engine::Vector3::one();
};

// A rocket: its copy explodes through the Explosive on it.
class RPGProjectile : public ProjectileBase019 {
  ZV_TYPE(RPGProjectile, ProjectileBase019)

 public:
  Explosive* GetExplosive() const { return _explosive.get(); }

  void ManualUpdate(float deltaTime) override;
  void Launch(engine::Vector3 point) override;
  using ProjectileBase019::Launch;
  void Init(engine::Vector3 position) override;
  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void SetUpDummy() override;

 private:
  engine::Handle<Explosive> _explosive;
};

}  // namespace game

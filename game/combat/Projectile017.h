#pragma once
// The projectiles of the event-driven older player: the visible one flies from
// the muzzle; the invisible dummy leaves the camera along the aim ray, takes
// the template's body and damage, does the hitting and tells the visible one.
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "game/combat/ProjectileBase.h"

namespace game {

class Projectile017 : public ProjectileBase {
  ZV_TYPE(Projectile017, ProjectileBase)
};

class DummyProjectile : public ProjectileBase {
  ZV_TYPE(DummyProjectile, ProjectileBase)

 public:
  // Told of the dummy's first hit: the visible projectile places its mark.
  std::vector<std::function<void(const engine::Collision&)>> OnHit;

  // Takes the body settings, speed, damage and push of the projectile
  // template it stands in for.
  void ManualStart(const ProjectileBase* from);
  // An impulse of direction × the copied speed; lifeTime is not used.
  void Launch(engine::Vector3 direction, float lifeTime) override;

  // The copied damage (the template's), not this object's own setting.
  float Damage() const { return _damage; }
  float InitialVelocityCopied() const { return _initialVelocity; }
  float ForcePowerCopied() const { return _forcePower; }

  void OnCollisionEnter(const engine::Collision& collision) override;

 private:
  engine::Rigidbody* Body();

  float _initialVelocity = 0;
  float _damage = 0;
  float _forcePower = 0;
  engine::Vector3 _launchVelocity;
};

}  // namespace game

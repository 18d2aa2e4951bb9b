#pragma once
// The base of every projectile: its body, flight speed, damage and the marks
// it leaves.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
class ParticleSystem;
class Rigidbody;
class SphereCollider;
}  // namespace engine

namespace game {

class ProjectileBase : public engine::Behaviour {
  ZV_TYPE(ProjectileBase, engine::Behaviour)

 public:
  engine::Handle<engine::Rigidbody> rigidbody;
  engine::Handle<engine::SphereCollider> collider;
  float initialVelocity = 10;
  float damage = 10;
  float forcePower = 10;
  engine::Handle<engine::ParticleSystem> hitEffectPrefab;
  std::vector<engine::Handle<engine::GameObject>> decalPrefabs;
  engine::Handle<engine::GameObject> holeEffectPrefab;

  engine::Rigidbody* Rigidbody() const { return rigidbody.get(); }
  engine::SphereCollider* Collider() const { return collider.get(); }
  float InitialVelocity() const { return initialVelocity; }
  float Damage() const { return damage; }
  float ForcePower() const { return forcePower; }
  engine::ParticleSystem* HitEffectPrefab() const { return hitEffectPrefab.get(); }
  const std::vector<engine::Handle<engine::GameObject>>& DecalPrefabs() const { return decalPrefabs; }
  engine::GameObject* HoleEffectPrefab() const { return holeEffectPrefab.get(); }

  virtual void Launch(engine::Vector3 direction, float lifeTime);
  virtual void OnHit(const engine::Collision& collision);

  // Projectiles active and enabled in any running world. With none, nothing
  // near an enemy's head can be a projectile, so the bodies skip the search.
  static int ActiveCount() { return activeCount_; }

 protected:
  void OnEnable() final;
  void OnDisable() final;

 private:
  static inline int activeCount_ = 0;
};

}  // namespace game

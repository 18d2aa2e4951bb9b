#pragma once
// The older weapon family's projectile: a pushed body whose hits ragdoll
// parts turn into damage.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
class ParticleSystem;
class Rigidbody;
}  // namespace engine

namespace game {

class Projectile : public engine::Behaviour {
  ZV_TYPE(Projectile, engine::Behaviour)

 public:
  engine::Handle<engine::Rigidbody> rigidbody;
  engine::Handle<engine::ParticleSystem> bulletHolePrefab;
  float Damage = 0;

  void ManualStart(float damage) { Damage = damage; }
  // Pushes the projectile along its forward axis.
  void Shoot(float force);

  void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace game

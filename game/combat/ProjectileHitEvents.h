#pragma once
// Props that react when a projectile hits them.
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/HitResult.h"

namespace engine {
class Rigidbody;
}

namespace game {

class ImpactGenerator;

// Older weapons' projectiles only.
class ProjectileHitEvent : public engine::Behaviour {
  ZV_TYPE(ProjectileHitEvent, engine::Behaviour)

 public:
  engine::SceneEvent<HitResult> onEnter;
  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void Start() override;

 private:
  engine::Handle<ImpactGenerator> _impactGenerator;
};

// Any projectile, the current weapons' invisible copies included.
class ProjectileHitEvent017 : public engine::Behaviour {
  ZV_TYPE(ProjectileHitEvent017, engine::Behaviour)

 public:
  float impactMultiplier = 1;
  engine::SceneEvent<HitResult> onEnter;
  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void Start() override;

 private:
  engine::Handle<ImpactGenerator> _impactGenerator;
  engine::Handle<engine::Rigidbody> _rigidbody;
};

// A marker a layout puts on things meant to be shot at; it does nothing itself.
class Target : public engine::Behaviour {
  ZV_TYPE(Target, engine::Behaviour)
};

}  // namespace game

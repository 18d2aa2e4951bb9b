#pragma once
// Small level props: kill volumes, damage markers, push and spin helpers, the
// wind blower and the holder.
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

// Breaks every ragdoll part that enters its trigger volume.
class DeathTrigger : public engine::Behaviour {
  ZV_TYPE(DeathTrigger, engine::Behaviour)

 public:
  void OnTriggerEnter(engine::Collider* other) override;
};

// Marks a surface that hurts ragdoll parts touching it.
class DamageObject : public engine::Behaviour {
  ZV_TYPE(DamageObject, engine::Behaviour)

 public:
  float damageMultiplier = 1;
  float DamageMultiplier() const { return damageMultiplier; }
};

// Spins its body on request (scene events).
class RandomTorque : public engine::Behaviour {
  ZV_TYPE(RandomTorque, engine::Behaviour)

 public:
  // An angular impulse of a random point in the unit ball times `torque`.
  void GenerateRandomTorque(float torque);

 protected:
  void Start() override;

 private:
  engine::Handle<engine::Rigidbody> _rigidbody;
};

// Blows `target` upwards while the rotor spins faster than 10 rad/s.
class WindGenerator : public engine::Behaviour {
  ZV_TYPE(WindGenerator, engine::Behaviour)

 public:
  static constexpr float kMinAngularSpeed = 10;

  engine::Handle<engine::Rigidbody> centerRigidbody;
  engine::Handle<engine::Rigidbody> target;
  float windForce = 1;
  engine::SceneEvent<> onWindGenerated;  // once per spin-up

 protected:
  void Update() override;

 private:
  bool _hasGenerated = false;
};

// Keeps `initialThing` under itself (kinematic) until Release hands it to
// `objectHolder`.
class HoldThing : public engine::Behaviour {
  ZV_TYPE(HoldThing, engine::Behaviour)

 public:
  engine::Handle<engine::Transform> initialThing;
  engine::Handle<engine::Transform> objectHolder;

  void Hold(engine::Transform* thing);
  void Release();

 protected:
  void Awake() override;
};

}  // namespace game

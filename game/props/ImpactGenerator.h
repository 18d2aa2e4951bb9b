#pragma once
// Turns a hit into a push on the prop's own body.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/HitResult.h"

namespace engine {
class Rigidbody;
}

namespace game {

class ImpactGenerator : public engine::Behaviour {
  ZV_TYPE(ImpactGenerator, engine::Behaviour)

 public:
  float impactMultiplier = 1;

  void GenerateImpact(engine::Vector3 force);
  void GenerateImpact(const HitResult& hitResult);

 protected:
  void Start() override;

 private:
  engine::Handle<engine::Rigidbody> _rigidbody;
};

}  // namespace game

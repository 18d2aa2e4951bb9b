#pragma once
// The plain part with shock: every hit also lowers the spring it recovers
// toward and adds a shock that holds the spring down while it decays. Made for
// ActiveRagdoll2, which steps it.
#include "game/ragdoll/ActiveRagdollPart.h"

namespace game {

class ActiveRagdollPart2 : public ActiveRagdollPart {
  ZV_TYPE(ActiveRagdollPart2, ActiveRagdollPart)

 public:
  float shockMultiplier = 1;
  float shockFactor = 1;
  float recoverySpeed = 1;  // per second
  float targetSpringModifier = 10;

  using ActiveRagdollPart::ManualStart;
  void ManualStart(engine::Transform* root, EnemyBase* enemy) override;
  void ManualFixedUpdate(float deltaTime) override;
  void ReceiveDamage(float amount, const HitInfo& hitInfo) override;
  void Break() override;

  float Shock() const { return _shock; }
  float TargetSpring() const { return _targetSpring; }

 private:
  float _shock = 0;
  float _targetSpring = 0;
};

}  // namespace game

/*
 * Starting stores the joint's start spring as the target. Hits lower that target and add shock,
 * and each fixed step writes target * exp(-shockFactor * shock) to the joint before the shock
 * decays, so a hit acts at full strength for one step.
 */
#include "game/ragdoll/ShockRagdollPart.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "game/combat/HitInfo.h"
#include "game/enemy/EnemyBase.h"

namespace game {

ZV_DEFINE_TYPE(ActiveRagdollPart2)
void ActiveRagdollPart2::Describe(engine::Fields<ActiveRagdollPart2>& f) {
  f.Field("shockMultiplier", &ActiveRagdollPart2::shockMultiplier)
      .Field("shockFactor", &ActiveRagdollPart2::shockFactor)
      .Field("recoverySpeed", &ActiveRagdollPart2::recoverySpeed)
      .Field("targetSpringModifier", &ActiveRagdollPart2::targetSpringModifier);
}

void ActiveRagdollPart2::ManualStart(engine::Transform* root, EnemyBase* enemy) {
  ActiveRagdollPart::ManualStart(root, enemy);
  _targetSpring = StartSpring();
}

void ActiveRagdollPart2::ManualFixedUpdate(float deltaTime) {
  if (!Rigidbody || !joint) return;
  SetPhysics(Rigidbody->drag(), Rigidbody->angularDrag(), _targetSpring * std::exp(-shockFactor * _shock),
             joint->slerpDrive().positionDamper);
  // At recoverySpeed 1 and a step of 0.02 s, 2% of the shock goes each step.
  _shock *= 1 - recoverySpeed * deltaTime;
}

void ActiveRagdollPart2::ReceiveDamage(float amount, const HitInfo& hitInfo) {
  ActiveRagdollPart::ReceiveDamage(amount, hitInfo);
  if (CurrentHealth() > 0) {
    // The loss fades with the enemy's health: by default a hit of 10 costs about 0.67 at health 5,
    // but 100 at health 0 or without an enemy.
    float enemyHealth = Enemy ? Enemy->CurrentHealth : 0;
    // A drive spring below 0 is refused by the joint: the loss stops at 0.
    _targetSpring = std::max(0.0f, _targetSpring - targetSpringModifier * amount * std::exp(-enemyHealth));
  } else {
    _targetSpring = 0;
  }
  _shock += shockMultiplier * amount;
}

void ActiveRagdollPart2::Break() {
  _targetSpring = 0;
  ActiveRagdollPart::Break();
}

}  // namespace game

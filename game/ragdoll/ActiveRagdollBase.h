#pragma once
// The body of an active ragdoll as the enemy sees it: started once, stepped
// every physics step, let go when the enemy dies.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/PartType.h"

namespace engine {
class Transform;
}

namespace game {

class EnemyBase;

class ActiveRagdollBase : public engine::Behaviour {
  ZV_TYPE(ActiveRagdollBase, engine::Behaviour)

 public:
  engine::Handle<EnemyBase> Enemy;
  float CurrentHealth = 0;
  bool IsActiveLookAtAimedPoint = false;
  bool IsGrounded = false;
  bool ApplyDamageByOther = false;
  float fallingToDeathForce = 500;
  float FallingToDeathForce() const { return fallingToDeathForce; }

  virtual void ManualStart(EnemyBase* enemy, bool fixLookAt, bool applyDamageByOther);
  virtual void ManualUpdate(float deltaTime, bool isLanding);
  virtual void ManualFixedUpdate(float deltaTime, bool isLanding);
  virtual void Disable(float duration);
  virtual void UpdateOffsetRotation(engine::Transform* target);
  virtual void ReceiveDamage(float amount, game::PartType partType, engine::Vector3 hitPoint);
  virtual void SetLookDirection(bool value, engine::Vector3 point);
  virtual void SetActiveScared(bool value);
  virtual void SetActiveLookAtAimedPoint(bool value);
  virtual void Land();
  virtual void InAIr();
};

}  // namespace game

#pragma once
// The physics bones of the reactive bodies. Besides keeping a health and
// passing damage on through the body, a part weakens its joint spring for good
// when hurt (and a set of neighbours with it), carries a shock that holds the
// spring down for a while and decays, and breaks when health or spring runs
// out.
//
// ReactiveRagdollPart holds what the forms share. ActiveRagdollPart023 is the
// full form (splitting, falls, impact damage, ground test);
// ActiveRagdollPart017 the earlier form without them; ActiveRagdollPart019
// the twin of 017 made for ActiveRagdoll019.
#include <vector>

#include "engine/core/Routine.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace engine {
class GameObject;
class ParticleSystem;
}  // namespace engine

namespace game {

class ActiveRagdoll019;

class ReactiveRagdollPart : public ActiveRagdollPartBase {
  ZV_TYPE(ReactiveRagdollPart, ActiveRagdollPartBase)

 public:
  // Settings.
  float maxHealth = 100;
  float damageMultiplier = 1;
  // Scales the damage that weakens joints: once when handing it on, again inside.
  float relativeDamageMultiplier = 0.5f;
  float minDrag = 1;
  float minAngularDrag = 0.1f;
  float forceMultiplier = 1;
  float shockMultiplier = 1;
  float shockFactor = 1;
  float recoverySpeed = 1;  // per second
  float targetSpringModifier = 10;
  std::vector<engine::Handle<ActiveRagdollPartBase>> relativeParts;  // weakened together, one level deep
  engine::SceneEvent<> onBreak;

  using ActiveRagdollPartBase::ManualStart;
  void ManualStart(ActiveRagdollBase* activeRagdoll) override;
  void ManualFixedUpdate(float deltaTime) override;
  void Sync(engine::Transform* from) override;
  void SetDrag(float drag, float angularDrag) override;
  void WeakJoint(float amount, bool isRoot) override;
  void OnBeginAimed(engine::Vector3 point, game::PartType type) override;
  void OnEndAimed() override;
  void SetLookAt(bool value) override;
  void ReceiveDamage(float amount, const HitInfo& hitInfo) override;
  using ActiveRagdollPartBase::ApplyForce;
  void ApplyForce(engine::Vector3 force, engine::Vector3 position) override;
  void ApplyForce(const HitResult& hitResult) override;
  void ForceDamage(float damage, const HitResult& hitResult) override;
  void RecoverJointDrive(float deltaTime);

  float CurrentHealth() const { return _currentHealth; }
  bool IsBroken() const { return _isBroken; }
  float Shock() const { return _shock; }
  float TargetSpring() const { return _targetSpring; }
  bool CanLookAt() const { return _canLookAt; }
  ActiveRagdollBase* Body() const { return _activeRagdoll.get(); }

 protected:
  // The joint this form drives and the body it pushes.
  virtual engine::ConfigurableJoint* DriveJoint() const;
  virtual engine::Rigidbody* DriveBody() const;
  // The body's health mirror the weakening reads.
  virtual float BodyHealth() const;
  // Whether pose copying and damage still reach this part.
  virtual bool Follows() const { return true; }
  // The point reported for forced damage.
  virtual engine::Vector3 ForcedHitPoint(const HitResult& hitResult) const;
  // The shared start once the body and enemy are known.
  void StartPart(ActiveRagdollBase* activeRagdoll, EnemyBase* enemy);
  // Whether the part still has a drive to break.
  bool CanBreak() const;
  // Drive off for good: health and spring 0, spring and damper 0.
  void BreakDrive();
  // The head is turned, not driven.
  virtual bool TurnedNotDriven() const { return false; }
  // A hit by a plain projectile of the older family; false when the other is none.
  bool TakePlainProjectileHit(const engine::Collision& collision);
  void SetPhysicsSlot(float drag, float angularDrag, float spring, float damper) override;

  float _currentHealth = 0;
  bool _isBroken = false;
  float _shock = 0;
  float _targetSpring = 0;
  bool _canLookAt = false;
  engine::Quaternion _lookRotation;
  engine::Quaternion _startRotation;
  engine::Handle<ActiveRagdollBase> _activeRagdoll;
  engine::Handle<EnemyBase> _enemy;
};

// The full form.
class ActiveRagdollPart023 : public ReactiveRagdollPart {
  ZV_TYPE(ActiveRagdollPart023, ReactiveRagdollPart)

 public:
  float impulseToApplyDamageByOther = 5;
  bool canSplit = false;  // breaking detaches the limb from the body
  bool receiveDamageByOther = true;
  bool canSync = true;  // CanSync at start

  void ManualStart(ActiveRagdollBase* activeRagdoll) override;
  void Break() override;
  // A ray 0.2 straight down from the part; the body hears of a change only.
  void CheckGround() override;
  void CheckFallingToDeath(engine::Vector3 impulse);

  bool IsSplit() const { return _isSplit; }
  const std::vector<engine::Handle<ActiveRagdollPartBase>>& ChildParts() const { return _childParts; }

  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  bool Follows() const override { return CanSync; }
  bool TurnedNotDriven() const override { return partType == game::PartType::Head; }
  engine::Vector3 ForcedHitPoint(const HitResult& hitResult) const override;

 private:
  void Split();

  std::vector<engine::Handle<ActiveRagdollPartBase>> _childParts;
  bool _isSplit = false;
};

// The earlier form: its own `joint` setting, always follows the pose (no
// head case), hurt only by plain projectiles, breaks without splitting and
// without raising onBreakPart.
class ActiveRagdollPart017 : public ReactiveRagdollPart {
  ZV_TYPE(ActiveRagdollPart017, ReactiveRagdollPart)

 public:
  engine::Handle<engine::ConfigurableJoint> joint;
  // Kept for the assets that set them; nothing uses them.
  engine::Handle<engine::ParticleSystem> hitEffectPrefab;
  float hitEffectScale = 0.2f;
  engine::Handle<engine::GameObject> bulletHolePrefab;

  void Break() override;
  // Follow the rotation facing this world direction instead of the pose.
  void SetLookDirection(engine::Vector3 worldDirection);
  void ApplyTorque(engine::Vector3 torque);

  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  engine::ConfigurableJoint* DriveJoint() const override { return joint.get(); }
  engine::Rigidbody* DriveBody() const override;
};

// The twin of 017 for ActiveRagdoll019: started only through its own
// two-argument start (the bodies' one-argument start leaves it unstarted),
// reads that body's own health mirror and look-at flag, can slacken over time,
// and aiming at it steers the body directly.
class ActiveRagdollPart019 : public ActiveRagdollPart017 {
  ZV_TYPE(ActiveRagdollPart019, ActiveRagdollPart017)

 public:
  using ActiveRagdollPart017::ManualStart;
  void ManualStart(ActiveRagdoll019* activeRagdoll, EnemyBase* enemy);
  void ManualStart(ActiveRagdollBase* activeRagdoll) override;  // the interface's: only finds the components
  void DecreaseJointDrive(float duration) override;
  void OnBeginAimed(engine::Vector3 point, game::PartType type) override;
  void OnEndAimed() override;

  float MaxSpring() const { return _maxSpring; }
  float MinSpring() const { return _minSpring; }
  bool IsStarted() const { return _isStarted; }

 protected:
  float BodyHealth() const override;

 private:
  engine::Routine CoDecreaseJointDrive(float duration);
  ActiveRagdoll019* TypedBody() const;

  float _maxSpring = 0;
  float _minSpring = 0;
  bool _isStarted = false;
};

}  // namespace game

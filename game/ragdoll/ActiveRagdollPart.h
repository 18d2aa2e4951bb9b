#pragma once
// The plain ragdoll part: follows the pose through its joint's target, loses
// drive strength with its health, and passes damage on to its enemy.
#include "engine/core/Routine.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace engine {
class GameObject;
class ParticleSystem;
}

namespace game {

class ActiveRagdollPart : public ActiveRagdollPartBase {
  ZV_TYPE(ActiveRagdollPart, ActiveRagdollPartBase)

 public:
  float maxHealth = 100;
  float damageMultiplier = 1;
  engine::Handle<engine::ConfigurableJoint> joint;
  float minDrag = 1;
  float minAngularDrag = 0.1f;
  float forceMultiplier = 1;
  engine::Handle<engine::ParticleSystem> hitEffectPrefab;
  float hitEffectScale = 0.2f;
  engine::Handle<engine::GameObject> bulletHolePrefab;
  engine::SceneEvent<> onBreak;
  // A hit makes the joint give way: its spring drops to this share of what the
  // part's health allows and comes back over flinchTime seconds.
  float flinchSpring = 0.0f;
  float flinchTime = 0.4f;

  using ActiveRagdollPartBase::ManualStart;
  void ManualStart(engine::Transform* root, EnemyBase* enemy) override;
  void Sync(engine::Transform* from) override;
  void SetDrag(float drag, float angularDrag) override;
  void DecreaseJointDrive() override;
  void DecreaseJointDrive(float duration) override;
  void Break() override;
  void ReceiveDamage(float amount, const HitInfo& hitInfo) override;
  using ActiveRagdollPartBase::ApplyForce;
  void ApplyForce(engine::Vector3 force, engine::Vector3 position) override;
  void ApplyForce(const HitResult& hitResult) override;
  void ForceDamage(float damage, const HitResult& hitResult) override;
  // The joint gives way at once and takes the pose back over flinchTime
  // (weapon hits; a later hit starts it again), with the bones right below.
  void Flinch(bool withBonesBelow = true);
  bool IsFlinching() const { return static_cast<bool>(_flinch); }
  // Not the base's slot: that one stays empty.
  void SetPhysics(float drag, float angularDrag, float spring, float damper);

  float CurrentHealth() const { return _currentHealth; }
  float StartSpring() const { return _startSpring; }
  float MinSpring() const { return _minSpring; }

  void OnCollisionEnter(const engine::Collision& collision) override;

 private:
  engine::Routine CoDecreaseJointDrive(float duration);
  engine::Routine CoFlinch();
  float HealthSpring() const;
  void SpawnHitEffect(engine::Vector3 point);
  void SpawnBulletHole(engine::Vector3 point, engine::Vector3 normal);

  float _currentHealth = 0;
  float _startSpring = 0;
  float _minSpring = 0;
  float _startDamper = 0;
  bool _lettingGo = false;  // the body let go: nothing restores the drive
  engine::RoutineHandle _flinch;
  engine::Handle<engine::Transform> _root;
  engine::Quaternion _startRotation;
  engine::Handle<EnemyBase> _enemy;
};

}  // namespace game

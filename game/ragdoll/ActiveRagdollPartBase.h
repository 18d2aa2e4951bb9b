#pragma once
// One bone of an active ragdoll. On the physics copy it owns the bone's body
// and its joint to the parent bone; on the animated copy it only lends its
// transform.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/HitResult.h"
#include "game/ragdoll/PartType.h"

namespace engine {
class ConfigurableJoint;
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

class ActiveRagdollBase;
class EnemyBase;
struct HitInfo;

class ActiveRagdollPartBase : public engine::Behaviour {
  ZV_TYPE(ActiveRagdollPartBase, engine::Behaviour)

 public:
  engine::Handle<engine::Rigidbody> Rigidbody;
  engine::Handle<engine::ConfigurableJoint> Joint;  // none on the root bone
  game::PartType PartType = game::PartType::Head;
  engine::Handle<engine::Transform> Root;
  engine::Handle<EnemyBase> Enemy;
  float ForceMultiplier = 0;
  bool CanSync = true;
  float maxSpring = 0;  // the drive's spring found at start
  engine::Quaternion StartRotation;

  // Settings.
  game::PartType partType = game::PartType::None;
  engine::SceneEvent<> onBreakPart;

  virtual void ManualStart(engine::Transform* root, EnemyBase* enemy);
  virtual void ManualStart(ActiveRagdollBase* activeRagdoll);
  virtual void ManualUpdate(float deltaTime);
  virtual void ManualFixedUpdate(float deltaTime);
  virtual void Sync(engine::Transform* from);
  virtual void SetDrag(float drag, float angularDrag);
  virtual void DecreaseJointDrive();
  virtual void DecreaseJointDrive(float duration);
  virtual void Break();
  virtual void WeakJoint(float amount, bool isRoot);
  virtual void OnBeginAimed(engine::Vector3 point, game::PartType type);
  virtual void OnEndAimed();
  virtual void SetLookAt(bool value);
  virtual void CheckGround();
  virtual void ReceiveDamage(float amount, const HitInfo& hitInfo) = 0;
  virtual void ApplyForce(engine::Vector3 force, engine::Vector3 position);
  virtual void ApplyForce(const HitResult& hitResult);
  virtual void ForceDamage(float damage, const HitResult& hitResult) = 0;
  // Weapon hits taken by any part since the program started, for the run report.
  static long WeaponHits();
  // A part type may hide this with its own non-virtual form; calls through the
  // interface then still reach only the slot below.
  void SetPhysics(float rigidbodyDrag, float rigidbodyAngularDrag, float spring, float damper) {
    SetPhysicsSlot(rigidbodyDrag, rigidbodyAngularDrag, spring, damper);
  }

 protected:
  static void CountWeaponHit();
  virtual void SetPhysicsSlot(float rigidbodyDrag, float rigidbodyAngularDrag, float spring, float damper);
};

}  // namespace game

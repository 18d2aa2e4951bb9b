/*
 * Gives every ragdoll part its common ground: the start looks up the bone's body and joint and
 * records its rest state, and most other slots do nothing until a part type overrides them. A body
 * can therefore call any slot on any part. Pushes work here already, and field descriptions for
 * hits and parts are registered alongside.
 */
#include "game/ragdoll/ActiveRagdollPartBase.h"

#include "engine/core/Fields.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/combat/HitInfo.h"
#include "game/enemy/EnemyBase.h"

namespace game {

std::span<const engine::EnumName> DescribeEnum(PartType) {
  // Each number must match its enumerator's value. The table is static because the returned span
  // only points at it.
  static constexpr engine::EnumName kNames[] = {{0, "Head"},    {1, "Body"},     {2, "Hip"},     {3, "RightArm"},
                                                {4, "LeftArm"}, {5, "RightLeg"}, {6, "LeftLeg"}, {7, "None"}};
  return kNames;
}

void HitResult::Describe(engine::Fields<HitResult>& f) {
  f.Field("Impulse", &HitResult::Impulse).Field("Position", &HitResult::Position).Field("PartType", &HitResult::PartType);
}

void HitInfo::Describe(engine::Fields<HitInfo>& f) {
  f.Field("Point", &HitInfo::Point)
      .Field("Direction", &HitInfo::Direction)
      .Field("ImpactForce", &HitInfo::ImpactForce)
      .Field("PartType", &HitInfo::PartType)
      .Field("Rb", &HitInfo::Rb)
      .Field("ByWeapon", &HitInfo::ByWeapon);
}

ZV_DEFINE_TYPE(ActiveRagdollPartBase)
namespace {
// One count shared by all parts; it only goes up, through the protected `CountWeaponHit`.
long weaponHits = 0;
}  // namespace

long ActiveRagdollPartBase::WeaponHits() { return weaponHits; }
void ActiveRagdollPartBase::CountWeaponHit() { ++weaponHits; }

void ActiveRagdollPartBase::Describe(engine::Fields<ActiveRagdollPartBase>& f) {
  f.Field("partType", &ActiveRagdollPartBase::partType)
      .Field("onBreakPart", &ActiveRagdollPartBase::onBreakPart)
      .Method("Break", &ActiveRagdollPartBase::Break);
}

// Overrides call this first to have body and joint at hand. `PartType` is copied from the
// `partType` setting, and `maxSpring` stays as it was on a bone without a joint.
void ActiveRagdollPartBase::ManualStart(engine::Transform* root, EnemyBase* enemy) {
  Root = root;
  Enemy = enemy;
  Rigidbody = gameObject()->GetComponent<engine::Rigidbody>();
  Joint = gameObject()->GetComponent<engine::ConfigurableJoint>();
  StartRotation = transform()->localRotation();
  PartType = partType;
  if (Joint) maxSpring = Joint->slerpDrive().positionSpring;
}

// Finds body and joint only: root, enemy, rest rotation and part type keep their earlier values.
void ActiveRagdollPartBase::ManualStart(ActiveRagdollBase*) {
  Rigidbody = gameObject()->GetComponent<engine::Rigidbody>();
  Joint = gameObject()->GetComponent<engine::ConfigurableJoint>();
}

void ActiveRagdollPartBase::ManualUpdate(float) {}
void ActiveRagdollPartBase::ManualFixedUpdate(float) {}
void ActiveRagdollPartBase::Sync(engine::Transform*) {}
void ActiveRagdollPartBase::SetDrag(float, float) {}
void ActiveRagdollPartBase::DecreaseJointDrive() {}
void ActiveRagdollPartBase::DecreaseJointDrive(float) {}
void ActiveRagdollPartBase::Break() { onBreakPart.Invoke(); }
void ActiveRagdollPartBase::WeakJoint(float, bool) {}
void ActiveRagdollPartBase::OnBeginAimed(engine::Vector3, game::PartType) {}
void ActiveRagdollPartBase::OnEndAimed() {}
void ActiveRagdollPartBase::SetLookAt(bool) {}
void ActiveRagdollPartBase::CheckGround() {}

void ActiveRagdollPartBase::ApplyForce(engine::Vector3 force, engine::Vector3 position) {
  if (Rigidbody) Rigidbody->AddForceAtPosition(force, position, engine::ForceMode::Impulse);
}

// Applies the impulse as given, at the hit position; a part without a body ignores it.
void ActiveRagdollPartBase::ApplyForce(const HitResult& hitResult) {
  if (Rigidbody) Rigidbody->AddForceAtPosition(hitResult.Impulse, hitResult.Position, engine::ForceMode::Impulse);
}

// Reached through the base's `SetPhysics`; without an override such a call changes nothing.
void ActiveRagdollPartBase::SetPhysicsSlot(float, float, float, float) {}

}  // namespace game

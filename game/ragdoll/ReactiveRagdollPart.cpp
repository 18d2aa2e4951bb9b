/*
 * Runs ragdoll limbs that follow a copied pose through their joints, weaken under hits and go limp
 * when health or spring strength runs out. A start call records the joint's spring and rest
 * rotation, which later steps measure from. Sync turns the pose into joint targets, damage lowers
 * health and spring and adds shock, and the fixed step passes on the spring reduced by that shock.
 * Three forms share this core: one can also detach its limb and judge falls and hazards, one
 * breaks without detaching, and one takes its enemy separately and turns its body toward an aimed
 * point.
 */
#include "game/ragdoll/ReactiveRagdollPart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Probes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitInfo.h"
#include "game/combat/Projectile.h"
#include "game/enemy/EnemyBase.h"
#include "game/props/Props.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdollBase.h"
#include "game/ragdoll/RagdollDrive.h"

namespace game {

ZV_DEFINE_TYPE(ReactiveRagdollPart)
void ReactiveRagdollPart::Describe(engine::Fields<ReactiveRagdollPart>& f) {
  f.Field("maxHealth", &ReactiveRagdollPart::maxHealth)
      .Field("damageMultiplier", &ReactiveRagdollPart::damageMultiplier)
      .Field("relativeDamageMultiplier", &ReactiveRagdollPart::relativeDamageMultiplier)
      .Field("minDrag", &ReactiveRagdollPart::minDrag)
      .Field("minAngularDrag", &ReactiveRagdollPart::minAngularDrag)
      .Field("forceMultiplier", &ReactiveRagdollPart::forceMultiplier)
      .Field("shockMultiplier", &ReactiveRagdollPart::shockMultiplier)
      .Field("shockFactor", &ReactiveRagdollPart::shockFactor)
      .Field("recoverySpeed", &ReactiveRagdollPart::recoverySpeed)
      .Field("targetSpringModifier", &ReactiveRagdollPart::targetSpringModifier)
      .Field("relativeParts", &ReactiveRagdollPart::relativeParts)
      .Field("onBreak", &ReactiveRagdollPart::onBreak);
}

ZV_DEFINE_TYPE(ActiveRagdollPart023)
void ActiveRagdollPart023::Describe(engine::Fields<ActiveRagdollPart023>& f) {
  f.Field("impulseToApplyDamageByOther", &ActiveRagdollPart023::impulseToApplyDamageByOther)
      .Field("canSplit", &ActiveRagdollPart023::canSplit)
      .Field("receiveDamageByOther", &ActiveRagdollPart023::receiveDamageByOther)
      .Field("canSync", &ActiveRagdollPart023::canSync);
}

ZV_DEFINE_TYPE(ActiveRagdollPart017)
void ActiveRagdollPart017::Describe(engine::Fields<ActiveRagdollPart017>& f) {
  f.Field("joint", &ActiveRagdollPart017::joint)
      .Field("hitEffectPrefab", &ActiveRagdollPart017::hitEffectPrefab)
      .Field("hitEffectScale", &ActiveRagdollPart017::hitEffectScale)
      .Field("bulletHolePrefab", &ActiveRagdollPart017::bulletHolePrefab);
}

ZV_DEFINE_TYPE(ActiveRagdollPart019)
void ActiveRagdollPart019::Describe(engine::Fields<ActiveRagdollPart019>&) {}

// ---- shared ----

engine::ConfigurableJoint* ReactiveRagdollPart::DriveJoint() const { return Joint.get(); }
engine::Rigidbody* ReactiveRagdollPart::DriveBody() const { return Rigidbody.get(); }
// Without a body this is 0, which gives WeakJoint's exponential its full weight of 1.
float ReactiveRagdollPart::BodyHealth() const { return _activeRagdoll ? _activeRagdoll->CurrentHealth : 0.0f; }
engine::Vector3 ReactiveRagdollPart::ForcedHitPoint(const HitResult& hitResult) const { return hitResult.Position; }

void ReactiveRagdollPart::StartPart(ActiveRagdollBase* activeRagdoll, EnemyBase* enemy) {
  ActiveRagdollPartBase::ManualStart(activeRagdoll);
  _activeRagdoll = activeRagdoll;
  _enemy = enemy;
  // The joint's present spring becomes the strength that damage wears down, so this must run
  // before anything slackens the drive.
  if (engine::ConfigurableJoint* joint = DriveJoint()) _targetSpring = joint->slerpDrive().positionSpring;
  // Sync expresses joint targets relative to this rotation, so the limb must be in its rest pose
  // when started.
  _startRotation = transform()->localRotation();
  _currentHealth = maxHealth;
  ForceMultiplier = forceMultiplier;
  PartType = partType;
}

void ReactiveRagdollPart::ManualStart(ActiveRagdollBase* activeRagdoll) {
  StartPart(activeRagdoll, activeRagdoll ? activeRagdoll->Enemy.get() : nullptr);
}

void ReactiveRagdollPart::Sync(engine::Transform* from) {
  if (!Follows() || !from) return;
  // While looking is switched on, the stored look rotation replaces the copied pose.
  engine::Quaternion r = _canLookAt ? _lookRotation : from->localRotation();
  engine::ConfigurableJoint* joint = DriveJoint();
  if (!joint || TurnedNotDriven()) {
    PoseRoot(transform(), Rigidbody.get(), r);
  } else {
    // The joint's target is the inverse of the turn away from the rest rotation. At rest it is the
    // identity; about a single axis, a rest angle of 10° and a pose of 40° give -30°.
    joint->SetTargetRotation(engine::Quaternion::Inverse(r) * _startRotation);
  }
}

void ReactiveRagdollPart::ManualFixedUpdate(float deltaTime) { RecoverJointDrive(deltaTime); }

void ReactiveRagdollPart::RecoverJointDrive(float deltaTime) {
  engine::Rigidbody* rb = DriveBody();
  engine::ConfigurableJoint* joint = DriveJoint();
  // A broken part is skipped, or this step would keep driving a limb that should hang limp.
  if (!rb || !joint || _isBroken) return;
  // Shock lowers the spring exponentially: with a shockFactor of 1 and a shock of 0.7 the joint
  // gets about half of `_targetSpring`. Drags and damper are passed back as read.
  SetPhysics(rb->drag(), rb->angularDrag(), _targetSpring * std::exp(-shockFactor * _shock), joint->slerpDrive().positionDamper);
  // A recoverySpeed of 5 at a 0.02 s step leaves 90% of the shock each time. Their product must
  // stay below 1 for the shock to fade smoothly.
  _shock *= 1 - recoverySpeed * deltaTime;
}

void ReactiveRagdollPart::SetPhysicsSlot(float drag, float angularDrag, float spring, float damper) {
  SetDrive(DriveBody(), DriveJoint(), drag, angularDrag, spring, damper);
}

void ReactiveRagdollPart::SetDrag(float drag, float angularDrag) {
  engine::Rigidbody* rb = DriveBody();
  if (!rb) return;
  rb->SetDrag(std::max(drag, minDrag));
  rb->SetAngularDrag(std::max(angularDrag, minAngularDrag));
}

// Health drops before the joint is weakened, because WeakJoint breaks the part outright once
// health is zero. The body receives the damage after this part's multiplier, while the joint works
// from the raw amount.
void ReactiveRagdollPart::ReceiveDamage(float amount, const HitInfo& hitInfo) {
  if (!Follows()) return;
  if (hitInfo.ByWeapon) CountWeaponHit();
  float d = damageMultiplier * amount;
  _currentHealth = std::max(0.0f, _currentHealth - d);
  if (_currentHealth <= 0) Break();
  if (_activeRagdoll) _activeRagdoll->ReceiveDamage(d, hitInfo.PartType, hitInfo.Point);
  // WeakJoint multiplies by relativeDamageMultiplier again: with 0.5 and an amount of 10, it is
  // handed 5 and applies 2.5 here, and a related part with the same multiplier applies 1.25.
  WeakJoint(relativeDamageMultiplier * amount, true);
}

void ReactiveRagdollPart::WeakJoint(float amount, bool isRoot) {
  float a = relativeDamageMultiplier * amount;
  if (_currentHealth > 0) {
    // The body's health shields the spring: at 10 the factor is about 0.00005, at 1 about 0.37,
    // and at 0 the full loss applies. The spring can therefore give out while this part still has
    // health.
    _targetSpring -= a * targetSpringModifier * std::exp(-BodyHealth());
    if (_targetSpring <= 0) Break();
  } else {
    _targetSpring = 0;
    Break();
  }
  _shock += a * shockMultiplier;
  // Only the part that was hit spreads the weakening, so parts that list each other cannot call
  // back and forth forever.
  if (!isRoot) return;
  for (auto& part : relativeParts) {
    // The list may contain this part itself; skipping it avoids weakening it twice.
    if (part && part.get() != this) part->WeakJoint(a, false);
  }
}

// Lowers health as ReceiveDamage does but leaves the joint alone: no shock, no weakened neighbours
// and no Break call, only the onBreak event once health is at zero.
void ReactiveRagdollPart::ForceDamage(float damage, const HitResult& hitResult) {
  if (!Follows()) return;
  float d = damageMultiplier * damage;
  _currentHealth = std::max(0.0f, _currentHealth - d);
  if (_currentHealth <= 0) onBreak.Invoke();
  // A hitter that names no part falls back to this part's own type.
  game::PartType type = hitResult.PartType != game::PartType::None ? hitResult.PartType : partType;
  if (_activeRagdoll) _activeRagdoll->ReceiveDamage(d, type, ForcedHitPoint(hitResult));
}

void ReactiveRagdollPart::ApplyForce(engine::Vector3 force, engine::Vector3 position) {
  // `force` is applied as an impulse, so callers must not scale it by the step time.
  if (engine::Rigidbody* rb = DriveBody()) rb->AddForceAtPosition(force, position, engine::ForceMode::Impulse);
}

void ReactiveRagdollPart::ApplyForce(const HitResult& hitResult) {
  // The blast's impulse points inward; this pushes the part away, ten times harder.
  if (engine::Rigidbody* rb = DriveBody()) rb->AddForce(hitResult.Impulse * -10.0f, engine::ForceMode::Impulse);
}

void ReactiveRagdollPart::OnBeginAimed(engine::Vector3 point, game::PartType type) {
  if (!_activeRagdoll || !_activeRagdoll->IsActiveLookAtAimedPoint || !_enemy) return;
  // Aiming at the head makes the enemy look at the camera; aiming elsewhere makes it look at the
  // aimed point.
  if (type == game::PartType::Head) {
    _enemy->LookAtCamera();
  } else {
    _enemy->LookAtTarget(point);
  }
}

void ReactiveRagdollPart::OnEndAimed() {
  if (_enemy) _enemy->LookAtCamera();
}

void ReactiveRagdollPart::SetLookAt(bool value) { _canLookAt = value; }

// A part breaks at most once, and only with a joint. ReceiveDamage and WeakJoint may both call
// Break for one hit, and this test stops the second call.
bool ReactiveRagdollPart::CanBreak() const { return DriveJoint() && !_isBroken; }

void ReactiveRagdollPart::BreakDrive() {
  _currentHealth = 0;
  _targetSpring = 0;
  // Set along with the zeroed spring so that RecoverJointDrive stops updating the drive from here
  // on.
  _isBroken = true;
  engine::Rigidbody* rb = DriveBody();
  SetPhysics(rb ? rb->drag() : 0, rb ? rb->angularDrag() : 0.05f, 0, 0);
}

// Returns true when the other collider belongs to a projectile, so the caller can skip its other
// checks. The collision must have at least one contact, as the first is read without a check; both
// collision handlers test for that.
bool ReactiveRagdollPart::TakePlainProjectileHit(const engine::Collision& collision) {
  auto* projectile = collision.collider ? collision.collider->gameObject()->GetComponentInParent<Projectile>() : nullptr;
  if (!projectile) return false;
  const engine::ContactPoint& contact = collision.contacts.front();
  const float damage = projectile->Damage;
  ReceiveDamage(damage, CollisionHit(collision, partType, true));
  DecreaseJointDrive();
  // With a damage of 5 and a forceMultiplier of 1, this is an impulse of 50 along the contact
  // normal.
  ApplyForce(contact.normal * (10.0f * damage * forceMultiplier), contact.point);
  return true;
}

// ---- the full form ----

void ActiveRagdollPart023::ManualStart(ActiveRagdollBase* activeRagdoll) {
  ReactiveRagdollPart::ManualStart(activeRagdoll);
  // Emptied first so that starting the part again does not list its children twice.
  _childParts.clear();
  std::vector<ActiveRagdollPartBase*> parts;
  gameObject()->GetComponentsInChildren(parts, true);
  for (auto* p : parts) _childParts.emplace_back(p);
  CanSync = canSync;
}

engine::Vector3 ActiveRagdollPart023::ForcedHitPoint(const HitResult&) const { return transform()->position(); }

// Listeners of onBreakPart run while the drive still works, those of onBreak after it is cut.
// Splitting comes last, so both events fire with the limb still attached.
void ActiveRagdollPart023::Break() {
  if (!CanBreak()) return;
  onBreakPart.Invoke();
  BreakDrive();
  onBreak.Invoke();
  if (canSplit) Split();
}

void ActiveRagdollPart023::Split() {
  engine::Transform* bodyParent = _activeRagdoll ? _activeRagdoll->transform()->parent() : nullptr;
  // Moved up beside the body, so the limb no longer follows the body's own transform.
  transform()->SetParent(bodyParent, true);
  // Used without a null check: Break reaches this only after CanBreak has found a joint to drive.
  engine::ConfigurableJoint* joint = Joint.get();
  joint->SetXMotion(engine::ConfigurableJointMotion::Free);
  joint->SetYMotion(engine::ConfigurableJointMotion::Free);
  joint->SetZMotion(engine::ConfigurableJointMotion::Free);
  // Besides marking the limb as no longer synced, this makes OnCollisionEnter ignore later hits on
  // it.
  CanSync = false;
  // Off now, so the limb is loose from the next step on; gone at the end of the frame.
  joint->SetEnabled(false);
  engine::Destroy(joint);
  if (engine::Rigidbody* rb = DriveBody()) {
    rb->SetAutomaticCenterOfMass(true);
    if (rb->physicsScene()) rb->physicsScene()->MarkStructureDirty();
  }
  // Parts further down hang on the loose limb, so they must stop following the pose as well.
  for (auto& part : _childParts) {
    if (part) part->CanSync = false;
  }
  _isSplit = true;
}

void ActiveRagdollPart023::CheckFallingToDeath(engine::Vector3 impulse) {
  if (!_activeRagdoll) return;
  float strength = impulse.magnitude();
  if (strength <= 0.00001f) return;
  // Only a push within about 37° of straight up counts as a landing (the cosine must exceed 0.8);
  // a hard sideways knock does not kill.
  if (engine::Vector3::Dot(impulse / strength, engine::Vector3::up()) <= 0.8f) return;
  if (strength <= _activeRagdoll->FallingToDeathForce()) return;
  Break();
  // Infinite damage makes the fall fatal however much finite health is left, and it is charged to
  // no particular part.
  _activeRagdoll->ReceiveDamage(std::numeric_limits<float>::infinity(), game::PartType::None, transform()->position());
}

void ActiveRagdollPart023::CheckGround() {
  if (!_activeRagdoll) return;
  engine::PhysicsScene* scene = engine::PhysicsScene::Of(gameObject()->scene());
  // Any solid collider within 0.2 m below, of every layer, but the body's own bones.
  const bool ground = engine::RayMeetsOtherThan(*scene, transform()->position(), engine::Vector3::down(), 0.2f,
                                                _activeRagdoll->transform());
  // Land and InAIr are called only when the ray disagrees with IsGrounded, not on each check.
  if (ground && !_activeRagdoll->IsGrounded) {
    _activeRagdoll->Land();
  } else if (!ground && _activeRagdoll->IsGrounded) {
    _activeRagdoll->InAIr();
  }
}

void ActiveRagdollPart023::OnCollisionEnter(const engine::Collision& collision) {
  if (!CanSync || collision.contacts.empty()) return;
  // A projectile is handled completely here, so it counts neither as a fall nor as a hazard.
  if (TakePlainProjectileHit(collision)) return;
  if (partType == game::PartType::RightLeg || partType == game::PartType::LeftLeg) {
    CheckFallingToDeath(collision.impulse);
  }
  if (!_activeRagdoll || !_activeRagdoll->ApplyDamageByOther || !receiveDamageByOther || !collision.collider) return;
  auto* hazard = collision.collider->GetComponent<DamageObject>();
  float impulse = collision.impulse.magnitude();
  // The impulse must exceed the threshold, so resting or brushing against a hazard does no damage.
  if (!hazard || impulse <= impulseToApplyDamageByOther) return;
  const engine::ContactPoint& contact = collision.contacts.front();
  // An impulse of 20 on a hazard with a multiplier of 0.5 gives 10, used both as damage and as the
  // strength of the push below.
  float amount = impulse * hazard->damageMultiplier;
  ReceiveDamage(amount, CollisionHit(collision, partType, false));
  DecreaseJointDrive();
  ApplyForce(contact.normal * amount, contact.point);
}

// ---- the earlier form ----

engine::Rigidbody* ActiveRagdollPart017::DriveBody() const { return gameObject()->GetComponent<engine::Rigidbody>(); }

// The limb goes limp but keeps its joint and its parent; this form does not split.
void ActiveRagdollPart017::Break() {
  if (!CanBreak()) return;
  BreakDrive();
  onBreak.Invoke();
}

void ActiveRagdollPart017::SetLookDirection(engine::Vector3 worldDirection) {
  // The direction is brought into the part's own frame first. Sync uses the result only while
  // SetLookAt is on.
  _lookRotation = engine::Quaternion::LookRotation(transform()->InverseTransformDirection(worldDirection));
}

void ActiveRagdollPart017::ApplyTorque(engine::Vector3 torque) {
  if (engine::Rigidbody* rb = DriveBody()) rb->AddTorque(torque, engine::ForceMode::Impulse);
}

void ActiveRagdollPart017::OnCollisionEnter(const engine::Collision& collision) {
  if (!collision.contacts.empty()) TakePlainProjectileHit(collision);
}

// ---- the twin for ActiveRagdoll019 ----

void ActiveRagdollPart019::ManualStart(ActiveRagdoll019* activeRagdoll, EnemyBase* enemy) {
  // The enemy comes from the caller here, not from the body's Enemy handle as in the shared start.
  StartPart(activeRagdoll, enemy);
  _maxSpring = joint ? joint->slerpDrive().positionSpring : 0;
  _minSpring = 0;
  _isStarted = true;
}

void ActiveRagdollPart019::ManualStart(ActiveRagdollBase* activeRagdoll) {
  // Goes past StartPart, so this form records no spring, rest rotation or health; the form that
  // also takes an enemy does that.
  ActiveRagdollPartBase::ManualStart(activeRagdoll);
}

// Gives null for a missing body or one of another type, so callers must check it.
ActiveRagdoll019* ActiveRagdollPart019::TypedBody() const { return dynamic_cast<ActiveRagdoll019*>(_activeRagdoll.get()); }

float ActiveRagdollPart019::BodyHealth() const {
  ActiveRagdoll019* body = TypedBody();
  return body ? body->CurrentHealth : 0.0f;
}

void ActiveRagdollPart019::DecreaseJointDrive(float duration) {
  if (joint) StartRoutine(CoDecreaseJointDrive(duration));
}

engine::Routine ActiveRagdollPart019::CoDecreaseJointDrive(float duration) {
  return CoSlackenDrive(DriveBody(), joint, _minSpring, duration);
}

void ActiveRagdollPart019::OnBeginAimed(engine::Vector3 point, game::PartType type) {
  ActiveRagdoll019* body = TypedBody();
  if (!body || !body->IsActiveLookAtAimedPoint) return;
  if (type != game::PartType::Head) {
    // For any part but the head the body itself is turned toward the point, so this branch needs
    // no enemy.
    body->SetLookDirection(true, point);
  } else if (_enemy) {
    _enemy->LookAtCamera();
  }
}

void ActiveRagdollPart019::OnEndAimed() {
  if (_enemy) _enemy->LookAtCamera();
}

}  // namespace game

/*
 * Drives one physics bone toward its animated twin and weakens it as it is hurt. The start records
 * the joint's spring, damper and rest rotation, and every later drive strength is derived from
 * those and the current health. A projectile contact lowers the health first, then resets the
 * spring from it, pushes the body and spawns the effects. A flinch scales the drive down for a
 * moment and hands it back; letting go ends that for good, through a flag that the flinch and the
 * health-based reset both test.
 */
#include "game/ragdoll/ActiveRagdollPart.h"

#include <algorithm>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitFigures.h"
#include "game/combat/HitInfo.h"
#include "game/combat/Projectile.h"
#include "game/effects/EffectLifetime.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/RagdollDrive.h"

namespace game {
ZV_DEFINE_TYPE(ActiveRagdollPart)
void ActiveRagdollPart::Describe(engine::Fields<ActiveRagdollPart>& f) {
  f.Field("maxHealth", &ActiveRagdollPart::maxHealth)
      .Field("damageMultiplier", &ActiveRagdollPart::damageMultiplier)
      .Field("joint", &ActiveRagdollPart::joint)
      .Field("minDrag", &ActiveRagdollPart::minDrag)
      .Field("minAngularDrag", &ActiveRagdollPart::minAngularDrag)
      .Field("forceMultiplier", &ActiveRagdollPart::forceMultiplier)
      .Field("hitEffectPrefab", &ActiveRagdollPart::hitEffectPrefab)
      .Field("hitEffectScale", &ActiveRagdollPart::hitEffectScale)
      .Field("bulletHolePrefab", &ActiveRagdollPart::bulletHolePrefab)
      .Field("onBreak", &ActiveRagdollPart::onBreak)
      .Field("flinchSpring", &ActiveRagdollPart::flinchSpring)
      .Field("flinchTime", &ActiveRagdollPart::flinchTime);
}

// The base start comes first because it finds the `Rigidbody` used by the other methods. Run this
// before anything weakens the joint: the spring read here counts as full strength from then on.
void ActiveRagdollPart::ManualStart(engine::Transform* root, EnemyBase* enemy) {
  ActiveRagdollPartBase::ManualStart(root, enemy);
  _enemy = enemy;
  _root = root;
  if (joint) {
    _startSpring = joint->slerpDrive().positionSpring;
    _startDamper = joint->slerpDrive().positionDamper;
  }
  _startRotation = transform()->localRotation();
  _minSpring = 0;
  _currentHealth = maxHealth;
  PartType = partType;
  ForceMultiplier = forceMultiplier;  // what projectiles scale their push by
}

void ActiveRagdollPart::Sync(engine::Transform* from) {
  if (!from) return;
  if (joint) {
    // The target is relative to the rest pose: an animated bone at the rest rotation gives
    // identity, and with an identity rest a bone turned 30 degrees gives a target of -30 about the
    // same axis.
    joint->SetTargetRotation(engine::Quaternion::Inverse(from->localRotation()) * _startRotation);
  } else {
    PoseRoot(transform(), Rigidbody.get(), from->localRotation());
  }
}

void ActiveRagdollPart::SetPhysics(float drag, float angularDrag, float spring, float damper) {
  SetDrive(Rigidbody.get(), joint.get(), drag, angularDrag, spring, damper);
}

void ActiveRagdollPart::SetDrag(float drag, float angularDrag) {
  if (!Rigidbody) return;
  // The minimums are floors: with the default settings, a request for 0 and 0 sets 1 and 0.1.
  Rigidbody->SetDrag(std::max(drag, minDrag));
  Rigidbody->SetAngularDrag(std::max(angularDrag, minAngularDrag));
}

// Spring in proportion to health: a start spring of 200 at 25 of 100 health gives 50. A maximum
// health of zero or less counts as no health, so nothing is divided by it.
float ActiveRagdollPart::HealthSpring() const {
  float health = maxHealth > 0 ? _currentHealth / maxHealth : 0;
  return std::max(_minSpring, _startSpring * health);
}

// Only the spring changes; drags and damper are read back and written as they stand. Does nothing
// once the body is letting go, so a late hit cannot stiffen it again.
void ActiveRagdollPart::DecreaseJointDrive() {
  if (!Rigidbody || !joint || _lettingGo) return;
  SetPhysics(Rigidbody->drag(), Rigidbody->angularDrag(), HealthSpring(), joint->slerpDrive().positionDamper);
}

void ActiveRagdollPart::Flinch(bool withBonesBelow) {
  // The bones it carries give way too: a chest hit slumps the shoulders and nods the head.
  if (withBonesBelow) {
    // Children are called with false, so the flinch goes one bone down and no further. The loop
    // precedes the tests on this part, so a part without a joint still passes it on.
    for (int i = 0; i < transform()->childCount(); ++i) {
      if (auto* below = transform()->GetChild(i)->gameObject()->GetComponent<ActiveRagdollPart>()) below->Flinch(false);
    }
  }
  if (!Rigidbody || !joint || _lettingGo || flinchTime <= 0 || flinchSpring >= 1) return;
  // Two routines would write the same drive in turn, so the running one ends before the new one
  // starts from zero time.
  if (_flinch) StopRoutine(_flinch);
  _flinch = StartRoutine(CoFlinch());
}

engine::Routine ActiveRagdollPart::CoFlinch() {
  // Scaled time: a hit stop holds the flinch too.
  for (float t = 0; t < flinchTime && !_lettingGo; t += engine::Time::deltaTime()) {
    // Slow at first, so the part swings out before the drive takes it back.
    const float u = std::clamp(t / flinchTime, 0.0f, 1.0f);
    // With a flinch spring of 0 and a time of 0.4, the share is 0.25 at 0.2 seconds and about 0.56
    // at 0.3. The health spring is read anew each frame, so damage taken meanwhile counts.
    const float share = flinchSpring + (1 - flinchSpring) * u * u;
    // The damper gives way too: at full strength it stops the swing within a step or two.
    if (Rigidbody && joint) {
      SetPhysics(Rigidbody->drag(), Rigidbody->angularDrag(), HealthSpring() * share, _startDamper * share);
    }
    co_await engine::NextFrame();
  }
  // The loop ends without having written a share of 1, so the full values are set here, unless the
  // body let go in the meantime.
  if (!_lettingGo && Rigidbody && joint) {
    SetPhysics(Rigidbody->drag(), Rigidbody->angularDrag(), HealthSpring(), _startDamper);
  }
  _flinch = engine::RoutineHandle();
}

void ActiveRagdollPart::DecreaseJointDrive(float duration) {
  if (!joint) return;
  // Nothing here clears this flag again. It is set before the flinch is stopped, so from here on
  // neither a flinch nor a hit competes with the slackening routine.
  _lettingGo = true;
  if (_flinch) StopRoutine(_flinch);
  _flinch = engine::RoutineHandle();
  StartRoutine(CoDecreaseJointDrive(duration));
}

engine::Routine ActiveRagdollPart::CoDecreaseJointDrive(float duration) {
  return CoSlackenDrive(Rigidbody, joint, _minSpring, duration);
}

// With a multiplier of 2, 30 damage on 50 health stops at 0, yet the enemy is told the full 60.
// `onBreak` fires on every hit that leaves the health at zero, so its listeners must accept
// repeats. The drive is left to the caller.
void ActiveRagdollPart::ReceiveDamage(float amount, const HitInfo& hitInfo) {
  if (hitInfo.ByWeapon) CountWeaponHit();
  float d = damageMultiplier * amount;
  _currentHealth = std::max(0.0f, _currentHealth - d);
  if (_currentHealth <= 0) onBreak.Invoke();
  if (_enemy) _enemy->OnReceiveDamage(d, hitInfo);
}

void ActiveRagdollPart::ForceDamage(float damage, const HitResult& hitResult) {
  HitInfo info;
  // The part reports its own type; the one in the hit result is not read.
  info.PartType = partType;
  info.Point = hitResult.Position;
  ReceiveDamage(damage, info);
}

void ActiveRagdollPart::ApplyForce(engine::Vector3 force, engine::Vector3 position) {
  if (Rigidbody) Rigidbody->AddForceAtPosition(force, position, engine::ForceMode::Impulse);
}

void ActiveRagdollPart::ApplyForce(const HitResult& hitResult) {
  // The blast's impulse points inward; this pushes the part away, ten times harder.
  if (Rigidbody) Rigidbody->AddForce(hitResult.Impulse * -10.0f, engine::ForceMode::Impulse);
}

// Neither tells the enemy nor touches the joint: the spring follows the zero health when the drive
// is next set from it.
void ActiveRagdollPart::Break() {
  _currentHealth = 0;
  onBreak.Invoke();
}

void ActiveRagdollPart::OnCollisionEnter(const engine::Collision& collision) {
  if (!collision.gameObject || collision.contacts.empty()) return;
  auto* projectile = collision.gameObject->GetComponentInParent<Projectile>();
  if (!projectile) return;
  const engine::ContactPoint& contact = collision.contacts.front();
  const float damage = projectile->Damage;
  // Damage must come before the drive is reset below, which derives the spring from the health
  // left.
  ReceiveDamage(damage, CollisionHit(collision, partType, true));
  HitFigures::WatchReaction(Rigidbody.get());
  DecreaseJointDrive();
  // 20 damage with a force multiplier of 1 gives an impulse of 200 along the contact normal,
  // applied at the contact so that it can also spin the part.
  ApplyForce(contact.normal * (10.0f * damage * forceMultiplier), contact.point);
  if (hitEffectPrefab) SpawnHitEffect(contact.point);
  if (bulletHolePrefab) SpawnBulletHole(contact.point, contact.normal);
}

void ActiveRagdollPart::SpawnHitEffect(engine::Vector3 point) {
  engine::GameObject* effect = engine::Instantiate(hitEffectPrefab->gameObject(), point, engine::Quaternion::identity());
  if (!effect) return;
  if (_root) effect->transform()->SetParent(_root.get(), true);
  // Scaled after parenting, so the setting is the local scale under the root.
  effect->transform()->SetLocalScale(engine::Vector3{hitEffectScale, hitEffectScale, hitEffectScale});
  PlayAndExpire(effect);
  HitFigures::Count(HitEffect::Spark);
}

void ActiveRagdollPart::SpawnBulletHole(engine::Vector3 point, engine::Vector3 normal) {
  engine::GameObject* hole = engine::Instantiate(bulletHolePrefab.get(), point, engine::Quaternion::identity());
  if (!hole) return;
  hole->transform()->SetParent(transform(), true);
  // The rotation must precede the shift below: forward is then the contact normal, and the hole
  // moves 0.02 against it.
  hole->transform()->SetRotation(engine::Quaternion::LookRotation(normal));
  hole->transform()->SetPosition(hole->transform()->position() - hole->transform()->forward() * 0.02f);
}

}  // namespace game

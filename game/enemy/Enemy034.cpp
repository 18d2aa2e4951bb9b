/*
 * Drives an enemy whose physics body copies an animated skeleton bone by bone. ManualStart pairs
 * the two hierarchies and records the resting eye shape; after that each ManualFixedUpdate hands
 * the animated pose to the joints, restores their springs and pulls the physics root after the
 * animated one. Hits on a part are forwarded to the enemy, which cuts health, drops the springs to
 * zero and picks between dying and death. Three eye routines share the eye and pupil transforms,
 * so they stop and restart one another and put the recorded defaults back.
 */
#include "game/enemy/Enemy034.h"

#include <algorithm>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/sound/SoundPlayer.h"
#include "game/camera/CameraController.h"
#include "game/combat/HitInfo.h"
#include "game/enemy/Enemy.h"
#include "game/enemy/EyeMove.h"
#include "game/props/Mover.h"
#include "game/ragdoll/RagdollDrive.h"

namespace game {

using engine::Quaternion;
using engine::Vector3;

// ---- EnemyPart034 ---------------------------------------------------------------

ZV_DEFINE_TYPE(EnemyPart034)
void EnemyPart034::Describe(engine::Fields<EnemyPart034>&) {}

void EnemyPart034::Sync(engine::Transform* from) {
  if (!from) return;
  if (Joint) {
    // The joint target is the inverse of the animated rotation times StartRotation. When the two
    // are equal the product is identity, no turn at all; with a start of 30 degrees and an
    // animated 90 about the same axis it is -60.
    Joint->SetTargetRotation(Quaternion::Inverse(from->localRotation()) * StartRotation);
  } else {
    PoseRoot(transform(), Rigidbody.get(), from->localRotation());
  }
}

// The weapon hit is counted before the owner is looked up, so it counts even on a part with no
// enemy, or one whose enemy is already dead and ignores the damage.
void EnemyPart034::ReceiveDamage(float amount, const HitInfo& hitInfo) {
  if (hitInfo.ByWeapon) CountWeaponHit();  // for the run report
  if (Enemy) Enemy->OnReceiveDamage(amount, hitInfo);
}

// Builds its own record with just the point and part type, so the other fields keep HitInfo's
// defaults and the run report's counter is not touched. PartType must be set, since a head hit
// kills whatever the damage.
void EnemyPart034::ForceDamage(float damage, const HitResult& hitResult) {
  if (!Enemy) return;
  HitInfo record;
  record.Point = hitResult.Position;
  record.PartType = PartType;
  Enemy->OnReceiveDamage(damage, record);
}

void EnemyPart034::OnBeginAimed(Vector3 point, game::PartType type) {
  if (!Enemy) return;
  if (type == PartType::Head) {
    Enemy->LookAtCamera();
  } else {
    Enemy->LookAtTarget(point);
  }
}

void EnemyPart034::OnEndAimed() {
  if (Enemy) Enemy->LookAtCamera();
}

// ---- Enemy034 -------------------------------------------------------------------

std::array<EnemyPart034*, 11> Enemy034::Parts::parts() const {
  return {head.get(),        spine.get(),        hips.get(),          leftArm.get(),
          leftForearm.get(), rightArm.get(),     rightForearm.get(),  leftUpperLeg.get(),
          leftLowerLeg.get(), rightUpperLeg.get(), rightLowerLeg.get()};
}

void Enemy034::Parts::Describe(engine::Fields<Parts>& f) {
  f.Field("hips", &Parts::hips)
      .Field("spine", &Parts::spine)
      .Field("head", &Parts::head)
      .Field("leftArm", &Parts::leftArm)
      .Field("leftForearm", &Parts::leftForearm)
      .Field("rightArm", &Parts::rightArm)
      .Field("rightForearm", &Parts::rightForearm)
      .Field("leftUpperLeg", &Parts::leftUpperLeg)
      .Field("leftLowerLeg", &Parts::leftLowerLeg)
      .Field("rightUpperLeg", &Parts::rightUpperLeg)
      .Field("rightLowerLeg", &Parts::rightLowerLeg);
}

ZV_DEFINE_TYPE(Enemy034)
void Enemy034::Describe(engine::Fields<Enemy034>& f) {
  f.Field("maxHealth", &Enemy034::maxHealth)
      .Field("dyingHealth", &Enemy034::dyingHealth)
      .Field("trueDamageRatio", &Enemy034::trueDamageRatio)
      .Field("healSpeed", &Enemy034::healSpeed)
      .Field("defaultClip", &Enemy034::defaultClip)
      .Field("dyingClip", &Enemy034::dyingClip)
      .Field("blinkMinInterval", &Enemy034::blinkMinInterval)
      .Field("blinkMaxInterval", &Enemy034::blinkMaxInterval)
      .Field("blinkDuration", &Enemy034::blinkDuration)
      .Field("eyeMoveMinInterval", &Enemy034::eyeMoveMinInterval)
      .Field("eyeMoveMaxInterval", &Enemy034::eyeMoveMaxInterval)
      .Field("eyeSmallDuration", &Enemy034::eyeSmallDuration)
      .Field("springRecoverySpeed", &Enemy034::springRecoverySpeed)
      .Field("springDamageRatio", &Enemy034::springDamageRatio)
      .Field("positionPid", &Enemy034::positionPid)
      .Field("deathVoice", &Enemy034::deathVoice)
      .Field("hitSound", &Enemy034::hitSound)
      .Field("headshotSound", &Enemy034::headshotSound)
      .Field("animatedRoot", &Enemy034::animatedRoot)
      .Field("physicsRoot", &Enemy034::physicsRoot)
      .Field("eyes", &Enemy034::eyes)
      .Field("lookAtCamera", &Enemy034::lookAtCamera)
      .Field("physicsParts", &Enemy034::physicsParts);
}

// The same parameters as the plain enemy's controller.
int Enemy034::IsDeadKey() { return Enemy::IsDeadKey(); }
int Enemy034::IsDyingKey() { return Enemy::IsDyingKey(); }

namespace {

void SetSpring(engine::ConfigurableJoint* joint, float spring) {
  // The drive is read, changed and written back as a whole, because the setter replaces every
  // value of it.
  engine::JointDrive drive = joint->slerpDrive();  // damper and maximum force kept
  drive.positionSpring = spring;
  joint->SetSlerpDrive(drive);
}

void Play(const engine::Handle<Zorvane::SoundPlayer>& player) {
  if (player) player->Play();
}

}  // namespace

void Enemy034::ManualStart(const game::EnemyData& enemyData) {
  EnemyBase::ManualStart(enemyData);
  CurrentHealth = maxHealth;
  engine::AnimationClip* idle = enemyData.DefaultAnimationClip ? enemyData.DefaultAnimationClip.get() : defaultClip.get();
  SetAnimation(_defaultAnimKey, idle);

  const std::string& name = gameObject()->name();
  std::vector<EnemyPart034*> animated, physics;
  // Bones are paired by their place in these two lists, so both hierarchies must list their parts
  // in the same order. With 12 animated and 11 physics parts, 11 pairs are driven.
  if (animatedRoot) animatedRoot->gameObject()->GetComponentsInChildren(animated, true);
  if (physicsRoot) physicsRoot->gameObject()->GetComponentsInChildren(physics, true);
  if (animated.empty() || animated.size() != physics.size()) {
    // Index-matched pairs only: extra bones on either side stay unsynced.
    engine::Debug::LogError("the enemy \"" + name + "\" has " + std::to_string(animated.size()) + " animated and " +
                            std::to_string(physics.size()) + " physics parts; only matching pairs are driven");
  }
  const std::size_t pairs = std::min(animated.size(), physics.size());
  _animatedParts.assign(animated.begin(), animated.begin() + static_cast<std::ptrdiff_t>(pairs));
  _physicsParts.assign(physics.begin(), physics.begin() + static_cast<std::ptrdiff_t>(pairs));
  for (std::size_t k = 0; k < pairs; ++k) {
    animated[k]->ManualStart(transform(), this);
    physics[k]->ManualStart(transform(), this);
  }
  if (!deathVoice || !hitSound || !headshotSound) {
    engine::Debug::LogError("the enemy \"" + name + "\" lacks one of its sound players; that sound stays silent");
  }
  if (!physicsParts.Head() || !physicsParts.Spine() || !physicsParts.Head()->transform()->parent()) {
    engine::Debug::LogError("the enemy \"" + name + "\" has no physics head, spine or neck; it neither turns its "
                            "head nor takes the head-shot push");
  }

  _blackEyes.clear();
  for (const auto& eye : eyes) {
    // Eyes without a child are skipped, so an index into _blackEyes need not match the same index
    // into eyes.
    if (eye && eye->transform()->childCount() > 0) _blackEyes.emplace_back(eye->transform()->GetChild(0)->gameObject());
  }
  if (!eyes.empty() && eyes[0] && !_blackEyes.empty()) {
    // The first eye and first pupil supply the defaults for all of them; restoring writes these
    // values to each eye and pupil, so they are expected to share one scale and local position.
    _defaultEyeScale = eyes[0]->transform()->localScale();
    _defaultBlackEyePosition = _blackEyes[0]->transform()->localPosition();
    _defaultBlackEyeScale = _blackEyes[0]->transform()->localScale();
  } else {
    engine::Debug::LogError("the enemy \"" + name + "\" has no eye with a pupil; its eyes stay still");
  }
  // Must be set before the two calls below, which do nothing while it is false.
  _started = true;
  BeginBlink();
  BeginEyeMove();
  LookAtCamera();
  _mover = gameObject()->GetComponent<Mover>();
}

bool Enemy034::IsAlive() { return CurrentHealth > 0; }

void Enemy034::ManualUpdate(float deltaTime) {
  if (IsAlive()) Heal(deltaTime);
}

// The cap is the maxHealth that hits have lowered, so with a trueDamageRatio above zero part of
// the damage cannot be healed back.
void Enemy034::Heal(float deltaTime) { CurrentHealth = std::min(CurrentHealth + healSpeed * deltaTime, maxHealth); }

void Enemy034::ManualFixedUpdate(float deltaTime, bool, engine::Vector2) {
  // Once dead, neither pose targets nor springs are updated here, so the springs zeroed by the
  // killing hit are not built up again.
  if (!IsAlive()) return;
  for (std::size_t k = 0; k < _physicsParts.size(); ++k) {
    EnemyPart034* part = _physicsParts[k].get();
    EnemyPart034* from = _animatedParts[k].get();
    if (!part || !from) continue;
    part->Sync(from->transform());
    if (part->Joint) {
      // Springs climb back in a straight line up to the part's own maxSpring. At a recovery speed
      // of 500 and a step of 0.02 seconds, each step adds 10.
      SetSpring(part->Joint.get(),
                std::min(part->maxSpring, part->Joint->slerpDrive().positionSpring + springRecoverySpeed * deltaTime));
    }
  }
  if (lookAtCamera) LookAtCamera();
  if (physicsRoot && animatedRoot && physicsRoot->Rigidbody) {
    // The joint drives only turn bones; this force is what makes the physics root follow the
    // animated root's position.
    Vector3 force = positionPid.Update(physicsRoot->transform()->position(), animatedRoot->transform()->position(),
                                       deltaTime);
    physicsRoot->Rigidbody->AddForce(force, engine::ForceMode::Force);
  }
}

void Enemy034::LookAt(Vector3 point) {
  EnemyPart034* head = physicsParts.Head();
  engine::Transform* neck = head ? head->transform()->parent() : nullptr;
  if (!neck) return;
  const Vector3 to = point - neck->position();
  if (to.sqrMagnitude() < 1e-10f) return;  // no way to face a point it stands on
  // Each call covers half the remaining angle, so 80 degrees becomes 40, then 20. The turn eases
  // in over repeated calls and its speed depends on how often it is called, not on elapsed time.
  neck->SetRotation(Quaternion::Slerp(neck->rotation(), Quaternion::LookRotation(to), 0.5f));
}

void Enemy034::LookAtCamera() {
  if (EnemyData && EnemyData->MainCamera) LookAt(EnemyData->MainCamera->transform()->position());
}

void Enemy034::LookAtTarget(Vector3 point) { LookAt(point); }

void Enemy034::OnReceiveDamage(float damage, const HitInfo& hitInfo) {
  if (!IsAlive()) return;
  CurrentHealth -= damage;
  // Both values fall, the maximum by a share only. From 200 of 200 with a ratio of 0.5, a hit of
  // 40 leaves 160 health under a maximum of 180.
  maxHealth -= trueDamageRatio * damage;
  for (const auto& part : _physicsParts) {
    if (!part || !part->Joint) continue;
    SetSpring(part->Joint.get(), 0);
    // The ceiling shrinks with every hit, so the body recovers less stiffness each time: with a
    // ratio of 0.5, 1000 becomes 500, then 250.
    part->maxSpring *= springDamageRatio;
  }
  if (hitInfo.PartType == PartType::Head) {
    CurrentHealth = 0;
    EnemyPart034* spine = physicsParts.Spine();
    EnemyPart034* head = physicsParts.Head();
    if (spine && spine->Rigidbody && head) {
      // The push acts on the spine's body but at the head's position, so it turns the torso as
      // well as moving it.
      spine->Rigidbody->AddForceAtPosition(-kHeadShotImpulse * hitInfo.Direction, head->transform()->position(),
                                           engine::ForceMode::Impulse);
    }
    Play(headshotSound);
  }
  Play(hitSound);
  // A hit that lands while the pupils are already small does not restart their timer.
  if (!_eyeSmallRoutine.IsRunning() && !_blackEyes.empty()) _eyeSmallRoutine = StartRoutine(CoEyeSmall());
  // Death is tested first, so a killing hit skips the dying step. With dyingHealth at 20, a hit
  // that leaves 15 runs OnDying, and so does each later hit that ends in that band.
  if (CurrentHealth <= 0) {
    OnDie(hitInfo);
  } else if (CurrentHealth <= dyingHealth) {
    OnDying();
  }
}

void Enemy034::OnDying() {
  SetAnimation(_dyingAnimKey, dyingClip.get());
  if (animator) animator->SetTrigger(IsDyingKey());
  _isDying = true;
  StopMover();
}

void Enemy034::StopMover() {
  if (_mover) _mover->Stop();
}

// The eye routines are stopped before the base handles the death, which also cancels the pupil
// shrink this same hit may have started and leaves the eyes open at their default size.
void Enemy034::OnDie(const HitInfo& hitInfo) {
  StopBlink();
  StopEyeMove();
  StopEyeSmall();
  StopMover();
  Play(deathVoice);
  EnemyBase::OnDie(hitInfo);
}

// ---- eyes -----------------------------------------------------------------------

void Enemy034::BeginBlink() {
  // The running check keeps a second endless loop from starting on the same eyes. Without pupils
  // no defaults were recorded, so nothing starts.
  if (_started && !_blinkRoutine.IsRunning() && !_blackEyes.empty()) _blinkRoutine = StartRoutine(CoBlink());
}

void Enemy034::BeginEyeMove() {
  if (_started && !_eyeMoveRoutine.IsRunning() && !_blackEyes.empty()) _eyeMoveRoutine = StartRoutine(CoEyeMove());
}

void Enemy034::StopBlink() {
  if (_blinkRoutine.IsRunning()) StopRoutine(_blinkRoutine);
  _blinkRoutine = {};
  if (_blackEyes.empty()) return;  // nothing recorded to restore
  for (const auto& eye : eyes) {
    // The routine may have been stopped between closing and opening, which would otherwise leave
    // the eyes shut.
    if (eye) eye->transform()->SetLocalScale(_defaultEyeScale);
  }
}

void Enemy034::StopEyeMove() {
  if (_eyeMoveRoutine.IsRunning()) StopRoutine(_eyeMoveRoutine);
  _eyeMoveRoutine = {};
  for (const auto& pupil : _blackEyes) {
    if (pupil) pupil->transform()->SetLocalPosition(_defaultBlackEyePosition);
  }
}

void Enemy034::StopEyeSmall() {
  if (_eyeSmallRoutine.IsRunning()) StopRoutine(_eyeSmallRoutine);
  _eyeSmallRoutine = {};
  for (const auto& pupil : _blackEyes) {
    if (pupil) pupil->transform()->SetLocalScale(_defaultBlackEyeScale);
  }
}

// Loops until StopBlink ends it. Closing flattens only the height and keeps each eye's width and
// depth.
engine::Routine Enemy034::CoBlink() {
  for (;;) {
    co_await engine::WaitForSeconds(engine::Random::Range(blinkMinInterval, blinkMaxInterval));
    for (const auto& eye : eyes) {
      if (!eye) continue;
      const Vector3 s = eye->transform()->localScale();
      eye->transform()->SetLocalScale({s.x, kClosedEyeScale, s.z});
    }
    co_await engine::WaitForSeconds(blinkDuration);
    for (const auto& eye : eyes) {
      if (eye) eye->transform()->SetLocalScale(_defaultEyeScale);
    }
  }
}

engine::Routine Enemy034::CoEyeMove() {
  for (;;) {
    co_await engine::WaitForSeconds(engine::Random::Range(eyeMoveMinInterval, eyeMoveMaxInterval));
    engine::Vector2 d = InsideUnitCircle();
    const float length = d.magnitude();
    // Scaled to length one, so the pupil lands on the rim of its circle rather than inside it:
    // (0.3, 0.4) becomes (0.6, 0.8). A near-zero pick avoids the division and centres the pupil.
    // Depth is left as it was.
    d = length > 0.00001f ? d / length : engine::Vector2();
    for (const auto& pupil : _blackEyes) {
      if (!pupil) continue;
      engine::Transform* t = pupil->transform();
      t->SetLocalPosition({d.x * kPupilMoveRadius, d.y * kPupilMoveRadius, t->localPosition().z});
    }
  }
}

engine::Routine Enemy034::CoEyeSmall() {
  // Blinking and wandering stop first, so the pupils are shrunk from their resting place in open
  // eyes and neither loop moves them during the wait.
  StopBlink();
  StopEyeMove();
  for (const auto& pupil : _blackEyes) {
    if (pupil) pupil->transform()->SetLocalScale(Vector3::one() * kSmallPupilScale);
  }
  co_await engine::WaitForSeconds(eyeSmallDuration);
  for (const auto& pupil : _blackEyes) {
    if (pupil) pupil->transform()->SetLocalScale(_defaultBlackEyeScale);
  }
  // The routine ends here by itself rather than through StopEyeSmall, so it clears its own handle,
  // and the next hit can shrink the pupils again.
  _eyeSmallRoutine = {};
  BeginBlink();
  BeginEyeMove();
}

}  // namespace game

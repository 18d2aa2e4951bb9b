/*
 * Makes a jointed physics body follow an animated copy of itself. ManualStart checks the rig,
 * starts the parts and remembers the two roots; after that each ManualFixedUpdate passes the pose
 * to the joints and pushes the physics root towards the animated one. The enable flags switch the
 * pose, the lift and the sideways pull separately, and Disable clears them in stages through
 * routines. ActiveRagdollBase supplies the do-nothing defaults that concrete bodies override.
 */
#include "game/ragdoll/ActiveRagdoll.h"

#include <algorithm>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "game/ragdoll/RagdollDrive.h"

namespace game {

ZV_DEFINE_TYPE(ActiveRagdollBase)
void ActiveRagdollBase::Describe(engine::Fields<ActiveRagdollBase>& f) {
  f.Field("fallingToDeathForce", &ActiveRagdollBase::fallingToDeathForce);
}

// The unnamed flag is ignored here; a derived body that needs it has to keep it itself.
void ActiveRagdollBase::ManualStart(EnemyBase* enemy, bool, bool applyDamageByOther) {
  Enemy = enemy;
  ApplyDamageByOther = applyDamageByOther;
}
void ActiveRagdollBase::ManualUpdate(float, bool) {}
void ActiveRagdollBase::ManualFixedUpdate(float, bool) {}
void ActiveRagdollBase::Disable(float) {}
void ActiveRagdollBase::UpdateOffsetRotation(engine::Transform*) {}
void ActiveRagdollBase::ReceiveDamage(float, game::PartType, engine::Vector3) {}
void ActiveRagdollBase::SetLookDirection(bool, engine::Vector3) {}
void ActiveRagdollBase::SetActiveScared(bool) {}
void ActiveRagdollBase::SetActiveLookAtAimedPoint(bool) {}
// In this default a single call settles the state, with no count of legs.
void ActiveRagdollBase::Land() { IsGrounded = true; }
void ActiveRagdollBase::InAIr() { IsGrounded = false; }

ZV_DEFINE_TYPE(ActiveRagdoll)
void ActiveRagdoll::Describe(engine::Fields<ActiveRagdoll>& f) {
  f.Field("targetUpForce", &ActiveRagdoll::targetUpForce)
      .Field("upForceP", &ActiveRagdoll::upForceP)
      .Field("upForceI", &ActiveRagdoll::upForceI)
      .Field("upForceD", &ActiveRagdoll::upForceD)
      .Field("xzForceP", &ActiveRagdoll::xzForceP)
      .Field("xzForceI", &ActiveRagdoll::xzForceI)
      .Field("xzForceD", &ActiveRagdoll::xzForceD)
      .Field("animatedRagdollParts", &ActiveRagdoll::animatedRagdollParts)
      .Field("physicsRagdollParts", &ActiveRagdoll::physicsRagdollParts)
      .Field("enableOnStart", &ActiveRagdoll::enableOnStart);
}

bool ActiveRagdoll::CheckRig() const {
  // Faults that would only show later as a crash or a body flying off in a
  // physics step are reported once, naming the bone.
  bool ok = true;
  // Records the failure without returning, so one pass lists every fault of the rig.
  auto fault = [&](const std::string& what) {
    engine::Debug::LogError(BodyName(this) + " cannot work: " + what);
    ok = false;
  };
  if (animatedRagdollParts.empty()) fault("it has no animated parts");
  if (physicsRagdollParts.size() != animatedRagdollParts.size()) {
    std::string counts = std::to_string(animatedRagdollParts.size()) + " animated and " +
                         std::to_string(physicsRagdollParts.size()) + " physics parts";
    // Too few physics parts is fatal because SyncPose indexes them by the animated count. Extra
    // ones are merely left over: with 10 animated and 12 physics parts, the last two are not
    // synced.
    if (physicsRagdollParts.size() < animatedRagdollParts.size()) {
      fault("the part lists differ in length (" + counts + ")");
    } else {
      engine::Debug::LogWarning(BodyName(this) + ": the part lists differ in length (" + counts +
                                "); the extra physics parts do not follow the pose");
    }
  }
  for (std::size_t k = 0; k < animatedRagdollParts.size(); ++k) {
    if (!animatedRagdollParts[k]) fault("animated part " + std::to_string(k) + " is missing");
  }
  for (std::size_t k = 0; k < physicsRagdollParts.size(); ++k) {
    const ActiveRagdollPartBase* part = physicsRagdollParts[k].get();
    if (!part) {
      fault("physics part " + std::to_string(k) + " is missing");
      continue;
    }
    const std::string bone = "the bone \"" + part->gameObject()->name() + "\"";
    if (!part->gameObject()->GetComponent<engine::Rigidbody>()) {
      fault(bone + (k == 0 ? " (the physics root)" : "") + " has no rigid body");
    }
    // The root at index 0 may have an unconnected joint, and a part without any joint passes as
    // well.
    auto* joint = part->gameObject()->GetComponent<engine::ConfigurableJoint>();
    if (k > 0 && joint && !joint->connectedBody()) fault(bone + " has a joint with no connected body");
  }
  return ok;
}

void ActiveRagdoll::ManualStart(EnemyBase* enemy, bool, bool) {
  _enemy = enemy;
  // The result gates ManualFixedUpdate. The parts are started even when the check fails, which is
  // why the loop below tests each handle.
  _isUsable = CheckRig();
  for (auto& part : physicsRagdollParts) {
    if (part) part->ManualStart(transform(), _enemy.get());
  }
  if (!animatedRagdollParts.empty()) _animatedRagdollRoot = animatedRagdollParts[0];
  if (!physicsRagdollParts.empty()) _physicsRagdollRoot = physicsRagdollParts[0];
  if (enableOnStart) Enable();
}

void ActiveRagdoll::Enable() {
  _isEnabledSync = true;
  _isEnabledUpPid = true;
  _isEnabledXZPid = true;
}

void ActiveRagdoll::ManualFixedUpdate(float deltaTime, bool) {
  // The delta time is a divisor in both PID steps, so a zero step has to stop here.
  if (!_isUsable || deltaTime <= 0) return;
  if (_isEnabledSync) SyncPose();
  if (_isEnabledUpPid) UpdateUpPid(deltaTime);
  if (_isEnabledXZPid) UpdateXZPid(deltaTime);
}

void ActiveRagdoll::SyncPose() {
  for (std::size_t k = 0; k < animatedRagdollParts.size(); ++k) {
    // Neither handle nor index is tested: this relies on CheckRig having found both lists filled
    // and the physics list at least as long.
    physicsRagdollParts[k]->Sync(animatedRagdollParts[k]->transform());
  }
}

// Lifts the physics root towards the animated root's height, with targetUpForce as the constant
// share. With the default gains, a first step of 0.02 s and an error of 0.1, the force is 10 + 1 +
// 0.1 + 2 * 0.1 / 0.02 = 21.1. If the error stays at 0.1, the next step gives 11.2, since the
// derivative share is gone. The error is summed per step, not per second, so upForceI has to be
// tuned for the fixed step in use.
void ActiveRagdoll::UpdateUpPid(float deltaTime) {
  if (!_animatedRagdollRoot || !_physicsRagdollRoot || !_physicsRagdollRoot->Rigidbody) return;
  float e = _animatedRagdollRoot->transform()->position().y - _physicsRagdollRoot->transform()->position().y;
  _upForceSumError += e;
  float f = targetUpForce + upForceP * e + upForceI * _upForceSumError + upForceD * (e - _upForcePrevError) / deltaTime;
  _upForcePrevError = e;
  _physicsRagdollRoot->Rigidbody->AddForce(engine::Vector3::up() * f, engine::ForceMode::Force);
}

// Works on the horizontal distance, which has no sign, and takes the direction from the offset. An
// offset of (0.3, 0, 0.4) is a distance of 0.5; with the default gains a first step of 0.02 s
// gives 5 + 0.5 + 50 = 55.5, applied as (33.3, 0, 44.4). While the gap closes, the derivative
// share is negative and brakes the body.
void ActiveRagdoll::UpdateXZPid(float deltaTime) {
  if (!_animatedRagdollRoot || !_physicsRagdollRoot || !_physicsRagdollRoot->Rigidbody) return;
  engine::Vector3 a = _animatedRagdollRoot->transform()->position();
  engine::Vector3 p = _physicsRagdollRoot->transform()->position();
  engine::Vector3 v{a.x - p.x, 0, a.z - p.z};
  float e = v.magnitude();
  _xzForceSumError += e;
  float f = xzForceP * e + xzForceI * _xzForceSumError + xzForceD * (e - _xzForcePrevError) / deltaTime;
  _xzForcePrevError = e;
  // Roots that coincide have no direction, and dividing by their distance would put NaN into the
  // force.
  engine::Vector3 force = e > 0.00001f ? v / e * f : engine::Vector3{};
  _physicsRagdollRoot->Rigidbody->AddForce(force, engine::ForceMode::Force);
}

// The routines overlap. For a duration of 2 the lift gains get a ramp of 1 second, while the
// joints keep following the pose for the full 2 before they go limp.
void ActiveRagdoll::Disable(float duration) {
  StartRoutine(CoDisable(duration));
  StartRoutine(CoDecreasePidUpForce(duration * 0.5f));
  StartRoutine(CoDecreasePidXYForce(0));
}

engine::Routine ActiveRagdoll::CoDisable(float duration) {
  _isEnabledXZPid = false;
  for (auto& part : physicsRagdollParts) {
    if (part) part->SetDrag(0, 0.05f);
  }
  // Pose and lift stay enabled during this wait; only the sideways pull has already stopped.
  co_await engine::WaitForSeconds(duration);
  for (auto& part : physicsRagdollParts) {
    if (part) GoLimp(*part);
  }
  _isEnabledSync = false;
  _isEnabledUpPid = false;
}

// Virtual so that a derived body can end differently, for each part, without rewriting the
// routine.
void ActiveRagdoll::GoLimp(ActiveRagdollPartBase& part) { part.DecreaseJointDrive(0); }

engine::Routine ActiveRagdoll::CoDecreasePidUpForce(float duration) {
  // Takes the addresses of the fields, since UpdateUpPid reads them afresh in each step.
  return CoRampDown({&targetUpForce, &upForceP}, duration);
}

engine::Routine ActiveRagdoll::CoDecreasePidXYForce(float duration) { return CoRampDown({&xzForceP}, duration); }

}  // namespace game

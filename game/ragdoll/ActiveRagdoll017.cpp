/*
 * Drives a physics body after an animated one and makes it react to damage and to projectiles near
 * its head. StartBody collects and checks both part lists, and until it succeeds the two update
 * methods do nothing. ManualUpdate works out the lift from the damage taken so far, passes on the
 * pose and turns the neck; ManualFixedUpdate applies the forces and runs the flinch. ReceiveDamage
 * changes only the values from which the next ManualUpdate derives the lift. ActiveRagdoll017 adds
 * ground contact counted over its legs, while ActiveRagdoll019 starts the same body with fewer
 * options.
 */
#include "game/ragdoll/ActiveRagdoll017.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "game/combat/HitInfo.h"
#include "game/combat/ProjectileBase.h"
#include "game/combat/ProjectileBase019.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "game/ragdoll/RagdollDrive.h"

namespace game {

ZV_DEFINE_TYPE(ReactiveRagdollBody)
void ReactiveRagdollBody::Describe(engine::Fields<ReactiveRagdollBody>& f) {
  f.Field("upForce", &ReactiveRagdollBody::upForce)
      .Field("upForceP", &ReactiveRagdollBody::upForceP)
      .Field("upForceI", &ReactiveRagdollBody::upForceI)
      .Field("upForceD", &ReactiveRagdollBody::upForceD)
      .Field("shockMultiplier", &ReactiveRagdollBody::shockMultiplier)
      .Field("shockFactor", &ReactiveRagdollBody::shockFactor)
      .Field("recoverySpeed", &ReactiveRagdollBody::recoverySpeed)
      .Field("targetUpForceModifier", &ReactiveRagdollBody::targetUpForceModifier)
      .Field("xzForceP", &ReactiveRagdollBody::xzForceP)
      .Field("xzForceI", &ReactiveRagdollBody::xzForceI)
      .Field("xzForceD", &ReactiveRagdollBody::xzForceD)
      .Field("animatedRagdollRoot", &ReactiveRagdollBody::animatedRagdollRoot)
      .Field("physicsRagdollRoot", &ReactiveRagdollBody::physicsRagdollRoot)
      .Field("head", &ReactiveRagdollBody::head)
      .Field("neck", &ReactiveRagdollBody::neck)
      .Field("angleLimit", &ReactiveRagdollBody::angleLimit)
      .Field("scaredRadius", &ReactiveRagdollBody::scaredRadius)
      .Field("scaredDuration", &ReactiveRagdollBody::scaredDuration)
      .Field("headOffset", &ReactiveRagdollBody::headOffset)
      .Field("lookAtSpeed", &ReactiveRagdollBody::lookAtSpeed)
      .Field("enableOnStart", &ReactiveRagdollBody::enableOnStart)
      .Method("Die", &ReactiveRagdollBody::Die)
      .Method("Enable", &ReactiveRagdollBody::Enable);
}

ZV_DEFINE_TYPE(ActiveRagdoll017)
void ActiveRagdoll017::Describe(engine::Fields<ActiveRagdoll017>& f) { f.Field("legs", &ActiveRagdoll017::legs); }

ZV_DEFINE_TYPE(ActiveRagdoll019)
void ActiveRagdoll019::Describe(engine::Fields<ActiveRagdoll019>&) {}

namespace {

// 2·acos(|dot|) in degrees, 0 for rotations too close to tell apart.
float AngleBetween(engine::Quaternion a, engine::Quaternion b) {
  // The absolute value is taken because a quaternion and its negative are the same rotation, and
  // the cap at 1 because rounding above it would make acos return NaN. A dot of 0.7071 gives 90
  // degrees; turns below about 0.16 degrees count as 0.
  float dot = std::min(std::fabs(engine::Quaternion::Dot(a, b)), 1.0f);
  return dot > 0.999999f ? 0.0f : 2.0f * std::acos(dot) * 57.29578f;
}

// Sync pairs the two lists by index, so the animated and the physics hierarchy must yield matching
// bones in the same order.
void CollectParts(const ActiveRagdollPartBase* root, std::vector<engine::Handle<ActiveRagdollPartBase>>& out) {
  out.clear();
  if (!root) return;
  std::vector<ActiveRagdollPartBase*> parts;
  root->gameObject()->GetComponentsInChildren(parts);
  for (auto* p : parts) out.emplace_back(p);
}

}  // namespace

bool ReactiveRagdollBody::CheckRig() {
  bool ok = true;
  auto fault = [&](const std::string& what) {
    engine::Debug::LogError(BodyName(this) + " cannot work: " + what);
    ok = false;
  };
  if (!animatedRagdollRoot) fault("it has no animated root");
  if (!physicsRagdollRoot) {
    fault("it has no physics root");
  } else if (!physicsRagdollRoot->gameObject()->GetComponent<engine::Rigidbody>()) {
    fault("the physics root \"" + physicsRagdollRoot->gameObject()->name() + "\" has no rigid body");
  }
  // The part lists are gathered from the roots, so comparing their lengths says nothing when a
  // root is missing.
  if (!ok) return false;
  if (_physicsRagdollParts.size() < _animatedRagdollParts.size()) {
    fault("it has " + std::to_string(_animatedRagdollParts.size()) + " animated and " +
          std::to_string(_physicsRagdollParts.size()) + " physics parts");
  } else if (_physicsRagdollParts.size() > _animatedRagdollParts.size()) {
    engine::Debug::LogWarning(BodyName(this) + ": it has " + std::to_string(_animatedRagdollParts.size()) +
                              " animated and " + std::to_string(_physicsRagdollParts.size()) +
                              " physics parts; the extra physics parts do not follow the pose");
  }
  if (!head) engine::Debug::LogWarning(BodyName(this) + " has no head: it will not flinch");
  if (!neck) engine::Debug::LogWarning(BodyName(this) + " has no neck: it will not turn to look");
  return ok;
}

// The lists must be filled before CheckRig, which compares their lengths, and the neck's rest
// rotation must be taken before LookAt first turns it, because the angle limit is measured from
// it.
void ReactiveRagdollBody::StartBody(EnemyBase* enemy, bool fixLookAt) {
  Enemy = enemy;
  // The lift as configured is kept apart because RecoverUpForce overwrites upForce; it serves as
  // the cap and as the base of LiftRatio.
  _initialUpForce = upForce;
  _targetUpForce = upForce;
  CollectParts(animatedRagdollRoot.get(), _animatedRagdollParts);
  CollectParts(physicsRagdollRoot.get(), _physicsRagdollParts);
  if (!CheckRig()) return;  // never started: every call below stays harmless
  if (neck) {
    _startHeadRotation = neck->transform()->localRotation();
    neck->SetLookAt(true);
  }
  for (auto& part : _physicsRagdollParts) part->ManualStart(this);
  if (enableOnStart) Enable();
  _fixLookAt = fixLookAt;
  _isStarted = true;
}

void ReactiveRagdollBody::Enable() {
  _isEnabledSync = true;
  _isEnabledUpPid = true;
  _isEnabledXZPid = true;
}

// With a configured lift of 200 and a current one of 50 this is 0.25; a body configured without
// lift counts as whole instead of dividing by zero.
float ReactiveRagdollBody::LiftRatio() const { return _initialUpForce != 0 ? upForce / _initialUpForce : 1.0f; }

float ReactiveRagdollBody::HeadTurnDeg() const {
  return neck ? AngleBetween(_startHeadRotation, neck->transform()->localRotation()) : 0.0f;
}

// The lift is brought up to date even while the pose is not being synced. HangSlack comes after
// Sync so that its zero springs are the last word of the frame on the joints.
void ReactiveRagdollBody::ManualUpdate(float deltaTime, bool isLanding) {
  if (!_isStarted) return;
  if (_isEnabledUpPid) RecoverUpForce(deltaTime);
  if (!_isEnabledSync) return;
  Sync();
  if (_form.landingTest && !isLanding) HangSlack();
  if (_isLookAtCamera) LookAt(lookAtSpeed);
}

void ReactiveRagdollBody::HangSlack() {
  for (auto& part : _physicsRagdollParts) {
    engine::ConfigurableJoint* joint = part ? part->Joint.get() : nullptr;
    if (!joint || joint->slerpDrive().positionSpring == 0) continue;
    // The drive is copied, changed and written back whole, so its other settings survive.
    engine::JointDrive drive = joint->slerpDrive();
    drive.positionSpring = 0;
    joint->SetSlerpDrive(drive);
  }
}

// Shock weakens the lift exponentially and fades by itself, while _targetUpForce is the level the
// lift returns to. With a target of 100, a shockFactor of 1 and a shock of 0.5, the lift is about
// 60.7. A recoverySpeed of 2 over 0.02 s then leaves 96 percent of the shock.
void ReactiveRagdollBody::RecoverUpForce(float deltaTime) {
  float lift = _targetUpForce * std::exp(-shockFactor * _shock);
  // Has to come before the cap: std::min with NaN as its second argument returns the first, which
  // would turn an invalid lift into the full one.
  if (_form.guardNaN && std::isnan(lift)) lift = 0;
  if (_form.capLift) lift = std::min(_initialUpForce, lift);
  upForce = lift;
  _shock *= 1 - recoverySpeed * deltaTime;
}

void ReactiveRagdollBody::Sync() {
  for (std::size_t k = 0; k < _animatedRagdollParts.size() && k < _physicsRagdollParts.size(); ++k) {
    if (_physicsRagdollParts[k] && _animatedRagdollParts[k]) {
      _physicsRagdollParts[k]->Sync(_animatedRagdollParts[k]->transform());
    }
  }
}

// Forces come first, then the parts' own step, then the bookkeeping of airborne spells and the
// flinch. In a form with the landing test the lift is left out in the air, but the sideways pull
// goes on.
void ReactiveRagdollBody::ManualFixedUpdate(float deltaTime, bool isLanding) {
  if (!_isStarted || deltaTime <= 0) return;
  // Cleared first, so a step that applies no lift reads as 0 and not as the previous force.
  _lastUpForce = 0;
  if ((!_form.landingTest || isLanding) && _isEnabledUpPid) UpdateUpPid(deltaTime);
  if (_isEnabledXZPid) UpdateXZPid(deltaTime);
  for (auto& part : _physicsRagdollParts) {
    if (part) part->ManualFixedUpdate(deltaTime);
  }
  // An airborne spell: no lift, and each frame slackens the joints again (the
  // parts' recovery above raises them step by step).
  const bool airborne = _form.landingTest && !isLanding;
  if (airborne && _isEnabledSync) {
    _airborneSlack = true;
    _slackSpellTime += deltaTime;
  } else if (!airborne && _airborneSlack) {
    // The first step on the ground closes the spell: three airborne steps of 0.02 s count as one
    // landing and a spell of 0.06 s.
    _airborneSlack = false;
    ++_slackLandings;
    _longestSlackSpell = std::max(_longestSlackSpell, _slackSpellTime);
    _slackSpellTime = 0;
  }
  if (_isActiveScared) {
    // The search for projectiles runs only between flinches, so a second shot cannot restart one
    // in progress.
    if (_isScared) {
      _scaredTime += deltaTime;
      if (_scaredTime > scaredDuration) {
        _isScared = false;
        if (Enemy) {
          Enemy->LookAtCamera();
          Enemy->EndScaredEyes();
        }
        // Undoes the instant turn set by Scared. The configured lookAtSpeed therefore applies only
        // until the first flinch ends.
        lookAtSpeed = 0.1f;
        _scaredTime = 0;
      }
    } else {
      WaitProjectileNearHead();
    }
  }
  CheckLegs();
}

engine::Rigidbody* ReactiveRagdollBody::RootBody() const {
  if (!physicsRagdollRoot) return nullptr;
  // Prefers the part's own reference and falls back to a component lookup when that is empty.
  if (engine::Rigidbody* rb = physicsRagdollRoot->Rigidbody.get()) return rb;
  return physicsRagdollRoot->gameObject()->GetComponent<engine::Rigidbody>();
}

// The same control as in the plain body, except that the constant share is upForce, which
// RecoverUpForce lowers after damage. The gains still act when that share is 0.
void ReactiveRagdollBody::UpdateUpPid(float deltaTime) {
  engine::Rigidbody* rb = RootBody();
  if (!rb || !animatedRagdollRoot) return;
  float e = animatedRagdollRoot->transform()->position().y - physicsRagdollRoot->transform()->position().y;
  _upForceSumError += e;
  float f = upForce + upForceP * e + upForceI * _upForceSumError + upForceD * (e - _upForcePrevError) / deltaTime;
  _upForcePrevError = e;
  // A lift that is not a number would wreck the body's simulation: it is left out.
  if (!std::isfinite(f)) return;
  rb->AddForce(engine::Vector3::up() * f, engine::ForceMode::Force);
  _lastUpForce = f;
}

void ReactiveRagdollBody::UpdateXZPid(float deltaTime) {
  engine::Rigidbody* rb = RootBody();
  if (!rb || !animatedRagdollRoot) return;
  engine::Vector3 a = animatedRagdollRoot->transform()->position();
  engine::Vector3 p = physicsRagdollRoot->transform()->position();
  engine::Vector3 v{a.x - p.x, 0, a.z - p.z};
  float e = v.magnitude();
  _xzForceSumError += e;
  float f = xzForceP * e + xzForceI * _xzForceSumError + xzForceD * (e - _xzForcePrevError) / deltaTime;
  _xzForcePrevError = e;
  rb->AddForce(e > 0.00001f ? v / e * f : engine::Vector3{}, engine::ForceMode::Force);
}

bool ReactiveRagdollBody::IsProjectile(const engine::Collider* collider) const {
  if (!collider) return false;
  // One form reacts to ProjectileBase019 alone, the others to whatever carries a ProjectileBase.
  if (_form.currentFamilyOnly) return collider->gameObject()->GetComponent<ProjectileBase019>() != nullptr;
  return collider->gameObject()->GetComponent<ProjectileBase>() != nullptr;
}

namespace {

ProjectileBase* ProjectileOf(const engine::Collider* collider) {
  return collider->gameObject()->GetComponent<ProjectileBase>();
}

// The visible projectile and its invisible copy are one shot.
ProjectileBase* PartnerOf(ProjectileBase* projectile) {
  auto* current = dynamic_cast<ProjectileBase019*>(projectile);
  return current ? current->Dummy() : nullptr;
}

}  // namespace

// Expects a collider that has passed IsProjectile. Only a ProjectileBase019 knows its partner, so
// the pair is tested from both sides: the remembered one may be the copy of this one, or this one
// the copy of the remembered.
bool ReactiveRagdollBody::AlreadyFlinchedAt(const engine::Collider* collider) const {
  ProjectileBase* projectile = ProjectileOf(collider);
  ProjectileBase* partner = PartnerOf(projectile);
  for (const auto& seen : _flinchedAt) {
    if (!seen) continue;
    ProjectileBase* p = ProjectileOf(seen.get());
    if (p == projectile || (partner && p == partner) || PartnerOf(p) == projectile) return true;
  }
  return false;
}

void ReactiveRagdollBody::ForgetProjectilesGone() {
  // A projectile back in its pool is inactive; when it flies again it is a new shot.
  std::erase_if(_flinchedAt, [](const engine::Handle<engine::Collider>& c) {
    return !c || !c->gameObject()->activeInHierarchy();
  });
  // Bounds the memory by dropping the oldest entry. One is enough, as a search adds at most one.
  if (_flinchedAt.size() > _overlaps.size()) _flinchedAt.erase(_flinchedAt.begin());
}

// Old entries are forgotten before the early exit, so the list also empties when no projectile is
// active. The offset is added along the world axes and does not turn with the head.
void ReactiveRagdollBody::WaitProjectileNearHead() {
  if (!head) return;
  engine::PhysicsScene* scene = engine::PhysicsScene::Of(head->gameObject()->scene());
  engine::Vector3 centre = head->transform()->position() + headOffset;
  ForgetProjectilesGone();
  if (ProjectileBase::ActiveCount() == 0) return;
  int n = scene->OverlapSphere(centre, scaredRadius, std::span<engine::Collider*>(_overlaps));
  if (ScareAtFirstProjectile(n)) return;
  // A crowd of bones and props can fill the buffer before a projectile comes
  // up; then the projectiles' own layer is searched as well.
  const int projectileLayer = engine::LayerMask::GetMask({"Projectile"});
  // A buffer that was not filled has left nothing out, and without a layer of that name the mask
  // is empty; in both cases a second search would bring nothing new.
  if (n < static_cast<int>(_overlaps.size()) || projectileLayer == 0) return;
  n = scene->OverlapSphere(centre, scaredRadius, std::span<engine::Collider*>(_overlaps), projectileLayer);
  ScareAtFirstProjectile(n);
}

// Takes the first new projectile in the order of the search result, which need not be the nearest,
// and remembers it so that the same shot does not cause another flinch.
bool ReactiveRagdollBody::ScareAtFirstProjectile(int count) {
  for (int i = 0; i < count; ++i) {
    engine::Collider* c = _overlaps[static_cast<std::size_t>(i)];
    if (!IsProjectile(c) || AlreadyFlinchedAt(c)) continue;
    _flinchedAt.emplace_back(c);
    Scared(ProjectileOf(c)->transform()->position());
    _isScared = true;
    return true;
  }
  return false;
}

// Turns the gaze to the point and pushes the head away from it with a force of 100 whatever the
// distance. A head at (0, 2, 0) and a point at (0, 2, 1) give (0, 0, -100); a point exactly at the
// head gives no force.
void ReactiveRagdollBody::Scared(engine::Vector3 point) {
  SetLookDirection(true, point);
  if (head) {
    engine::Vector3 at = head->transform()->position();
    engine::Vector3 away = at - point;
    float distance = away.magnitude();
    head->ApplyForce(distance > 0.00001f ? away / distance * 100.0f : engine::Vector3{}, at);
  }
  if (Enemy) Enemy->BeginScaredEyes();
  // At 1 the next LookAt jumps straight to the point instead of easing towards it.
  lookAtSpeed = 1;
  ++_flinchCount;
}

void ReactiveRagdollBody::LookAt(float speed) {
  // The share of the remaining way covered per call, not scaled by time: at 0.1 a target 10 units
  // off is 9 units off after one call. The clamp prevents overshooting.
  float s = std::clamp(speed, 0.0f, 1.0f);
  _oldLookAt = _oldLookAt + (_lookAt - _oldLookAt) * s;
  if (!neck) return;
  engine::Transform* t = neck->transform();
  engine::Vector3 dir = _oldLookAt - t->position();
  float distance = dir.magnitude();
  // A point at the neck itself gives no direction: the neck keeps its pose.
  if (distance <= 0.00001f) return;
  // With the flag the neck keeps its own up axis, and so its present tilt; otherwise it is
  // levelled to the world's.
  engine::Vector3 up = (_form.neckUpFromFlag && _fixLookAt) ? t->up() : engine::Vector3::up();
  t->SetRotation(engine::Quaternion::LookRotation(dir / distance, up));
  float a = AngleBetween(_startHeadRotation, t->localRotation());
  if (a > angleLimit) {
    // Turns back along the same arc to the limit: for a turn of 80 degrees and a limit of 60 the
    // factor is 0.75. Both rotations are local, so the limit is relative to the neck's parent.
    t->SetLocalRotation(engine::Quaternion::Slerp(_startHeadRotation, t->localRotation(), std::min(1.0f, angleLimit / a)));
  }
  if (_isScared) _maxFlinchHeadTurn = std::max(_maxFlinchHeadTurn, HeadTurnDeg());
}

// A hit acts twice: the shock wears off, but the loss taken from _targetUpForce and upForceD is
// not given back here. With a targetUpForceModifier of 2, damage of 10 lowers a target of 100 to
// 80. Both values stop at 0, so heavy damage cannot make the lift pull downwards. The part type
// only travels on in the record.
void ReactiveRagdollBody::ReceiveDamage(float amount, game::PartType partType, engine::Vector3 hitPoint) {
  _shock += shockMultiplier * amount;
  _peakShock = std::max(_peakShock, _shock);
  float loss = targetUpForceModifier * amount;
  _targetUpForce = std::max(0.0f, _targetUpForce - loss);
  upForceD = std::max(0.0f, upForceD - loss);
  HitInfo record;
  record.PartType = partType;
  record.Point = hitPoint;
  record.ByWeapon = true;
  if (Enemy) Enemy->OnReceiveDamage(amount, record);
}

// Only stores the goal; LookAt moves the gaze there over the following frames, as long as the pose
// is synced.
void ReactiveRagdollBody::SetLookDirection(bool value, engine::Vector3 point) {
  _lookAt = point;
  _isLookAtCamera = value;
}

void ReactiveRagdollBody::SetActiveScared(bool value) { _isActiveScared = value; }

void ReactiveRagdollBody::SetActiveLookAtAimedPoint(bool value) { IsActiveLookAtAimedPoint = value; }

// The joints are broken only after the full duration, while the two gain ramps are given half of
// it and none.
void ReactiveRagdollBody::Disable(float duration) {
  StartRoutine(CoDisable(duration));
  StartRoutine(CoDecreasePidUpForce(duration * 0.5f));
  StartRoutine(CoDecreasePidXYForce(0));
}

engine::Routine ReactiveRagdollBody::CoDisable(float duration) {
  _isEnabledXZPid = false;
  for (auto& part : _physicsRagdollParts) {
    if (part) part->SetDrag(0, 0.05f);
  }
  // The part list can change during the wait, so it is copied afterwards, not before.
  co_await engine::WaitForSeconds(duration);
  // Copied: a splitting part leaves the hierarchy but stays in the list.
  std::vector<engine::Handle<ActiveRagdollPartBase>> parts = _physicsRagdollParts;
  for (auto& part : parts) {
    if (part) part->Break();
  }
  _isEnabledSync = false;
  _isEnabledUpPid = false;
}

engine::Routine ReactiveRagdollBody::CoDecreasePidUpForce(float duration) {
  return CoRampDown({&upForce, &upForceP}, duration);
}

engine::Routine ReactiveRagdollBody::CoDecreasePidXYForce(float duration) { return CoRampDown({&xzForceP}, duration); }

// ---- the full form ----

void ActiveRagdoll017::ManualStart(EnemyBase* enemy, bool fixLookAt, bool applyDamageByOther) {
  // The base call stores the enemy and the damage flag, which StartBody does not take.
  ActiveRagdollBase::ManualStart(enemy, fixLookAt, applyDamageByOther);
  CurrentHealth = enemy ? enemy->CurrentHealth : 0;
  IsActiveLookAtAimedPoint = true;
  StartBody(enemy, fixLookAt);
  // All legs count as airborne at the start, so the first Land is what grounds the body.
  _inAirCount = static_cast<int>(legs.size());
}

void ActiveRagdoll017::CheckLegs() {
  for (auto& leg : legs) {
    if (leg) leg->CheckGround();
  }
}

// One leg on the ground is enough. With two legs the count goes from 2 to 1 at the first contact
// and the body is grounded; it is airborne again only when InAIr brings the count back to 2. The
// count is not clamped, so each Land needs its matching InAIr.
void ActiveRagdoll017::Land() {
  --_inAirCount;
  if (_inAirCount < static_cast<int>(legs.size())) IsGrounded = true;
}

void ActiveRagdoll017::InAIr() {
  ++_inAirCount;
  if (_inAirCount >= static_cast<int>(legs.size())) IsGrounded = false;
}

// ---- the typed twin ----

void ActiveRagdoll019::ManualStart(EnemyBase* enemy) {
  CurrentHealth = enemy ? enemy->CurrentHealth : 0;
  IsActiveLookAtAimedPoint = true;
  // Passing false for fixLookAt means that LookAt levels the neck to the world's up axis.
  StartBody(enemy, false);
}

void ActiveRagdoll019::SetActiveLookAtAimedPoint(bool value) { IsActiveLookAtAimedPoint = value; }

}  // namespace game

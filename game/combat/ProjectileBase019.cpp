/*
 * Flies pairs of projectiles and resolves their hits. ManualStart prepares the visible one and
 * clones the solid copy from it; Init then resets the pose and speed, and Launch sends both to one
 * point so that they arrive together. The visible one's ManualUpdate counts the flight down and
 * hands it back to the pool, while the copy's OnCollisionEnter deals the damage and places the
 * marks. Subclasses extend these steps with trails that outlive the flight, charging or an
 * explosion, and rely on the base step having run first.
 */
#include "game/combat/ProjectileBase019.h"

#include <cmath>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Explosive.h"
#include "game/combat/HitFigures.h"
#include "game/combat/HitInfo.h"
#include "game/effects/EffectLifetime.h"
#include "game/flow/HitEvents.h"
#include "game/ragdoll/ActiveRagdollPart.h"

namespace game {

namespace {

// The physics picks up a changed trigger flag when the collider registers again.
void SetTrigger(engine::Collider* collider, bool isTrigger) {
  // An unchanged flag returns early, so the collider isn't registered again for nothing. A
  // disabled collider only stores the flag, as it registers when it is next enabled.
  if (!collider || collider->isTrigger() == isTrigger) return;
  collider->SetTrigger(isTrigger);
  if (collider->enabled()) {
    collider->SetEnabled(false);
    collider->SetEnabled(true);
  }
}

// World scale `wanted` under any parent (as near as a rotated, stretched parent allows).
void KeepWorldScale(engine::Transform* t, engine::Vector3 wanted) {
  const engine::Transform* parent = t->parent();
  const engine::Vector3 p = parent ? parent->lossyScale() : engine::Vector3::one();
  // A local scale is multiplied by the parent's, so dividing first cancels it: 0.2 wanted under a
  // parent of 40 gives 0.005, and 40 × 0.005 is 0.2 again. An axis where the parent is almost flat
  // keeps the wanted value instead of dividing by nearly zero.
  auto div = [](float a, float b) { return std::fabs(b) > 1e-6f ? a / b : a; };
  t->SetLocalScale({div(wanted.x, p.x), div(wanted.y, p.y), div(wanted.z, p.z)});
}

// Writes the flag on each descendant too, not just on the root.
void SetActiveRecursively(engine::GameObject* go, bool active) {
  go->SetActive(active);
  engine::Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) SetActiveRecursively(t->GetChild(i)->gameObject(), active);
}

// Shared by the visible projectile and the copy: a velocity that covers
// `toPoint` in `seconds`.
void GiveVelocity(engine::Rigidbody* body, engine::Vector3 velocity) {
  // VelocityChange ignores mass but adds to the current velocity, so a reused body has to be
  // stopped by Init before it is launched again.
  if (body) body->AddForce(velocity, engine::ForceMode::VelocityChange);
}

}  // namespace

ZV_DEFINE_TYPE(ProjectileBase019)
void ProjectileBase019::Describe(engine::Fields<ProjectileBase019>& f) {
  f.Field("bloodDecalPrefab", &ProjectileBase019::bloodDecalPrefab)
      .Field("bulletHolePrefab", &ProjectileBase019::bulletHolePrefab)
      .Field("trail", &ProjectileBase019::trail);
}

// The order matters: the collider becomes a trigger before the copy is made, and the copy comes
// last because it takes over the marker setting and the fields as they stand by then.
void ProjectileBase019::ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool,
                                    bool isShowHitMaker) {
  IsShowHitMaker_ = isShowHitMaker;
  Owner_ = owner;
  if (owner) transform()->SetParent(owner);
  Pool = std::move(pool);
  _rigidbody = GetComponent<engine::Rigidbody>();
  _collider = GetComponent<engine::Collider>();
  _trailEffect = GetComponentInChildren<engine::ParticleSystem>(true);
  SetTrigger(_collider.get(), true);
  dummy_ = CreateDummy(owner);
}

// The copy never goes through ManualStart here, so it gets no copy of its own, and a null Dummy()
// is how later code tells it from the visible projectile.
ProjectileBase019* ProjectileBase019::CreateDummy(engine::Transform* owner) {
  ProjectileBase019* copy = engine::Instantiate(this, owner, false);
  if (!copy) return nullptr;
  copy->gameObject()->SetName("Dummy Projectile");
  copy->transform()->SetPositionAndRotation(transform()->position(), transform()->rotation());
  // The copy needs handles to its own components; through this object's handles, a launch would
  // push the visible body twice and leave the copy where it is.
  copy->_rigidbody = copy->GetComponent<engine::Rigidbody>();
  copy->_collider = copy->GetComponent<engine::Collider>();
  copy->_trailEffect = copy->GetComponentInChildren<engine::ParticleSystem>(true);
  if (copy->_trailEffect) copy->_trailEffect->gameObject()->SetActive(false);
  copy->IsShowHitMaker_ = IsShowHitMaker_;
  // The copy stays off from here on, and Launch does not switch it on.
  SetActiveRecursively(copy->gameObject(), false);
  if (copy->_collider) copy->_collider->SetTrigger(false);  // registers solid on the next activation
  copy->SetUpDummy();
  return copy;
}

// Clears what a pooled projectile kept from its last flight. Without the two zeroed velocities the
// next launch would add to the old motion.
void ProjectileBase019::Init(engine::Vector3 position) {
  transform()->SetPositionAndRotation(position, engine::Quaternion::identity());
  if (_rigidbody) {
    _rigidbody->SetVelocity(engine::Vector3::zero());
    _rigidbody->SetAngularVelocity(engine::Vector3::zero());
  }
}

// The copy flies at initialVelocity and sets the flight time; the visible projectile's speed is
// then fitted to that time. Both directions are taken from where the objects stand now, so
// positions must be set before this call.
void ProjectileBase019::Launch(engine::Vector3 point) {
  ProjectileBase019* copy = Dummy();
  engine::Vector3 from = copy ? copy->transform()->position() : transform()->position();
  engine::Vector3 d1 = point - from;
  if (copy) {
    GiveVelocity(copy->_rigidbody.get(), d1.normalized() * initialVelocity);
    copy->_flightDirection = d1.normalized();
  }
  // With the copy 20 away and initialVelocity 10, the flight lasts 2 seconds; a muzzle 18 from the
  // point then gives the visible one a speed of 9. An initialVelocity of zero or less gives a zero
  // time instead of a division by it.
  LifeTime_ = initialVelocity > 0 ? d1.magnitude() / initialVelocity : 0;
  engine::Vector3 d2 = point - transform()->position();
  // A shot at the camera itself has no flight; the visible one stays put.
  float speed = LifeTime_ > 0 ? d2.magnitude() / LifeTime_ : 0;
  GiveVelocity(_rigidbody.get(), d2.normalized() * speed);
  IsLaunched_ = true;
}

// A flight of 2 seconds updated in steps of 0.5 ends on the fourth call. The launched flag is
// cleared first, so each launch releases the projectile once.
void ProjectileBase019::ManualUpdate(float deltaTime) {
  if (!IsLaunched_) return;
  LifeTime_ -= deltaTime;
  if (LifeTime_ <= 0) {
    IsLaunched_ = false;
    ReturnToPool();
  }
}

void ProjectileBase019::ReturnToPool() {
  // The projectile doesn't keep the pool alive; lock holds it just for this call and yields
  // nothing once the pool is gone.
  if (auto pool = Pool.lock()) {
    pool->Release(engine::Handle<ProjectileBase019>(this));
  } else {
    gameObject()->SetActive(false);
  }
}

// Returns true for every part hit, even one that ignored the damage, so such a part still gets the
// blood mark and the marker.
bool ProjectileBase019::DamagePart(const engine::Collision& collision) {
  auto* part = collision.collider ? collision.collider->GetComponent<ActiveRagdollPartBase>() : nullptr;
  if (!part) return false;
  HitInfo hit;
  hit.PartType = part->PartType;
  hit.Point = collision.contacts.empty() ? transform()->position() : collision.contacts.front().point;
  hit.ImpactForce = collision.impulse.magnitude();
  hit.Direction = collision.impulse.normalized();
  hit.Rb = collision.rigidbody;
  hit.ByWeapon = true;
  // The counter is read before and after ReceiveDamage, because a rise is the sign that the part
  // accepted the hit.
  const long hitsBefore = ActiveRagdollPartBase::WeaponHits();
  part->ReceiveDamage(damage, hit);
  // Only hits the part took count; one that ignores it (a limp reactive part) is no hit.
  if (ActiveRagdollPartBase::WeaponHits() > hitsBefore) HitFigures::WatchReaction(part->Rigidbody.get());
  // The contact alone barely moves a body held by its drives: the part gives
  // way by its new health and takes the shot's push along its flight.
  part->DecreaseJointDrive();
  if (auto* plain = dynamic_cast<ActiveRagdollPart*>(part)) plain->Flinch();
  // Without a stored flight direction the reversed collision impulse stands in. The push is scaled
  // per part: forcePower 10 with a ForceMultiplier of 1.5 gives 15.
  engine::Vector3 along = _flightDirection.sqrMagnitude() > 0 ? _flightDirection : -hit.Direction;
  part->ApplyForce(along * (forcePower * part->ForceMultiplier), hit.Point);
  return true;
}

void ProjectileBase019::PlaceDecal(const engine::GameObject* decal, const engine::Collision& collision) {
  if (!decal || collision.contacts.empty() || !collision.transform) return;
  const engine::ContactPoint& c = collision.contacts.front();
  // The normal points out of the surface hit; a projector shows on surfaces
  // that face it, so it looks into the surface.
  engine::GameObject* placed = engine::Instantiate(decal, c.point + c.normal * 0.02f,
                                                   engine::Quaternion::LookRotation(-c.normal), collision.transform);
  if (!placed) return;
  // Under a stretched wall a mark would take the wall's scale (40 m wide on a
  // 40 m wall); it keeps the template's own size on whatever it sticks to.
  KeepWorldScale(placed->transform(), decal->transform()->localScale());
}

void ProjectileBase019::PlaceHitEffect(const engine::Collision& collision) {
  if (!hitEffectPrefab || collision.contacts.empty()) return;
  // Parented beside the projectile, not under it, because the collision handlers switch the
  // projectile off right afterwards and a child would vanish with it.
  engine::GameObject* effect = engine::Instantiate(hitEffectPrefab->gameObject(), collision.contacts.front().point,
                                                   engine::Quaternion::identity(), transform()->parent());
  if (!effect) return;
  PlayAndExpire(effect);
  HitFigures::Count(HitEffect::Spark);
}

// Runs on the solid copy, since a trigger gets no collision callbacks. Switching off comes last:
// the marks still need the transform, and the trail must be moved out first or it would go dark
// with its parent.
void ProjectileBase019::OnCollisionEnter(const engine::Collision& collision) {
  bool onPart = DamagePart(collision);
  // Every weapon hit on a body shows its marker when markers are on, charged shots too.
  if (onPart && IsShowHitMaker_ && !collision.contacts.empty()) {
    HitEventSystem::TriggerHit(collision.contacts.front().point);
  }
  PlaceDecal(onPart ? bloodDecalPrefab.get() : bulletHolePrefab.get(), collision);
  PlaceHitEffect(collision);
  if (trail) trail->SetParent(transform()->parent());
  gameObject()->SetActive(false);
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(Projectile022)
void Projectile022::Describe(engine::Fields<Projectile022>&) {}

// The base call makes the copy before the trail is looked up, so these handles are filled on the
// visible projectile alone. They are appended, so a second call would list each particle system
// twice.
void Projectile022::ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool,
                                bool isShowHitMaker) {
  ProjectileBase019::ManualStart(owner, std::move(pool), isShowHitMaker);
  if (!trail) return;
  _trailRenderer = trail->GetComponent<engine::TrailRenderer>();
  std::vector<engine::ParticleSystem*> systems;
  trail->gameObject()->GetComponentsInChildren(systems, true);
  for (auto* s : systems) _trailParticles.emplace_back(s);
}

void Projectile022::Init(engine::Vector3 position) {
  ProjectileBase019::Init(position);
  if (!_trailRenderer || !trail) return;
  // ManualUpdate left the trail under the owner, so it is fetched back here. Clearing comes after
  // the move; otherwise a streak could run from the last impact to the new start.
  trail->SetParent(transform(), false);
  trail->SetLocalPosition(engine::Vector3::zero());
  trail->SetLocalRotation(engine::Quaternion::identity());
  _trailRenderer->Clear();
  for (auto& p : _trailParticles) {
    if (!p) continue;
    p->transform()->SetLocalPosition(engine::Vector3::zero());
    p->transform()->SetLocalRotation(engine::Quaternion::identity());
    p->Clear();
  }
}

void Projectile022::Launch(engine::Vector3 point) {
  ProjectileBase019::Launch(point);
  _awaitingRelease = false;
  // Needs the LifeTime_ just set by the base. A flight of 0.5 seconds with a trail time of 0.3
  // releases the projectile 0.8 seconds after launch, when the trail has faded.
  _releaseTime = LifeTime_ + (_trailRenderer ? _trailRenderer->time : 0);
  engine::Vector3 dir = (point - transform()->position()).normalized();
  if (dir.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(dir));
}

// Works in two phases: flying, then waiting for the trail. The release clock runs through both,
// and the release comes at the earliest one call after arrival.
void Projectile022::ManualUpdate(float deltaTime) {
  if (IsLaunched_) {
    LifeTime_ -= deltaTime;
    _releaseTime -= deltaTime;
    if (LifeTime_ <= 0) {
      IsLaunched_ = false;
      _awaitingRelease = true;
      // The projectile keeps its velocity until it is released, so the trail is detached here to
      // stop following it past the aim point.
      if (_trailRenderer) _trailRenderer->transform()->SetParent(Owner_.get());
    }
    return;
  }
  // Returned once: a second release would put it in the pool twice.
  if (!_awaitingRelease) return;
  _releaseTime -= deltaTime;
  if (_releaseTime <= 0) {
    _awaitingRelease = false;
    ReturnToPool();
  }
}

void Projectile022::OnCollisionEnter(const engine::Collision& collision) {
  if (DamagePart(collision)) {
    if (IsShowHitMaker_ && !collision.contacts.empty()) HitEventSystem::TriggerHit(collision.contacts.front().point);
    PlaceDecal(bloodDecalPrefab.get(), collision);
  } else {
    PlaceDecal(bulletHolePrefab.get(), collision);
  }
  PlaceHitEffect(collision);
  gameObject()->SetActive(false);
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(ChargeProjectile)
void ChargeProjectile::Describe(engine::Fields<ChargeProjectile>&) {}
// Does nothing by default, so a subclass overrides it only if charge changes it.
void ChargeProjectile::Charging(float) {}

ZV_DEFINE_TYPE(ChargeRifleProjectile)
void ChargeRifleProjectile::Describe(engine::Fields<ChargeRifleProjectile>& f) {
  f.Field("maxScale", &ChargeRifleProjectile::maxScale);
}

// Remembers the full-charge values on the visible projectile, whose own damage and force Charging
// never alters.
void ChargeRifleProjectile::ManualStart(engine::Transform* owner, std::weak_ptr<ProjectilePool019> pool,
                                        bool isShowHitMaker) {
  ProjectileBase019::ManualStart(owner, std::move(pool), isShowHitMaker);
  _initialScale = transform()->localScale();
  _maxDamage = damage;
  _maxForcePower = forcePower;
}

// Undoes the growth of the previous charge.
void ChargeRifleProjectile::Init(engine::Vector3 position) {
  ProjectileBase019::Init(position);
  transform()->SetLocalScale(_initialScale);
}

// Works from the stored start and maximum values, so repeated calls don't compound. From scale 1
// to maxScale 2 with damage 10, a ratio of 0.5 gives scale 1.5 and damage 5; a ratio of 1.4 counts
// as 1.
void ChargeRifleProjectile::Charging(float ratio) {
  float r = engine::Mathf::Clamp01(ratio);
  float s = _initialScale.x + (maxScale - _initialScale.x) * r;
  transform()->SetLocalScale({s, s, s});
  if (auto* copy = dynamic_cast<ChargeRifleProjectile*>(Dummy())) {
    copy->SetDamage(_maxDamage * r);
    copy->SetForcePower(_maxForcePower * r);
  }
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(RPGProjectile)
void RPGProjectile::Describe(engine::Fields<RPGProjectile>&) {}

// Runs on the copy alone, so the visible rocket holds no Explosive and can't set one off.
void RPGProjectile::SetUpDummy() { _explosive = GetComponent<Explosive>(); }

void RPGProjectile::Init(engine::Vector3 position) {
  ProjectileBase019::Init(position);
  if (!Dummy() || !trail) return;  // the copy carries no smoke
  trail->SetParent(transform(), false);
  trail->SetLocalPosition(engine::Vector3::zero());
  if (auto* smoke = trail->GetComponentInChildren<engine::ParticleSystem>(true)) {
    // Stopped and emptied before playing, so no puffs from the last flight appear at the muzzle.
    smoke->Stop();
    smoke->Clear();
    smoke->Play();
  }
}

void RPGProjectile::Launch(engine::Vector3 point) {
  ProjectileBase019::Launch(point);
  engine::Vector3 dir = (point - transform()->position()).normalized();
  if (dir.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(dir));
}

void RPGProjectile::ManualUpdate(float deltaTime) {
  if (!IsLaunched_) return;
  LifeTime_ -= deltaTime;
  if (LifeTime_ > 0) return;
  IsLaunched_ = false;
  // Must come before the release, which would switch the smoke off along with the rocket.
  if (trail) trail->SetParent(Owner_.get());  // the smoke stays behind
  ReturnToPool();
}

// Deals no direct damage and places no marks itself; the hit is left to the Explosive.
void RPGProjectile::OnCollisionEnter(const engine::Collision&) {
  if (_explosive) _explosive->Explode();
}

}  // namespace game

#include "game/combat/Projectile017.h"

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/combat/HitInfo.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(Projectile017)
void Projectile017::Describe(engine::Fields<Projectile017>&) {}

ZV_DEFINE_TYPE(DummyProjectile)
void DummyProjectile::Describe(engine::Fields<DummyProjectile>&) {}

engine::Rigidbody* DummyProjectile::Body() {
  // Looked up on first use and kept; it can still be null, so callers check it.
  if (!rigidbody) rigidbody = GetComponent<engine::Rigidbody>();
  return rigidbody.get();
}

void DummyProjectile::ManualStart(const ProjectileBase* from) {
  if (!collider) collider = GetComponent<engine::SphereCollider>();
  if (!from) {
    // Nothing to stand in for: keep this object's own settings.
    _initialVelocity = initialVelocity;
    _damage = damage;
    _forcePower = forcePower;
    return;
  }
  const engine::Rigidbody* source = from->Rigidbody() ? from->Rigidbody() : from->GetComponent<engine::Rigidbody>();
  engine::Rigidbody* body = Body();
  // The mass and drag are matched so that the dummy flies as the real projectile would.
  if (source && body) {
    body->SetMass(source->mass());
    body->SetDrag(source->drag());
    body->SetAngularDrag(source->angularDrag());
    body->SetKinematic(source->isKinematic());
    body->SetUseGravity(source->useGravity());
  }
  const engine::SphereCollider* shape =
      from->Collider() ? from->Collider() : from->GetComponent<engine::SphereCollider>();
  if (shape && collider) collider->SetRadius(shape->radius());
  _initialVelocity = from->InitialVelocity();
  _damage = from->Damage();
  _forcePower = from->ForcePower();
}

void DummyProjectile::Launch(engine::Vector3 direction, float) {
  engine::Rigidbody* body = Body();
  if (!body) return;
  body->AddForce(direction * _initialVelocity, engine::ForceMode::Impulse);
  // The value is applied as an impulse, so the resulting speed depends on the mass: 30 on a mass
  // of 2 gives 15 along the direction. A mass of zero would divide by zero, hence the check.
  _launchVelocity = body->mass() > 0 ? direction * (_initialVelocity / body->mass()) : engine::Vector3::zero();
}

void DummyProjectile::OnCollisionEnter(const engine::Collision& collision) {
  // Deactivated by its first hit; later contacts of the same step do nothing.
  if (!gameObject()->activeInHierarchy()) return;
  engine::Rigidbody* body = Body();
  // A collision without contacts falls back to the dummy's own position.
  engine::Vector3 point = collision.contacts.empty() ? transform()->position() : collision.contacts.front().point;
  auto* part = collision.collider ? collision.collider->gameObject()->GetComponent<ActiveRagdollPartBase>() : nullptr;
  if (part) {
    HitInfo info;
    info.PartType = part->PartType;
    info.Point = point;
    info.ImpactForce = collision.impulse.magnitude();
    info.Direction = collision.rigidbody ? collision.rigidbody->velocity().normalized() : engine::Vector3::zero();
    info.Rb = collision.rigidbody;
    info.ByWeapon = true;
    part->ReceiveDamage(_damage, info);
    part->DecreaseJointDrive();
    // The push follows the flight the launch gave the dummy: by the time its
    // hit is reported the contact has already slowed it.
    float mass = body ? body->mass() : 1.0f;
    // Speed times mass gives back the launch impulse, which the two factors then scale: 15 * 2
    // with a force power of 0.5 and a multiplier of 1 pushes with 15.
    part->ApplyForce(_launchVelocity * (mass * _forcePower * part->ForceMultiplier), point);
  }
  // The loop runs over a copy, so a listener may add or remove listeners while it is being called.
  auto listeners = OnHit;
  for (auto& listener : listeners) {
    if (listener) listener(collision);
  }
  // Switched off last, after the listeners have run; the check at the top relies on this to ignore
  // further contacts.
  gameObject()->SetActive(false);
}

}  // namespace game

/*
 * Turns collisions on props into scene events and impacts. Start caches the neighbouring
 * components, and OnCollisionEnter checks what the other collider carries before raising onEnter.
 * The two behaviours differ in which projectiles they accept and in when they drive the
 * ImpactGenerator.
 */
#include "game/combat/ProjectileHitEvents.h"

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileBase.h"
#include "game/props/ImpactGenerator.h"

namespace game {
namespace {

// Without contacts the result is still sent, with Position left at its default.
HitResult ResultOf(const engine::Collision& c) {
  HitResult r;
  r.Impulse = c.impulse;
  if (!c.contacts.empty()) r.Position = c.contacts.front().point;
  return r;
}

template <class T>
bool ColliderCarries(const engine::Collision& c) {
  return c.collider && c.collider->gameObject()->GetComponent<T>();
}

}  // namespace

ZV_DEFINE_TYPE(ProjectileHitEvent)
void ProjectileHitEvent::Describe(engine::Fields<ProjectileHitEvent>& f) {
  f.Field("onEnter", &ProjectileHitEvent::onEnter);
}

void ProjectileHitEvent::Start() { _impactGenerator = gameObject()->GetComponent<ImpactGenerator>(); }

void ProjectileHitEvent::OnCollisionEnter(const engine::Collision& collision) {
  if (ColliderCarries<Projectile>(collision)) onEnter.Invoke(ResultOf(collision));
  // Runs for every collision, projectile or not, and with the impulse reversed.
  if (_impactGenerator) _impactGenerator->GenerateImpact(collision.impulse * -1.0f);
}

ZV_DEFINE_TYPE(ProjectileHitEvent017)
void ProjectileHitEvent017::Describe(engine::Fields<ProjectileHitEvent017>& f) {
  f.Field("impactMultiplier", &ProjectileHitEvent017::impactMultiplier).Field("onEnter", &ProjectileHitEvent017::onEnter);
}

void ProjectileHitEvent017::Start() {
  _rigidbody = gameObject()->GetComponent<engine::Rigidbody>();
  _impactGenerator = gameObject()->GetComponent<ImpactGenerator>();
}

// A projectile raises the event and pushes the body; anything else goes to the generator, so one
// collision never does both.
void ProjectileHitEvent017::OnCollisionEnter(const engine::Collision& collision) {
  if (ColliderCarries<ProjectileBase>(collision)) {
    onEnter.Invoke(ResultOf(collision));
    if (_rigidbody && !collision.contacts.empty()) {
      const engine::ContactPoint& c = collision.contacts.front();
      // Pushes along the contact normal: an impulse of 4 with a multiplier of 1.5 gives 6. Applied
      // at the contact point, an off-centre hit also spins the body.
      _rigidbody->AddForceAtPosition(c.normal * (collision.impulse.magnitude() * impactMultiplier), c.point,
                                     engine::ForceMode::Impulse);
    }
  } else if (_impactGenerator) {
    _impactGenerator->GenerateImpact(collision.impulse);
  }
}

ZV_DEFINE_TYPE(Target)
void Target::Describe(engine::Fields<Target>&) {}

}  // namespace game

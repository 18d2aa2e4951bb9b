/*
 * Pushes a physics body forward and ends it at its first collision. On anything but a ragdoll part
 * it first leaves a bullet hole.
 */
#include "game/combat/Projectile.h"

#include "engine/core/Fields.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/effects/EffectLifetime.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "engine/physics/Collider.h"

namespace game {

ZV_DEFINE_TYPE(Projectile)
void Projectile::Describe(engine::Fields<Projectile>& f) {
  f.Field("rigidbody", &Projectile::rigidbody).Field("bulletHolePrefab", &Projectile::bulletHolePrefab);
}

void Projectile::Shoot(float force) {
  // An impulse is divided by the mass: a force of 20 on a mass of 2 adds a speed of 10.
  if (rigidbody) rigidbody->AddForce(transform()->forward() * force, engine::ForceMode::Impulse);
}

void Projectile::OnCollisionEnter(const engine::Collision& collision) {
  // Ragdoll parts take the damage themselves; anything else keeps a hole.
  bool hitPart = collision.collider && collision.collider->gameObject()->GetComponent<ActiveRagdollPartBase>();
  if (!hitPart && bulletHolePrefab && !collision.contacts.empty() && collision.transform) {
    const engine::ContactPoint& c = collision.contacts.front();
    // Made as a child of what was hit, so the hole moves along with it, and turned to face out
    // along the contact normal.
    engine::GameObject* hole = engine::Instantiate(bulletHolePrefab->gameObject(), c.point,
                                                   engine::Quaternion::LookRotation(c.normal), collision.transform);
    if (hole) {
      // Lifted slightly off the surface so the two don't flicker through each other.
      hole->transform()->SetPosition(hole->transform()->position() + hole->transform()->forward() * 0.001f);
      ExpireAfterEffect(hole);
    }
  }
  engine::Destroy(gameObject());
}

}  // namespace game

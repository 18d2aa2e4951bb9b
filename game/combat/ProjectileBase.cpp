/*
 * Pushes a projectile off and turns its contact into marks. Launch adds a single impulse; OnHit
 * picks the marks by whether a ragdoll part was hit, then switches the object off. Enabling and
 * disabling keep one count shared by all projectiles.
 */
#include "game/combat/ProjectileBase.h"

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(ProjectileBase)
void ProjectileBase::Describe(engine::Fields<ProjectileBase>& f) {
  f.Field("rigidbody", &ProjectileBase::rigidbody)
      .Field("collider", &ProjectileBase::collider)
      .Field("initialVelocity", &ProjectileBase::initialVelocity)
      .Field("damage", &ProjectileBase::damage)
      .Field("forcePower", &ProjectileBase::forcePower)
      .Field("hitEffectPrefab", &ProjectileBase::hitEffectPrefab)
      .Field("decalPrefabs", &ProjectileBase::decalPrefabs)
      .Field("holeEffectPrefab", &ProjectileBase::holeEffectPrefab);
}

// The two must stay balanced: a missed decrement would leave ActiveCount above zero with no
// projectile left.
void ProjectileBase::OnEnable() { ++activeCount_; }
void ProjectileBase::OnDisable() { --activeCount_; }

void ProjectileBase::Launch(engine::Vector3 direction, float) {
  // An impulse is divided by the body's mass, so initialVelocity 10 adds a speed of 10 at mass 1
  // but 5 at mass 2.
  if (rigidbody) rigidbody->AddForce(direction * initialVelocity, engine::ForceMode::Impulse);
}

void ProjectileBase::OnHit(const engine::Collision& collision) {
  // Without a contact there is no place for a mark, and the projectile stays active.
  if (collision.contacts.empty()) return;
  const engine::ContactPoint& c = collision.contacts.front();
  engine::Transform* parent = transform()->parent();
  const engine::GameObject* pick = nullptr;
  bool onPart = collision.collider && collision.collider->gameObject()->GetComponent<ActiveRagdollPartBase>();
  if (onPart) {
    if (hitEffectPrefab) {
      engine::Instantiate(hitEffectPrefab->gameObject(), c.point, engine::Quaternion::LookRotation(c.normal), parent);
    }
    if (!decalPrefabs.empty()) {
      pick = decalPrefabs[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(decalPrefabs.size())))].get();
    }
  } else {
    pick = holeEffectPrefab.get();
  }
  if (pick && collision.transform) {
    // As a child of what was hit, the mark moves along with it.
    engine::Instantiate(pick, c.point + c.normal * 0.02f, engine::Quaternion::LookRotation(c.normal * -1.0f),
                        collision.transform);
  }
  gameObject()->SetActive(false);
}

}  // namespace game

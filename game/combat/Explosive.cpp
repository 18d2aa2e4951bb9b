/*
 * Applies a blast around the object's position: colliders overlapping the radius lead to bodies
 * that are pushed, ragdoll parts that take damage and other explosives that are set off. The
 * immediate Explode does this work in one call, while the delayed overload latches _exploded and
 * starts a routine that ends in the immediate one. Chaining uses the delayed overload, so
 * neighbours go off one after another and not as nested calls.
 */
#include "game/combat/Explosive.h"

#include <array>

#include "engine/core/Fields.h"
#include "engine/core/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

namespace {

// An impulse away from the centre, lowered by `upwardsModifier` so bodies are
// thrown up a little, falling off linearly to nothing at the radius.
void AddExplosionImpulse(engine::Rigidbody* body, float force, engine::Vector3 centre, float radius,
                         float upwardsModifier) {
  engine::Vector3 target = body->worldCenterOfMass();
  float distance = engine::Vector3::Distance(target, centre);
  // A collider can touch the sphere while its body's centre of mass lies outside, and without this
  // return the falloff would turn negative and pull. With radius 5 and force 10, a body 2 away
  // gets 1 - 2/5 = 0.6, an impulse of 6. A radius of 0 skips the division and gives full force.
  if (radius > 0 && distance > radius) return;
  float falloff = radius > 0 ? 1 - distance / radius : 1;
  engine::Vector3 from = centre - engine::Vector3::up() * upwardsModifier;
  engine::Vector3 dir = (target - from).normalized();
  body->AddForceAtPosition(dir * (force * falloff), target, engine::ForceMode::Impulse);
}

engine::Routine CoExplodeAfter(Explosive* self, float delay) {
  co_await engine::WaitForSeconds(delay);
  self->Explode();
}

}  // namespace

ZV_DEFINE_TYPE(Explosive)
void Explosive::Describe(engine::Fields<Explosive>& f) {
  // Explode is overloaded, so the cast is needed to pick the version without arguments.
  f.Field("radius", &Explosive::radius)
      .Field("power", &Explosive::power)
      .Field("maxDamage", &Explosive::maxDamage)
      .Field("renderer", &Explosive::renderer)
      .Field("explodedMaterial", &Explosive::explodedMaterial)
      .Field("onExplode", &Explosive::onExplode)
      .Field("canChainExplode", &Explosive::canChainExplode)
      .Method("Explode", static_cast<void (Explosive::*)()>(&Explosive::Explode));
}

void Explosive::Explode() {
  onExplode.Invoke();
  engine::PhysicsScene* physics = engine::PhysicsScene::Of(gameObject()->scene());
  if (!physics) physics = engine::PhysicsScene::Main();
  int projectileLayer = engine::LayerMask::NameToLayer("Projectile");
  // Clears the projectile layer's bit so shots in flight are not hit: layer 8 gives ~256. A
  // negative index means no such layer, and -1 keeps all bits set.
  int mask = projectileLayer >= 0 ? ~(1 << projectileLayer) : -1;
  engine::Vector3 centre = transform()->position();
  // One buffer for every blast: chained explosions run later, through routines.
  static std::array<engine::Collider*, kBufferSize> found;
  int count = physics->OverlapSphere(centre, radius, found, mask, engine::QueryTriggerInteraction::UseGlobal);
  // The buffer is shared by all instances, so the loop walks a copy; a blast started from inside
  // it would overwrite the results.
  std::vector<engine::Collider*> hits(found.begin(), found.begin() + count);
  for (engine::Collider* c : hits) {
    if (!c) continue;
    if (auto* body = c->GetComponentInChildren<engine::Rigidbody>()) {
      AddExplosionImpulse(body, power, centre, radius, 1);
    }
    if (auto* part = c->GetComponent<ActiveRagdollPartBase>()) {
      engine::Vector3 partPosition = part->transform()->position();
      engine::Vector3 dir = (partPosition - centre).normalized();
      // Not clamped: a part whose pivot lies outside the radius gets a negative share.
      float f = 1 - engine::Vector3::Distance(partPosition, centre) / radius;
      HitResult hit;
      hit.Impulse = dir * (power * -f);
      hit.Position = partPosition;
      hit.PartType = PartType::Head;
      // Damage is linear in the distance to the part's pivot: 2 away in a radius of 5 gives 0.6,
      // or 300 of 500.
      part->ForceDamage(f * maxDamage, hit);
      part->ApplyForce(hit);
    }
    if (canChainExplode) {
      auto* other = c->GetComponentInParent<Explosive>(true);
      // One neighbour may be found through several colliders; the guarded overload accepts the
      // first call and ignores the rest.
      if (other && other != this) other->Explode(0.1f);
    }
  }
  if (renderer && explodedMaterial) renderer->material = explodedMaterial;
}

void Explosive::Explode(float delay) {
  if (_exploded) return;
  // Set before the wait, so further calls during the delay start no second routine.
  _exploded = true;
  StartRoutine(CoExplodeAfter(this, delay));
}

}  // namespace game

/*
 * Small independent behaviours that act on ragdoll parts, rigidbodies or a held object. The kill
 * volume breaks parts as they enter, the torque and wind helpers push bodies, and the holder takes
 * an object under itself and freezes its body until Release passes it on.
 */
#include "game/props/Props.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(DeathTrigger)
void DeathTrigger::Describe(engine::Fields<DeathTrigger>&) {}

void DeathTrigger::OnTriggerEnter(engine::Collider* other) {
  if (!other) return;
  // The part must be on the collider's own object; other colliders pass through without effect.
  if (auto* part = other->GetComponent<ActiveRagdollPartBase>()) part->Break();
}

ZV_DEFINE_TYPE(DamageObject)
void DamageObject::Describe(engine::Fields<DamageObject>& f) {
  f.Field("damageMultiplier", &DamageObject::damageMultiplier);
}

ZV_DEFINE_TYPE(RandomTorque)
void RandomTorque::Describe(engine::Fields<RandomTorque>& f) {
  f.Method("GenerateRandomTorque", &RandomTorque::GenerateRandomTorque);
}

void RandomTorque::Start() { _rigidbody = GetComponent<engine::Rigidbody>(); }

void RandomTorque::GenerateRandomTorque(float torque) {
  // The random vector varies in length as well as direction, so `torque` sets the largest impulse,
  // not a fixed one.
  if (_rigidbody) _rigidbody->AddTorque(engine::Random::insideUnitSphere() * torque, engine::ForceMode::Impulse);
}

ZV_DEFINE_TYPE(WindGenerator)
void WindGenerator::Describe(engine::Fields<WindGenerator>& f) {
  f.Field("centerRigidbody", &WindGenerator::centerRigidbody)
      .Field("target", &WindGenerator::target)
      .Field("windForce", &WindGenerator::windForce)
      .Field("onWindGenerated", &WindGenerator::onWindGenerated);
}

void WindGenerator::Update() {
  if (!centerRigidbody) return;
  float w = centerRigidbody->angularVelocity().magnitude();
  if (w > kMinAngularSpeed) {
    // The lift grows with the spin: 12 rad/s with a windForce of 2 gives a force of 24.
    if (target) target->AddForce(engine::Vector3::up() * (w * windForce));
    if (!_hasGenerated) {
      _hasGenerated = true;
      onWindGenerated.Invoke();
    }
  } else {
    // Falling to the threshold or below re-arms the event for the next spin-up.
    _hasGenerated = false;
  }
}

ZV_DEFINE_TYPE(HoldThing)
void HoldThing::Describe(engine::Fields<HoldThing>& f) {
  f.Field("initialThing", &HoldThing::initialThing)
      .Field("objectHolder", &HoldThing::objectHolder)
      .Method("Release", &HoldThing::Release);
}

void HoldThing::Awake() { Hold(initialThing.get()); }

void HoldThing::Hold(engine::Transform* thing) {
  if (!thing) return;
  thing->SetParent(transform(), true);
  // A kinematic body is not moved by gravity or hits, so it stays with its new parent.
  if (auto* body = thing->GetComponent<engine::Rigidbody>()) body->SetKinematic(true);
}

void HoldThing::Release() {
  if (!initialThing) return;
  initialThing->SetParent(objectHolder.get(), true);
  if (auto* body = initialThing->GetComponent<engine::Rigidbody>()) body->SetKinematic(false);
}

}  // namespace game

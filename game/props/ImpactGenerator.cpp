/*
 * Pushes the object's own rigidbody with an impulse scaled by impactMultiplier; both overloads end
 * in the vector one, which does nothing without a body or before Start has looked it up.
 */
#include "game/props/ImpactGenerator.h"

#include "engine/core/Fields.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(ImpactGenerator)
void ImpactGenerator::Describe(engine::Fields<ImpactGenerator>& f) {
  f.Field("impactMultiplier", &ImpactGenerator::impactMultiplier);
}

void ImpactGenerator::Start() { _rigidbody = gameObject()->GetComponent<engine::Rigidbody>(); }

void ImpactGenerator::GenerateImpact(engine::Vector3 force) {
  if (_rigidbody) _rigidbody->AddForce(force * impactMultiplier, engine::ForceMode::Impulse);
}

void ImpactGenerator::GenerateImpact(const HitResult& hitResult) { GenerateImpact(hitResult.Impulse); }

}  // namespace game

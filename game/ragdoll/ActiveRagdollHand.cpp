/*
 * Steers one rigid body by a PID on another's drift: the start records the root's centre of mass,
 * and each physics step turns the direction back to that point into a force on the hand.
 */
#include "game/ragdoll/ActiveRagdollHand.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "game/ragdoll/PartControllerBase.h"

namespace game {

using engine::Vector3;

ZV_DEFINE_TYPE(ActiveRagdollHand)
void ActiveRagdollHand::Describe(engine::Fields<ActiveRagdollHand>& f) {
  f.Field("intensity", &ActiveRagdollHand::intensity)
      .Field("kp", &ActiveRagdollHand::kp)
      .Field("ki", &ActiveRagdollHand::ki)
      .Field("kd", &ActiveRagdollHand::kd)
      .Field("rigidbody", &ActiveRagdollHand::rigidbody)
      .Field("rootRigidbody", &ActiveRagdollHand::rootRigidbody);
}

void ActiveRagdollHand::Start() {
  if (!rigidbody || !rootRigidbody) {
    engine::Debug::LogError("the hand \"" + gameObject()->name() + "\" has no " +
                            (rigidbody ? "root rigid body" : "rigid body") + " set; it pushes nothing");
    return;
  }
  // Set only once both bodies were found, so a hand that failed here stays idle for good.
  _isUsable = true;
  _oldCenterOfMass = rootRigidbody->worldCenterOfMass();
}

void ActiveRagdollHand::FixedUpdate() {
  // A body destroyed after start reads as none.
  if (!_isUsable || !rigidbody || !rootRigidbody) return;
  Vector3 back = _oldCenterOfMass - rootRigidbody->worldCenterOfMass();
  float distance = back.magnitude();
  // The error keeps the direction alone: 0.03 or 3 units of drift both give a vector of length
  // `intensity`. Below the threshold it is zero, which avoids dividing by nothing.
  Vector3 d = distance > 0.00001f ? back / distance : Vector3();
  Vector3 out = HandPidStep(d * intensity, _eSum, _ePrev, kp, ki, kd, engine::Time::fixedDeltaTime());
  rigidbody->AddForce(out, engine::ForceMode::Force);
}

}  // namespace game

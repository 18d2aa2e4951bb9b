/*
 * Balances a rig by averaging its controllers' centres of mass each physics step and letting hands
 * and shoulders push their own bodies with PID control. Start collects the controllers below the
 * rig, keeps those whose Init finds a rigid body and seeds their old centre. FixedUpdate then
 * refreshes the average and passes it to each kept controller. The hand reads the change between
 * old and new centre, the shoulder only the new one.
 */
#include "game/ragdoll/RagdollController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/ragdoll/PartControllerBase.h"

namespace game {

using engine::Quaternion;
using engine::Vector3;

ZV_DEFINE_TYPE(PartControllerBase)
void PartControllerBase::Describe(engine::Fields<PartControllerBase>&) {}

bool PartControllerBase::Init(RagdollController* ragdoll) {
  Ragdoll = ragdoll;
  Rigidbody = gameObject()->GetComponent<engine::Rigidbody>();
  if (Rigidbody) return true;
  engine::Debug::LogError("the rig controller \"" + gameObject()->name() +
                          "\" has no rigid body; the rig leaves it out");
  return false;
}

void PartControllerBase::ManualFixedUpdate(float) {}

void PartControllerBase::ManualFixedUpdate(float deltaTime, Vector3 centerOfMass) {
  CenterOfMass = centerOfMass;
  ManualFixedUpdate(deltaTime);
  // Stored only after the step: earlier, the hand's old-minus-new difference would be zero on
  // every step.
  OldCenterOfMass = CenterOfMass;
}

Vector3 PartControllerBase::Log(Quaternion q) {
  const float s = q.x * q.x + q.y * q.y + q.z * q.z;
  // A zero vector part has no axis, and the division by its length below would fail.
  if (s == 0) return Vector3();
  // The clamp keeps rounding just past 1 from turning acos into NaN.
  float angle = 2 * std::acos(std::clamp(q.w, -1.0f, 1.0f));
  // The angle starts between 0 and 2π; above π the same turn is shorter the other way, so 270°
  // becomes -90° about the same axis.
  if (angle > 3.1415927f) angle -= 6.2831855f;
  return Vector3(q.x, q.y, q.z) * (angle / std::sqrt(s));
}

// With kp 2, ki 1, kd 0 and a steady error of 1, successive outputs are 2, 3 and 4. `deltaTime`
// must not be zero; the hand controller checks that before calling.
Vector3 HandPidStep(Vector3 error, Vector3& eSum, Vector3& ePrev, float kp, float ki, float kd, float deltaTime) {
  Vector3 out = error * kp + eSum * ki + (error - ePrev) * (kd / deltaTime);
  eSum = eSum + error;
  ePrev = error;
  return out;
}

ZV_DEFINE_TYPE(HandController)
void HandController::Describe(engine::Fields<HandController>& f) {
  f.Field("intensity", &HandController::intensity)
      .Field("kp", &HandController::kp)
      .Field("ki", &HandController::ki)
      .Field("kd", &HandController::kd);
}

void HandController::ManualFixedUpdate(float deltaTime) {
  if (!Rigidbody || deltaTime <= 0) return;
  // Against the way the centre moved in the last step.
  Vector3 back = OldCenterOfMass - CenterOfMass;
  float distance = back.magnitude();
  // A centre that barely moved gives a zero error instead of a division by almost nothing; the
  // stored sum and previous error can still produce a force.
  Vector3 d = distance > 0.00001f ? back / distance : Vector3();
  // goal − hand position, with goal = hand position + d × intensity.
  Vector3 e = d * intensity;
  Rigidbody->AddForce(HandPidStep(e, _eSum, _ePrev, kp, ki, kd, deltaTime), engine::ForceMode::Force);
}

ZV_DEFINE_TYPE(ShoulderController)
void ShoulderController::Describe(engine::Fields<ShoulderController>& f) {
  f.Field("kp", &ShoulderController::kp).Field("ki", &ShoulderController::ki).Field("kd", &ShoulderController::kd);
}

void ShoulderController::ManualFixedUpdate(float deltaTime) {
  if (!Rigidbody || deltaTime <= 0) return;
  engine::Transform* shoulder = transform();
  Quaternion goal = Quaternion::LookRotation(CenterOfMass - shoulder->position(), Vector3::up());
  // The goal times the inverse of the current rotation is the world-space turn still to make; Log
  // gives it as axis times radians, which serves as the torque's error.
  Vector3 v = Log(goal * Quaternion::Inverse(shoulder->rotation()));
  Vector3 out = v * kp + _eSum * ki + (v - _ePrev) * (kd / deltaTime);
  // Unlike the hand's sum, this one is scaled by time: errors of 0.2 and then 0.4 rad at a 0.02 s
  // step add 0.006.
  _eSum = _eSum + (v + _ePrev) * (0.5f * deltaTime);
  _ePrev = v;
  Rigidbody->AddTorque(out, engine::ForceMode::Force);
}

ZV_DEFINE_TYPE(RagdollController)
void RagdollController::Describe(engine::Fields<RagdollController>&) {}

void RagdollController::Start() {
  std::vector<PartControllerBase*> found;
  gameObject()->GetComponentsInChildren(found);
  // Taken before Init filters the list, so the first controller found sets LookDirection even if
  // it has no rigid body.
  if (!found.empty()) _root = found.front()->transform();
  for (PartControllerBase* controller : found) {
    if (controller->Init(this)) _partControllers.emplace_back(controller);
  }
  if (_partControllers.empty()) {
    engine::Debug::LogWarning("the balancing rig \"" + gameObject()->name() +
                              "\" has no part controller with a rigid body; it does nothing");
    return;
  }
  // Seeded with the start centre: otherwise the first step would read the
  // world origin as the old centre and push every hand toward it.
  AverageCenter(_centerOfMass);
  _oldCenterOfMass = _centerOfMass;
  for (auto& controller : _partControllers) controller->OldCenterOfMass = _centerOfMass;
}

bool RagdollController::AverageCenter(Vector3& center) const {
  Vector3 sum;
  int count = 0;
  for (const auto& controller : _partControllers) {
    // An empty handle is left out of both the sum and the count, so it does not drag the mean
    // toward the origin.
    if (!controller || !controller->Rigidbody) continue;
    sum = sum + controller->Rigidbody->worldCenterOfMass();
    ++count;
  }
  if (count == 0) return false;
  center = sum / static_cast<float>(count);
  return true;
}

void RagdollController::FixedUpdate() {
  _oldCenterOfMass = _centerOfMass;
  // With no body left the centre keeps its last value and no controller is stepped.
  if (!AverageCenter(_centerOfMass)) return;
  if (_root) {
    Vector3 forward = _root->forward();
    // Flattened to the ground plane but not normalised, so the vector shortens as the root tilts
    // up or down.
    LookDirection = Vector3(forward.x, 0, forward.z);
  }
  const float step = engine::Time::fixedDeltaTime();
  for (auto& controller : _partControllers) {
    if (controller) controller->ManualFixedUpdate(step, _centerOfMass);
  }
}

}  // namespace game

#pragma once
// One controller of a balancing rig (RagdollController). The rig hands it the
// rig's centre of mass every physics step; implementations push their own
// rigid body with PID control.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Rigidbody;
}

namespace game {

class RagdollController;

class PartControllerBase : public engine::Behaviour {
  ZV_TYPE(PartControllerBase, engine::Behaviour)

 public:
  engine::Handle<engine::Rigidbody> Rigidbody;
  engine::Vector3 OldCenterOfMass;

  // Stores the rig and this controller's own rigid body; false (with one
  // error line) when the object has no rigid body to drive.
  virtual bool Init(RagdollController* ragdoll);
  virtual void ManualFixedUpdate(float deltaTime);
  // The rig's call: the new centre, the controller's step, then the centre
  // becomes the old one for the next step.
  void ManualFixedUpdate(float deltaTime, engine::Vector3 centerOfMass);

  // Rotation vector (axis × angle in radians, the short way round) of q.
  static engine::Vector3 Log(engine::Quaternion q);

 protected:
  engine::Handle<RagdollController> Ragdoll;
  engine::Vector3 CenterOfMass;
};

// The per-axis PID of the hand controllers: the output uses the error sum from
// before this step, which then grows by the raw error (no time factor).
engine::Vector3 HandPidStep(engine::Vector3 error, engine::Vector3& eSum, engine::Vector3& ePrev, float kp, float ki,
                            float kd, float deltaTime);

// Pushes its hand against the way the rig's centre of mass moved in the last step.
class HandController : public PartControllerBase {
  ZV_TYPE(HandController, PartControllerBase)

 public:
  float intensity = 1;
  float kp = 0;
  float ki = 0;
  float kd = 0;

  void ManualFixedUpdate(float deltaTime) override;
  using PartControllerBase::ManualFixedUpdate;
  engine::Vector3 ErrorSum() const { return _eSum; }
  engine::Vector3 PreviousError() const { return _ePrev; }

 private:
  engine::Vector3 _eSum;
  engine::Vector3 _ePrev;
};

// Turns its shoulder to face the rig's centre of mass.
class ShoulderController : public PartControllerBase {
  ZV_TYPE(ShoulderController, PartControllerBase)

 public:
  float kp = 0;
  float ki = 0;
  float kd = 0;

  void ManualFixedUpdate(float deltaTime) override;
  using PartControllerBase::ManualFixedUpdate;
  engine::Vector3 ErrorSum() const { return _eSum; }
  engine::Vector3 PreviousError() const { return _ePrev; }

 private:
  engine::Vector3 _eSum;
  engine::Vector3 _ePrev;
};

}  // namespace game

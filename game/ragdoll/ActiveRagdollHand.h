#pragma once
// The hand controller as one component: every physics step it pushes its hand
// from where the rig root's centre of mass is toward where it was at start.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Rigidbody;
}

namespace game {

class ActiveRagdollHand : public engine::Behaviour {
  ZV_TYPE(ActiveRagdollHand, engine::Behaviour)

 public:
  float intensity = 1;
  float kp = 0;
  float ki = 0;
  float kd = 0;
  engine::Handle<engine::Rigidbody> rigidbody;
  engine::Handle<engine::Rigidbody> rootRigidbody;

  engine::Vector3 StartCenterOfMass() const { return _oldCenterOfMass; }
  engine::Vector3 ErrorSum() const { return _eSum; }

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  engine::Vector3 _eSum;
  engine::Vector3 _ePrev;
  engine::Vector3 _oldCenterOfMass;
  bool _isUsable = false;
};

}  // namespace game

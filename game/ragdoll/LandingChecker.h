#pragma once
// A foot sensor: tells whether its collider touched ground flat enough to
// stand on during the last physics step. The owning enemy reads IsLanding and
// clears it with ManualFixedUpdate after driving its body.
#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace game {

class LandingChecker : public engine::Behaviour {
  ZV_TYPE(LandingChecker, engine::Behaviour)

 public:
  bool IsLanding = false;

  void ManualStart(float maxAngle);
  void ManualFixedUpdate();
  float MaxAngle() const { return _maxAngle; }

  // Degrees between a contact normal and world up; 0 for a vector too short
  // to have a direction.
  static float AngleFromUp(engine::Vector3 normal);

  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;

 private:
  void Scan(const engine::Collision& collision);

  float _maxAngle = 0;
};

}  // namespace game

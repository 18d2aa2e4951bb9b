#pragma once
// A small PID controller with a vector form (a force toward a goal point) and
// a rotation form (a torque-like vector toward a goal rotation).
#include "engine/core/Math.h"
#include "engine/core/Type.h"

namespace game {

struct Pid {
  float p = 1;
  float i = 0.1f;
  float d = 0.2f;

  static void Describe(engine::Fields<Pid>& f);

  // The error's size sums without a time factor, and the sum includes this step.
  engine::Vector3 Update(engine::Vector3 now, engine::Vector3 goal, float dt);
  // The angle (degrees) integrates over time by the trapezoid rule; the output
  // uses the sum from before this step.
  engine::Vector3 Update(engine::Quaternion now, engine::Quaternion goal, float dt);

  float Integral() const { return _integral; }
  float PreviousError() const { return _previousError; }

 private:
  float _integral = 0;
  float _previousError = 0;
};

}  // namespace game

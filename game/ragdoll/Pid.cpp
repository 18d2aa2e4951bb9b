/*
 * Turns the gap between a current and a goal point or rotation into a vector along that gap, sized
 * by a PID sum. Both forms share one error sum and one previous error, so an instance should serve
 * only one of them.
 */
#include "game/ragdoll/Pid.h"

#include "engine/core/Fields.h"

namespace game {

using engine::Quaternion;
using engine::Vector3;

void Pid::Describe(engine::Fields<Pid>& f) { f.Field("p", &Pid::p).Field("i", &Pid::i).Field("d", &Pid::d); }

Vector3 Pid::Update(Vector3 now, Vector3 goal, float dt) {
  Vector3 v = goal - now;
  float e = v.magnitude();
  _integral += e;
  // `dt` divides the derivative term, so callers must pass a step above zero.
  float out = p * e + i * _integral + d * (e - _previousError) / dt;
  _previousError = e;
  return e > 0.00001f ? v / e * out : Vector3();
}

Vector3 Pid::Update(Quaternion now, Quaternion goal, float dt) {
  Quaternion delta = goal * Quaternion::Inverse(now);
  float angle = 0;
  Vector3 axis;
  delta.ToAngleAxis(angle, axis);
  float out = p * angle + i * _integral + d * (angle - _previousError) / dt;
  _integral += (angle + _previousError) * 0.5f * dt;
  _previousError = angle;
  return axis * out;
}

}  // namespace game

#include "game/ragdoll/LandingChecker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(LandingChecker)
void LandingChecker::Describe(engine::Fields<LandingChecker>& f) { f.Field("_maxAngle", &LandingChecker::_maxAngle); }

namespace {
// A slope authored at exactly the limit must not flip with float rounding of
// its contact normal.
constexpr double kAngleSlack = 1e-3;
}  // namespace

void LandingChecker::ManualStart(float maxAngle) {
  if (!std::isfinite(maxAngle)) {
    engine::Debug::LogWarning("the landing sensor \"" + gameObject()->name() +
                              "\" got a maximum angle that is not a number; it keeps " + std::to_string(_maxAngle));
    return;
  }
  _maxAngle = maxAngle;
}

void LandingChecker::ManualFixedUpdate() { IsLanding = false; }

float LandingChecker::AngleFromUp(engine::Vector3 normal) {
  // In double: the dot of a unit normal with up loses the last degree digits in float.
  const double x = normal.x, y = normal.y, z = normal.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length < 1e-15) return 0;
  return static_cast<float>(std::acos(std::clamp(y / length, -1.0, 1.0)) * 180.0 / 3.14159265358979323846);
}

// The first contact of a step counts as well as the later ones, so a foot
// that touches down is landed in that same step.
void LandingChecker::OnCollisionEnter(const engine::Collision& collision) { Scan(collision); }
void LandingChecker::OnCollisionStay(const engine::Collision& collision) { Scan(collision); }

void LandingChecker::Scan(const engine::Collision& collision) {
  for (const engine::ContactPoint& contact : collision.contacts) {
    if (AngleFromUp(contact.normal) <= _maxAngle + kAngleSlack) {
      IsLanding = true;
      return;
    }
  }
}

}  // namespace game

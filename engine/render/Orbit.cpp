/*
 * Advances an angle by the frame time and places the object on a circle around a centre, with an
 * optional vertical swing.
 */
#include "engine/render/Orbit.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

ZV_DEFINE_TYPE(Orbit)
void Orbit::Describe(Fields<Orbit>& f) {
  f.Field("center", &Orbit::center)
      .Field("radius", &Orbit::radius)
      .Field("degreesPerSecond", &Orbit::degreesPerSecond)
      .Field("bobHeight", &Orbit::bobHeight);
}

void Orbit::Update() {
  // At 90 degrees per second, a frame of 0.1 s adds 9 degrees, about 0.157 radians.
  angle_ += degreesPerSecond * Time::deltaTime() * Mathf::Deg2Rad;
  transform()->SetPosition(center + Vector3(std::cos(angle_) * radius, std::sin(angle_ * 2) * bobHeight,
                                            std::sin(angle_) * radius));
}

}  // namespace engine

#pragma once
// Moves its object around a circle in the XZ plane (demo and test scenes: something for a trail to follow).
#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class Orbit : public Behaviour {
  ZV_TYPE(Orbit, Behaviour)

 public:
  Vector3 center;
  float radius = 1;
  float degreesPerSecond = 90;
  float bobHeight = 0;  // up-and-down swing, twice per turn

 protected:
  void Update() override;

 private:
  float angle_ = 0;
};

}  // namespace engine

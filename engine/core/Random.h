#pragma once
// Engine-wide random numbers. Normal runs are unseeded; tests seed it.
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

class Random {
 public:
  // [min, max); returns min when the range is empty.
  static int Range(int min, int max);
  // [min, max], both ends included.
  static float Range(float min, float max);
  // [0, 1], both ends included.
  static float value();
  // A point uniformly inside the unit ball.
  static Vector3 insideUnitSphere();
  // A rotation uniformly over all rotations.
  static Quaternion rotationUniform();
  static void InitState(std::uint64_t seed);
  static void InitFromEntropy();
  // The seed of the stream as last set: stand-ins seed streams of their own
  // from it, so seeded runs repeat without drawing from this one.
  static std::uint64_t Seed();
};

}  // namespace engine

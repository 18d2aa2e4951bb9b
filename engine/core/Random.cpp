#include "engine/core/Random.h"

#include <cmath>
#include <random>
#include <utility>

namespace engine {
namespace {
std::mt19937_64& Engine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}
}  // namespace

int Random::Range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<std::int64_t> d(min, static_cast<std::int64_t>(max) - 1);
  return static_cast<int>(d(Engine()));
}

float Random::Range(float min, float max) {
  if (max < min) std::swap(min, max);
  // Draw on a closed lattice so both ends can come up.
  constexpr std::uint64_t kSteps = (1ull << 24);
  std::uniform_int_distribution<std::uint64_t> d(0, kSteps);
  float t = static_cast<float>(d(Engine())) / static_cast<float>(kSteps);
  // std::lerp is exact at both ends, stays inside them and does not form
  // max - min, which rounds past max or overflows for wide ranges.
  return std::lerp(min, max, t);
}

float Random::value() { return Range(0.0f, 1.0f); }

Vector3 Random::insideUnitSphere() {
  // Rejection keeps the density uniform; about half the draws are kept.
  for (;;) {
    Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

Quaternion Random::rotationUniform() {
  // Shoemake's method: a uniform point on the unit 3-sphere.
  float u1 = value(), u2 = value() * 6.28318531f, u3 = value() * 6.28318531f;
  float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
  return Quaternion::Normalize(Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)));
}

namespace {
std::uint64_t& LastSeed() {
  static std::uint64_t seed = std::random_device{}();
  return seed;
}
}  // namespace

void Random::InitState(std::uint64_t seed) {
  LastSeed() = seed;
  Engine().seed(seed);
}

void Random::InitFromEntropy() { InitState(std::random_device{}()); }

std::uint64_t Random::Seed() { return LastSeed(); }

}  // namespace engine

#pragma once
// The ragdoll that both sides of the physics benchmark build: eleven capsules
// making a figure about 1.7 m tall when standing.
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/core/Math.h"

namespace bench {

struct Bone {
  const char* name;
  int parent;                         // index into the rig; -1 for the root
  float radius, height;               // capsule, end to end
  int direction;                      // capsule axis: 0 = X, 1 = Y, 2 = Z
  engine::Vector3 center;             // in the figure's frame, ground at y = 0, facing +Z
  float mass;                         // kg
  engine::Vector3 anchor;             // the joint to the parent, from this bone's centre
  float lowX, highX, limitY, limitZ;  // degrees
};

// Parents come before their children. The figure sits with its legs out in
// front: a standing one topples after a few seconds, onto its neighbours.
// Centres are multiples of 1/128 m, so that the layer's parent-relative
// transforms hold them exactly and both sides start from the same bits.
inline constexpr std::array<Bone, 11> kRig = {{
    {"Hip", -1, 0.125f, 0.36f, 0, {0, 0.125f, 0}, 8.0f, {}, 0, 0, 0, 0},
    {"Spine", 0, 0.13f, 0.48f, 1, {0, 0.4375f, 0}, 8.0f, {0, -0.22f, 0}, -30, 45, 30, 25},
    {"Head", 1, 0.10f, 0.24f, 1, {0, 0.71875f, 0}, 6.6f, {0, -0.06f, 0}, -40, 50, 50, 30},
    {"UpperArmL", 1, 0.05f, 0.30f, 1, {-0.265625f, 0.484375f, 0}, 6.6f, {0, 0.13f, 0}, -40, 120, 60, 80},
    {"LowerArmL", 3, 0.045f, 0.28f, 1, {-0.265625f, 0.203125f, 0}, 5.4f, {0, 0.14f, 0}, 0, 140, 30, 5},
    {"UpperArmR", 1, 0.05f, 0.30f, 1, {0.265625f, 0.484375f, 0}, 6.6f, {0, 0.13f, 0}, -40, 120, 60, 80},
    {"LowerArmR", 5, 0.045f, 0.28f, 1, {0.265625f, 0.203125f, 0}, 5.4f, {0, 0.14f, 0}, 0, 140, 30, 5},
    {"UpperLegL", 0, 0.07f, 0.45f, 2, {-0.09375f, 0.0703125f, 0.21875f}, 8.0f, {0, 0, -0.2f}, -30, 60, 30, 40},
    {"LowerLegL", 7, 0.055f, 0.45f, 2, {-0.09375f, 0.0546875f, 0.671875f}, 6.8f, {0, 0, -0.225f}, -130, 0, 10, 5},
    {"UpperLegR", 0, 0.07f, 0.45f, 2, {0.09375f, 0.0703125f, 0.21875f}, 8.0f, {0, 0, -0.2f}, -30, 60, 30, 40},
    {"LowerLegR", 9, 0.055f, 0.45f, 2, {0.09375f, 0.0546875f, 0.671875f}, 6.8f, {0, 0, -0.225f}, -130, 0, 10, 5},
}};
inline constexpr int kBones = static_cast<int>(kRig.size());

// The solver copes badly with a light body hanging on a much heavier one.
constexpr bool MassesStepGently() {
  for (const Bone& b : kRig) {
    if (b.parent < 0) continue;
    float r = b.mass / kRig[static_cast<std::size_t>(b.parent)].mass;
    if (r < 0.8f || r > 1.2f) return false;
  }
  return true;
}
static_assert(MassesStepGently());

inline constexpr float kSpring = 5000;     // N·m/rad
inline constexpr float kDamper = 100;      // N·m·s/rad
inline constexpr float kMaxTorque = 1e6f;  // N·m
inline constexpr float kSpacing = 1.5f;    // m between neighbouring figures
inline constexpr float kDrop = 0.03125f;   // it starts this high, so it lands first
inline constexpr float kGroundSize = 400;  // m, a square slab 1 m thick, top at y = 0
// The layer's default angular drag: w *= 1 - drag·dt before each step.
inline constexpr float kAngularDrag = 0.05f;

// Where figure i of n stands: a square grid, centred on the origin.
inline engine::Vector3 FigureOrigin(int i, int n) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  const float half = 0.5f * static_cast<float>(side - 1) * kSpacing;
  return {static_cast<float>(i % side) * kSpacing - half, kDrop, static_cast<float>(i / side) * kSpacing - half};
}

}  // namespace bench

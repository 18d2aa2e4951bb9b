/*
 * Takes the place of a ragdoll part in combat tests: each override logs its arguments or counts
 * the call, so a test can compare what reached the part with what it expected.
 */
#pragma once
// A ragdoll part that only records what it is handed.
#include <vector>

#include "engine/core/Math.h"
#include "game/combat/HitInfo.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace combat_test {

struct AppliedForce {
  engine::Vector3 force, position;
};

class RecordingPart : public game::ActiveRagdollPartBase {
 public:
  std::vector<float> damages;
  std::vector<game::HitInfo> hits;
  std::vector<float> forcedDamages;
  std::vector<game::HitResult> forced;
  int appliedForces = 0;  // hit results
  std::vector<AppliedForce> pushes;
  int driveDecreases = 0;

  // Both lists grow in the same call, so damages[i] and hits[i] belong together.
  void ReceiveDamage(float amount, const game::HitInfo& hit) override {
    damages.push_back(amount);
    hits.push_back(hit);
  }
  void ForceDamage(float damage, const game::HitResult& hit) override {
    forcedDamages.push_back(damage);
    forced.push_back(hit);
  }
  void ApplyForce(const game::HitResult&) override { ++appliedForces; }
  void ApplyForce(engine::Vector3 force, engine::Vector3 position) override {
    pushes.push_back({force, position});
    // The push still reaches the base class, unlike the other overrides, which stop here.
    ActiveRagdollPartBase::ApplyForce(force, position);
  }
  void DecreaseJointDrive() override { ++driveDecreases; }
  using ActiveRagdollPartBase::DecreaseJointDrive;
};

}  // namespace combat_test

#pragma once
// A test bench for enemy bodies: starts them, steps them and the physics each
// fixed step, can push them or let them go at set times, and keeps figures of
// how well each one holds its animated pose (for the run report).
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/PartType.h"

namespace engine {
class AnimationClip;
}

namespace game {

class ActiveRagdoll;

struct RagdollFigures {
  std::string name;
  int samples = 0;
  double rootDistanceSum = 0;
  float worstRootDistance = 0;
  double jointErrorSum = 0;  // mean over the bones, degrees, summed over samples
  bool upright = true;       // head above hip at every sample
  float pushedAt = -1;
  float worstRootDistanceAfterPush = 0;
  float rootDistanceAtEnd = 0;
  float disabledAt = -1;
  float onFloorAfter = -1;  // seconds from letting go until the hip is near the floor

  float meanRootDistance() const { return samples ? static_cast<float>(rootDistanceSum / samples) : 0; }
  float meanJointError() const { return samples ? static_cast<float>(jointErrorSum / samples) : 0; }
};

class RagdollLab : public engine::Behaviour {
  ZV_TYPE(RagdollLab, engine::Behaviour)

 public:
  std::vector<engine::Handle<ActiveRagdoll>> bodies;
  // Played as each body's "Default" clip, in turn.
  std::vector<engine::Handle<engine::AnimationClip>> idles;
  float fixedStep = 1.0f / 120.0f;
  float settleTime = 1.0f;  // figures start after this
  float pushAt = -1;        // seconds; below 0 never
  engine::Vector3 pushImpulse{0, 0, 120};
  float disableAt = -1;
  float disableDuration = 1;
  // Kills each enemy at this time by a weapon hit on this part, as a shot does;
  // below 0 never. The enemies then start as a level starts them.
  float killAt = -1;
  game::PartType killPart = game::PartType::Body;
  engine::Vector3 killImpulse{0, 0, 20};  // N·s on the part hit, about what a bullet gives
  float floorHeight = 0.35f;  // a hip below this is on the floor

  const std::vector<RagdollFigures>& figures() const { return figures_; }
  float elapsed() const { return elapsed_; }

 protected:
  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;

 private:
  void Sample(std::size_t index);
  void Publish() const;

  std::vector<RagdollFigures> figures_;
  float elapsed_ = 0;
  bool pushed_ = false;
  bool disabled_ = false;
  bool killed_ = false;
  int stepsSincePublish_ = 0;
};

}  // namespace game

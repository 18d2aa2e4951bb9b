#pragma once
// The animators and aim constraints of one world, evaluated in
// FramePhase::Animation: animators first, then constraints.
#include <vector>

namespace engine {
class Animator;
class AimConstraint;
class World;
}  // namespace engine

namespace engine::animation_detail {

class AnimationSystem {
 public:
  // The world's system, made (and hooked into its frame) on first use.
  static AnimationSystem* Of(World* world);

  void Add(Animator* a);
  void Remove(Animator* a);
  void Add(AimConstraint* c);
  void Remove(AimConstraint* c);
  void Evaluate(float deltaTime);

 private:
  std::vector<Animator*> animators_;
  std::vector<AimConstraint*> constraints_;
  bool evaluating_ = false;
  bool holes_ = false;
};

}  // namespace engine::animation_detail

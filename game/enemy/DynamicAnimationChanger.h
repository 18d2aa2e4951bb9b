#pragma once
// Swaps the clip an animator plays as "Idle" without restarting the state:
// the new clip carries on from the same normalised time.
#include <memory>

#include "engine/scene/Behaviour.h"

namespace engine {
class AnimationClip;
class Animator;
class AnimatorOverrideController;
}  // namespace engine

namespace game {

class DynamicAnimationChanger : public engine::Behaviour {
  ZV_TYPE(DynamicAnimationChanger, engine::Behaviour)

 public:
  static constexpr const char* kIdleKey = "Idle";

  // Settings.
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::AnimationClip> defaultClip;

  void ChangeAnimation(engine::AnimationClip* clip);
  const std::shared_ptr<engine::AnimatorOverrideController>& overrideController() const { return _overrideController; }

 protected:
  void Start() override;

 private:
  bool EnsureOverride();

  std::shared_ptr<engine::AnimatorOverrideController> _overrideController;
};

}  // namespace game

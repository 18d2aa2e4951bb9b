#include "game/enemy/DynamicAnimationChanger.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(DynamicAnimationChanger)
void DynamicAnimationChanger::Describe(engine::Fields<DynamicAnimationChanger>& f) {
  f.Field("animator", &DynamicAnimationChanger::animator)
      .Field("defaultClip", &DynamicAnimationChanger::defaultClip)
      .Method("ChangeAnimation", &DynamicAnimationChanger::ChangeAnimation);
}

void DynamicAnimationChanger::Start() { ChangeAnimation(defaultClip.get()); }

// Made on first need, so a change bound to an event before the start works too.
bool DynamicAnimationChanger::EnsureOverride() {
  if (_overrideController) return true;
  if (!animator) {
    engine::Debug::LogWarning("DynamicAnimationChanger on \"" + gameObject()->name() + "\" has no animator");
    return false;
  }
  _overrideController = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
  animator->SetRuntimeAnimatorController(_overrideController);
  return true;
}

void DynamicAnimationChanger::ChangeAnimation(engine::AnimationClip* clip) {
  if (!EnsureOverride()) return;
  // The animator has one layer: its state and time are all there is to keep.
  engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo();
  _overrideController->Set(kIdleKey, clip);
  animator->Update(0);
  if (state.fullPathHash != 0) animator->Play(state.fullPathHash, state.normalizedTime);
}

}  // namespace game

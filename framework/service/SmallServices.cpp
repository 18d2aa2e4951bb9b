/*
 * Holds two independent components. The button flips its own state and leaves a mark for a caller
 * to poll and clear, while the launcher creates a test kit from a template unless the world
 * already has one.
 */
#include "framework/service/SmallServices.h"

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "framework/service/Attribution.h"

namespace Zorvane::HyperCasual {

void VibrationToggleButton::Describe(engine::Fields<VibrationToggleButton>& f) {
  f.Field("button", &VibrationToggleButton::button)
      .Field("icon", &VibrationToggleButton::icon)
      .Field("onSprite", &VibrationToggleButton::onSprite)
      .Field("offSprite", &VibrationToggleButton::offSprite)
      .Method("OnClick", &VibrationToggleButton::OnClick);
}
ZV_DEFINE_TYPE(VibrationToggleButton)

void VibrationToggleButton::ManualStart(bool supported, bool isOn) {
  // Without vibration support the whole object is hidden, and neither the state nor the listener
  // is set.
  if (!supported) {
    gameObject()->SetActive(false);
    return;
  }
  isOn_ = isOn;
  // The listener is added once; with two, one click would flip the state twice and change nothing.
  if (engine::Button* b = button.get(); b && !wired_) {
    b->onClick.AddListener([this] { OnClick(); });
    wired_ = true;
  }
  ShowState();
}

void VibrationToggleButton::OnClick() {
  // The mark stays until ResetClicked, so two clicks between polls show as clicked with the state
  // back where it was.
  clicked_ = true;
  isOn_ = !isOn_;
  ShowState();
}

void VibrationToggleButton::ShowState() {
  if (engine::Image* i = icon.get()) i->sprite = isOn_ ? onSprite : offSprite;
}

void CpiTestKitLauncher::Describe(engine::Fields<CpiTestKitLauncher>&) {}
ZV_DEFINE_TYPE(CpiTestKitLauncher)

void CpiTestKitLauncher::Start() {
  engine::World* world = engine::WorldOf(gameObject());
  if (!world || engine::FindObjectOfType<CpiTestKit>(*world, true)) return;
  const engine::GameObject* prefab = engine::Resources::LoadTemplate(kPrefabPath);
  if (!prefab) {
    engine::Debug::LogError(std::string("CpiTestKitLauncher: no template ") + kPrefabPath);
    return;
  }
  // The kit has to outlive the scene that launched it, so that launchers in later scenes find it
  // and stop.
  if (engine::GameObject* kit = engine::Instantiate(prefab)) world->DontDestroyOnLoad(kit);
}

}  // namespace Zorvane::HyperCasual

#pragma once
// Two small pieces of the framework: a two-state vibration button and the
// component that makes sure one CPI test kit runs whatever scenes load.
#include <string>

#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

namespace Zorvane::HyperCasual {

// Shows its state and records a click; the caller applies the setting
// (SystemService::SetEnableVibration) and clears the click.
class VibrationToggleButton : public engine::Behaviour {
  ZV_TYPE(VibrationToggleButton, engine::Behaviour)

 public:
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Image> icon;
  std::string onSprite;  // image files below the resources root
  std::string offSprite;

  void ManualStart(bool supported, bool isOn);
  void OnClick();
  void ResetClicked() { clicked_ = false; }
  bool Clicked() const { return clicked_; }
  bool IsOn() const { return isOn_; }

 private:
  void ShowState();
  bool clicked_ = false;
  bool isOn_ = false;
  bool wired_ = false;
};

class CpiTestKitLauncher : public engine::Behaviour {
  ZV_TYPE(CpiTestKitLauncher, engine::Behaviour)

 public:
  static constexpr const char* kPrefabPath = "Zorvane/HyperCasual/Prefabs/CpiTestKit";

 protected:
  void Start() override;
};

}  // namespace Zorvane::HyperCasual

#pragma once
// The arrow buttons that step through the owned weapons outside the rack
// scene; the game driver wires them.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine
namespace Zorvane {
class FullScreenInputHandler;
}

namespace game {

class WeaponSelectPanel : public engine::Behaviour {
  ZV_TYPE(WeaponSelectPanel, engine::Behaviour)

 public:
  engine::Handle<engine::Button> previousButton;
  engine::Handle<engine::Button> nextButton;
  void ManualStart() {}
  void Show();
  void Hide();
};

// A one-time hint: an animated finger that goes at the next touch.
class DragGuidePanel : public engine::Behaviour {
  ZV_TYPE(DragGuidePanel, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> finger;

  void ManualStart(Zorvane::FullScreenInputHandler* input);
  void Show();
  void Hide();
  void ManualUpdate();
  bool IsShown() const;

 private:
  engine::Handle<Zorvane::FullScreenInputHandler> _input;
  engine::Handle<engine::Image> _image;
};

}  // namespace game

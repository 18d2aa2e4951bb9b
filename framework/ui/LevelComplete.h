#pragma once
// The level-complete banner: pops in when shown, gone when hidden.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class AudioSource;
class GameObject;
}  // namespace engine

namespace Zorvane::HyperCasual {

class LevelComplete : public engine::Behaviour {
  ZV_TYPE(LevelComplete, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> panel;  // none: this object
  float popDuration = 0.35f;

  void Show();
  void Hide();
  bool IsShown() const { return shown_; }

 protected:
  void Update() override;

 private:
  engine::GameObject* Panel() const;
  bool shown_ = false;
  float t_ = 0;
};

}  // namespace Zorvane::HyperCasual

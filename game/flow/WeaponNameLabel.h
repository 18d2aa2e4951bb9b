#pragma once
// Shows the name of the weapon in hand for a moment whenever it changes
// (the arrow buttons, a reward, the rack), then fades it out.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

class Main;
class WeaponBase019;

class WeaponNameLabel : public engine::Behaviour {
  ZV_TYPE(WeaponNameLabel, engine::Behaviour)

 public:
  engine::Handle<Main> main;
  engine::Handle<engine::Text> label;
  engine::Handle<engine::Image> background;  // optional; fades with the label
  float showDuration = 1.2f;  // seconds at full strength
  float fadeDuration = 0.3f;

  bool IsShowing() const { return _timer > 0; }

 protected:
  void Start() override;
  void Update() override;

 private:
  const WeaponBase019* CurrentWeapon() const;
  void SetAlpha(float a);

  engine::Handle<WeaponBase019> _shown;
  bool _seen = false;  // the first weapon of a run is not a change
  float _timer = 0;
  float _backgroundAlpha = -1;  // as authored, read once
};

}  // namespace game

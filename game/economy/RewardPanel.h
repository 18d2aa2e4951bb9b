/*
 * Holds the panel's parts and the state of one showing: Show copies its options into the private
 * fields, and ManualUpdate, called by the owner each frame, reads them as the timers run until
 * Hide.
 */
#pragma once
// The pop-up that presents a newly granted weapon spinning on a turntable,
// with its name and the get (and close) buttons.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class AudioSource;
class Button;
class Image;
class Text;
class Transform;
}  // namespace engine

namespace game {

class WeaponBase019;

class RewardPanel : public engine::Behaviour {
  ZV_TYPE(RewardPanel, engine::Behaviour)

 public:
  engine::Handle<engine::Image> panel;
  engine::Handle<engine::Transform> weaponPoint;
  engine::Handle<engine::Text> weaponName;
  engine::Handle<engine::Image> backgroundEffect;
  engine::Handle<engine::Button> getButton;
  engine::Handle<engine::Button> closeButton;
  float popUpDuration = 0.5f;

  void Show(const WeaponBase019* weapon, float buttonShowDelay, bool delayCloseButton, bool showBackgroundEffect,
            bool playSoundWhenReward);
  void ManualUpdate(float deltaTime);
  void Hide();

  bool IsShowing() const { return _isShowing; }
  WeaponBase019* ShownWeapon() const { return _weapon.get(); }

 private:
  // The copy made by Show and destroyed by Hide, never the template passed in.
  engine::Handle<WeaponBase019> _weapon;
  float _popUpTimer = 0;
  float _buttonShowDelay = 1;
  // Stands still while _popUpTimer runs; compared with _buttonShowDelay to decide when the get
  // button appears.
  float _buttonShowTimer = 0;
  bool _isShowing = false;
  bool _delayCloseButton = false;
  bool _showBackgroundEffect = false;
  engine::Handle<engine::AudioSource> _audioSource;
  bool _playSoundWhenReward = false;
};

}  // namespace game

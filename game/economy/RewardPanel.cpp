/*
 * Runs the weapon pop-up in two phases. Show stores the options, resets both timers, switches the
 * parts on and puts a copy of the weapon on the turntable. ManualUpdate first scales the parts up,
 * then waits out the button delay, turning the weapon and the glow throughout. Hide switches
 * everything off and destroys the copy, so it belongs between two calls of Show.
 */
#include "game/economy/RewardPanel.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/Easing.h"

namespace game {
namespace {

// Switches the component's whole object; a part left unassigned is skipped.
void SetShown(engine::Component* c, bool shown) {
  if (c) c->gameObject()->SetActive(shown);
}

void SetUniformScale(engine::Component* c, float s) {
  if (c) c->transform()->SetLocalScale({s, s, s});
}

}  // namespace

ZV_DEFINE_TYPE(RewardPanel)
void RewardPanel::Describe(engine::Fields<RewardPanel>& f) {
  f.Field("panel", &RewardPanel::panel)
      .Field("weaponPoint", &RewardPanel::weaponPoint)
      .Field("weaponName", &RewardPanel::weaponName)
      .Field("backgroundEffect", &RewardPanel::backgroundEffect)
      .Field("getButton", &RewardPanel::getButton)
      .Field("closeButton", &RewardPanel::closeButton)
      .Field("popUpDuration", &RewardPanel::popUpDuration);
}

// The get button is not shown here: ManualUpdate brings it in after the delay, together with the
// close button when `delayCloseButton` is set. A null weapon still opens the panel, with an empty
// name.
void RewardPanel::Show(const WeaponBase019* weapon, float buttonShowDelay, bool delayCloseButton,
                       bool showBackgroundEffect, bool playSoundWhenReward) {
  _buttonShowDelay = buttonShowDelay;
  _delayCloseButton = delayCloseButton;
  _showBackgroundEffect = showBackgroundEffect;
  _playSoundWhenReward = playSoundWhenReward;
  _popUpTimer = 0;
  _buttonShowTimer = 0;
  SetShown(panel.get(), true);
  SetShown(weaponPoint.get(), true);
  if (showBackgroundEffect) SetShown(backgroundEffect.get(), true);
  if (weaponName) {
    weaponName->text = weapon ? weapon->DisplayName() : std::string();
    SetShown(weaponName.get(), true);
  }
  if (!delayCloseButton) SetShown(closeButton.get(), true);
  if (playSoundWhenReward) _audioSource = gameObject()->GetComponent<engine::AudioSource>();
  if (weapon && weaponPoint) {
    _weapon = engine::Instantiate(weapon, weaponPoint.get());
    if (_weapon) _weapon->transform()->SetLocalRotation(engine::Quaternion::Euler(-45, 90, 0));
  }
  _isShowing = true;
  if (playSoundWhenReward && _audioSource) _audioSource->Play();
}

void RewardPanel::ManualUpdate(float deltaTime) {
  if (!_isShowing) return;
  if (_popUpTimer < popUpDuration) {
    _popUpTimer += deltaTime;
    float t = popUpDuration > 0 ? _popUpTimer / popUpDuration : 1;
    SetUniformScale(_weapon.get(), std::clamp(Easing::BounceOut(t), 0.0f, 1.0f));
    // The name and the glow grow twice as fast as the weapon: at 0.2 of 0.5 seconds t is 0.4 and
    // they stand at 0.8. The last step can carry t past 1, so the scale is clamped.
    float half = std::clamp(2 * t, 0.0f, 1.0f);
    SetUniformScale(weaponName.get(), half);
    if (_showBackgroundEffect) SetUniformScale(backgroundEffect.get(), half);
  } else {
    // Counting begins only once the pop-up has ended, so a delay of 1 after a pop-up of 0.5 shows
    // the buttons at about 1.5 seconds.
    _buttonShowTimer += deltaTime;
    if (_buttonShowDelay <= _buttonShowTimer) {
      SetShown(getButton.get(), true);
      if (_delayCloseButton) SetShown(closeButton.get(), true);
    }
  }
  if (weaponPoint) {
    // A quarter turn per second, in both phases; the glow turns at the same speed about its own
    // forward axis.
    weaponPoint->SetLocalRotation(weaponPoint->localRotation() *
                                  engine::Quaternion::AngleAxis(deltaTime * 90, engine::Vector3::up()));
  }
  if (_showBackgroundEffect && backgroundEffect) {
    engine::Transform* glow = backgroundEffect->transform();
    glow->SetLocalRotation(glow->localRotation() * engine::Quaternion::AngleAxis(-deltaTime * 90, engine::Vector3::forward()));
  }
}

void RewardPanel::Hide() {
  SetShown(panel.get(), false);
  if (weaponPoint) weaponPoint->gameObject()->SetActive(false);
  SetShown(weaponName.get(), false);
  SetShown(getButton.get(), false);
  SetShown(closeButton.get(), false);
  SetShown(backgroundEffect.get(), false);
  // Destroys the whole copied object, not just the component, then drops the handle so that
  // ShownWeapon gives none.
  if (_weapon) engine::Destroy(_weapon->gameObject());
  _weapon = nullptr;
  _isShowing = false;
}

}  // namespace game

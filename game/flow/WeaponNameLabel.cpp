#include "game/flow/WeaponNameLabel.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/flow/Main.h"

namespace game {

ZV_DEFINE_TYPE(WeaponNameLabel)
void WeaponNameLabel::Describe(engine::Fields<WeaponNameLabel>& f) {
  f.Field("main", &WeaponNameLabel::main)
      .Field("label", &WeaponNameLabel::label)
      .Field("background", &WeaponNameLabel::background)
      .Field("showDuration", &WeaponNameLabel::showDuration)
      .Field("fadeDuration", &WeaponNameLabel::fadeDuration);
}

void WeaponNameLabel::Start() { SetAlpha(0); }

const WeaponBase019* WeaponNameLabel::CurrentWeapon() const {
  // Read without GetCurrentPrefab, which logs a bad index on every call.
  const WeaponList* list = main ? main->WeaponList() : nullptr;
  if (!list || list->Index() < 0 || list->Index() >= list->Length()) return nullptr;
  return list->Weapons[static_cast<std::size_t>(list->Index())].get();
}

void WeaponNameLabel::Update() {
  const WeaponBase019* weapon = CurrentWeapon();
  if (weapon && weapon != _shown.get()) {
    if (_seen && label) {
      label->text = weapon->DisplayName();
      _timer = showDuration + fadeDuration;
    }
    _shown = const_cast<WeaponBase019*>(weapon);
    _seen = true;
  }
  if (_timer <= 0) return;
  // Unscaled time: a hit stop must not hold the name on screen.
  _timer = std::max(0.0f, _timer - engine::Time::unscaledDeltaTime());
  SetAlpha(fadeDuration > 0 ? std::min(1.0f, _timer / fadeDuration) : (_timer > 0 ? 1.0f : 0.0f));
}

void WeaponNameLabel::SetAlpha(float a) {
  if (label) label->color.a = a;
  if (background) {
    // The background keeps its own strength, scaled by the fade.
    if (_backgroundAlpha < 0) _backgroundAlpha = background->color.a;
    background->color.a = _backgroundAlpha * a;
  }
}

}  // namespace game

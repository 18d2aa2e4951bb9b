/*
 * Shows a banner by scaling its panel up from nothing. Show resets the clock and the scale, Update
 * drives the scale until popDuration has passed, and Hide switches the panel off.
 */
#include "framework/ui/LevelComplete.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Zorvane::HyperCasual {

ZV_DEFINE_TYPE(LevelComplete)
void LevelComplete::Describe(engine::Fields<LevelComplete>& f) {
  f.Field("panel", &LevelComplete::panel).Field("popDuration", &LevelComplete::popDuration);
}

engine::GameObject* LevelComplete::Panel() const { return panel ? panel.get() : gameObject(); }

void LevelComplete::Show() {
  shown_ = true;
  t_ = 0;
  engine::GameObject* p = Panel();
  p->SetActive(true);
  // With a separate panel this object must be active too, or its Update would not run and the
  // panel would stay at scale 0.
  if (p != gameObject()) gameObject()->SetActive(true);
  p->transform()->SetLocalScale({0, 0, 0});
  if (auto* sound = gameObject()->GetComponent<engine::AudioSource>()) sound->Play();
}

void LevelComplete::Hide() {
  shown_ = false;
  Panel()->SetActive(false);
}

void LevelComplete::Update() {
  if (!shown_ || t_ >= popDuration) return;
  // Real time, so a hit stop does not freeze the banner.
  t_ += engine::Time::unscaledDeltaTime();
  float u = popDuration > 0 ? std::clamp(t_ / popDuration, 0.0f, 1.0f) : 1.0f;
  // Overshoots a little, then settles at full size.
  const float c = 1.70158f;
  // At u = 0 this is 0, at 0.5 about 1.09 and at 1 exactly 1. The clamp above makes the last step
  // land on 1 even when a frame runs past the end.
  float s = 1 + (c + 1) * (u - 1) * (u - 1) * (u - 1) + c * (u - 1) * (u - 1);
  Panel()->transform()->SetLocalScale({s, s, s});
}

}  // namespace Zorvane::HyperCasual

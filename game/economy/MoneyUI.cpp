/*
 * Shows the coin total and animates its changes. The one-argument Set writes the number silently,
 * while the one with a position adds to it by sending out coins through CoSet; a landing coin
 * calls back into Add. Add and Subtract meet in Change, which updates the text, plays the sound
 * and swells the icon through CoPop. The shown amount is a running sum of its own, apart from the
 * balance in MoneySystem.
 */
#include "game/economy/MoneyUI.h"

#include <algorithm>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/sound/SoundPlayer.h"
#include "game/economy/CoinUI.h"
#include "game/economy/Easing.h"

namespace game {

ZV_DEFINE_TYPE(MoneyUI)
void MoneyUI::Describe(engine::Fields<MoneyUI>& f) {
  f.Field("panel", &MoneyUI::panel)
      .Field("text", &MoneyUI::text)
      .Field("coinImage", &MoneyUI::coinImage)
      .Field("coinPrefab", &MoneyUI::coinPrefab)
      .Field("popDuration", &MoneyUI::popDuration)
      .Field("_soundPlayer", &MoneyUI::_soundPlayer)
      .Method("Show", &MoneyUI::Show)
      .Method("Hide", &MoneyUI::Hide);
}

void MoneyUI::Show() {
  if (panel) panel->SetActive(true);
}

void MoneyUI::Hide() {
  if (panel) panel->SetActive(false);
}

void MoneyUI::Set(int amount) {
  _amount = amount;
  if (text) text->text = std::to_string(_amount);
}

// Despite its name this adds `amount` to the display, coin by coin.
void MoneyUI::Set(int amount, engine::Vector3 position) {
  if (!gameObject()->activeInHierarchy()) {
    // No routine can run here: the coins' worth reaches the display at once.
    Change(amount);
    return;
  }
  StartRoutine(CoSet(amount, engine::Vector2{position.x, position.y}));
}

engine::Routine MoneyUI::CoSet(int amount, engine::Vector2 screenPosition) {
  if (amount <= 0) co_return;
  const int rest = amount % kCoinValue;
  // Rounds up so that the remainder gets a coin of its own. If kCoinValue were 10, an amount of 25
  // would give three coins worth 10, 10 and 5.
  const int count = amount / kCoinValue + (rest != 0 ? 1 : 0);
  engine::Transform* parent = transform()->parent();
  if (!parent) parent = transform();
  for (int i = 0; i < count; ++i) {
    const int value = (i == count - 1 && rest != 0) ? rest : kCoinValue;
    if (!coinPrefab) {
      if (!_warnedNoCoin) engine::Debug::LogWarning("MoneyUI: no coin template; the coin's value is added at once");
      _warnedNoCoin = true;
      Add(value);
    } else {
      CoinUI* coin = engine::Instantiate(coinPrefab.get(), parent, false);
      engine::Transform* t = coin->transform();
      t->SetLocalPosition({screenPosition.x, screenPosition.y, 0});
      t->SetLocalRotation(engine::Quaternion::identity());
      t->SetAsFirstSibling();
      // The layout places a rect by its anchors: keep it on the point.
      if (auto* rt = coin->GetComponent<engine::RectTransform>()) rt->SetWorldPosition(t->position());
      // The value must be set before Pop, which pays out at once if the coin is inactive.
      coin->ManualStart(this, value);
      coin->Pop(coinImage.get());
    }
    // Also waited without a template, so the number then climbs in steps.
    co_await engine::WaitForSeconds(kCoinInterval);
  }
}

void MoneyUI::Change(int delta) {
  _amount += delta;
  if (text) text->text = std::to_string(_amount);
  if (_soundPlayer) _soundPlayer->Play();
  // A pop already running is left alone. A second one would take the swollen size as its start and
  // leave the icon too large.
  if (!_popRoutine.IsRunning() && gameObject()->activeInHierarchy()) _popRoutine = StartRoutine(CoPop());
}

void MoneyUI::Add(int amount) { Change(amount); }

void MoneyUI::Subtract(int amount) { Change(-amount); }

engine::Routine MoneyUI::CoPop() {
  // The icon is tested again after each wait, as it may be destroyed between frames.
  engine::Handle<engine::RectTransform> icon = coinImage;
  if (!icon) co_return;
  const engine::Vector3 start = icon->transform()->localScale();
  // Swells to 1.25 times the size found at the start, then returns to it.
  const engine::Vector3 goal = start * 1.25f;
  float elapsed = 0;
  while (elapsed < popDuration) {
    const float e = std::clamp(Easing::ExpoOut(elapsed / popDuration), 0.0f, 1.0f);
    icon->transform()->SetLocalScale(start + (goal - start) * e);
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
    if (!icon) co_return;
  }
  // The loop ends before the curve reaches 1, so the peak is set exactly; the resting size is set
  // the same way below, which keeps repeated pops from drifting.
  icon->transform()->SetLocalScale(goal);
  elapsed = 0;
  while (elapsed < popDuration) {
    const float e = std::min(Easing::ExpoIn(elapsed / popDuration), 1.0f);
    icon->transform()->SetLocalScale(goal + (start - goal) * e);
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
    if (!icon) co_return;
  }
  icon->transform()->SetLocalScale(start);
  // Empties the stored routine so that the next Change can start a new pop.
  _popRoutine = {};
}

}  // namespace game

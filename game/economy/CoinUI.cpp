/*
 * Flies one coin to the counter as a routine spread over frames. MoneyUI calls ManualStart and
 * then Pop; CoPop moves the coin in two eased stretches with a pause between, and Arrive pays the
 * value into the display and destroys the coin. ManualStart must come first, because Arrive uses
 * the display and amount it stores.
 */
#include "game/economy/CoinUI.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/RectTransform.h"
#include "game/economy/Easing.h"
#include "game/economy/MoneyUI.h"

namespace game {

ZV_DEFINE_TYPE(CoinUI)
void CoinUI::Describe(engine::Fields<CoinUI>& f) {
  f.Field("popDuration", &CoinUI::popDuration)
      .Field("stopDuration", &CoinUI::stopDuration)
      .Field("moveDuration", &CoinUI::moveDuration);
}

void CoinUI::ManualStart(MoneyUI* moneyUI, int amount) {
  _ui = moneyUI;
  _amount = amount;
}

void CoinUI::Pop(engine::RectTransform* goalPoint) {
  if (!gameObject()->activeInHierarchy()) {
    // An inactive coin cannot fly; it arrives at once rather than losing its value.
    Arrive();
    return;
  }
  StartRoutine(CoPop(goalPoint));
}

engine::Vector3 CoinUI::Position() const {
  // Brings the rect's placement up to date before the position is read.
  if (auto* rt = GetComponent<engine::RectTransform>()) rt->PlaceChain();
  return transform()->position();
}

void CoinUI::SetPosition(engine::Vector3 world) {
  if (auto* rt = GetComponent<engine::RectTransform>()) {
    rt->SetWorldPosition(world);
  } else {
    transform()->SetPosition(world);
  }
}

// The goal is a handle because the icon may be destroyed while the coin is in flight.
engine::Routine CoinUI::CoPop(engine::Handle<engine::RectTransform> goalPoint) {
  const engine::Vector3 start = Position();
  const engine::Vector3 popGoal =
      start + engine::Vector3{engine::Random::Range(-0.01f, 0.01f), engine::Random::Range(-0.01f, 0.01f), 0};
  float elapsed = 0;
  // A duration of zero skips the loop, so the division inside never meets it.
  while (elapsed < popDuration) {
    // The pop is nearly over early: halfway through, ExpoOut gives 1 - 2^-5, about 0.97.
    const float e = std::clamp(Easing::ExpoOut(elapsed / popDuration), 0.0f, 1.0f);
    SetPosition(start + (popGoal - start) * e);
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
  co_await engine::WaitForSeconds(stopDuration);
  elapsed = 0;
  while (elapsed < moveDuration) {
    // The goal is read again on every frame, so the coin follows a moving icon. If the icon is
    // gone the coin waits at popGoal and still pays on arrival.
    engine::Vector3 goal = popGoal;
    if (goalPoint) {
      goalPoint->PlaceChain();
      goal = goalPoint->transform()->position();
    }
    const float e = std::min(Easing::ExpoIn(elapsed / moveDuration), 1.0f);
    SetPosition(popGoal + (goal - popGoal) * e);
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
  // The flight's last frame stops short of the icon (about halfway, as the
  // curve rushes at the end); land on it so the coin does not vanish mid-air.
  if (goalPoint) {
    goalPoint->PlaceChain();
    SetPosition(goalPoint->transform()->position());
  }
  Arrive();
}

void CoinUI::Arrive() {
  // If the display is gone only the shown number misses out; MoneySystem counted the money before
  // the coin was made.
  if (_ui) _ui->Add(_amount);
  engine::Destroy(gameObject());
}

}  // namespace game

/*
 * Keeps the balance and drives the counter. A change is clamped, passed to MoneyUI as the
 * difference really made, and then saved. The balance moves at once while the display catches up
 * as coins land, so the two may differ for a while. ManualStart must supply the save record and
 * service before changes can be saved.
 */
#include "game/economy/MoneySystem.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "framework/service/SystemService.h"
#include "game/economy/MoneyUI.h"
#include "game/flow/SaveData.h"

namespace game {
namespace {

// Takes 64 bits because the sum can pass the int range before it is clamped: 99999999 plus the
// largest int would overflow.
int ClampWide(std::int64_t amount) {
  return static_cast<int>(std::clamp<std::int64_t>(amount, MoneySystem::kMinAmount, MoneySystem::kMaxAmount));
}

}  // namespace

ZV_DEFINE_TYPE(MoneySystem)
void MoneySystem::Describe(engine::Fields<MoneySystem>& f) { f.Field("ui", &MoneySystem::ui); }

int MoneySystem::Clamp(int amount) { return std::clamp(amount, kMinAmount, kMaxAmount); }

// May return null, so callers test the result; the warning is given once.
MoneyUI* MoneySystem::CheckedUI() {
  if (!ui && !_warnedNoUI) {
    engine::Debug::LogWarning("MoneySystem: no MoneyUI set; coins are counted but not shown");
    _warnedNoUI = true;
  }
  return ui.get();
}

void MoneySystem::ManualStart(SaveData* saveData, Zorvane::HyperCasual::SystemService* systemService) {
  // Only the pointer is kept, so the record must outlive its use here.
  _saveData = saveData;
  _systemService = systemService;
  MoneyAmount = saveData ? saveData->moneyAmount : 0;
  if (MoneyUI* u = CheckedUI()) {
    u->Show();
    u->Set(MoneyAmount);
  }
}

void MoneySystem::Set(int amount) {
  MoneyAmount = Clamp(amount);
  if (MoneyUI* u = CheckedUI()) u->Set(MoneyAmount);
  Save();
}

void MoneySystem::Add(int amount, engine::Vector2 screenPosition) {
  const int before = MoneyAmount;
  // At 99999990, adding 50 stops at 99999999, so coins worth 9 fly.
  MoneyAmount = ClampWide(std::int64_t{MoneyAmount} + amount);
  // The display moves by the change really made, so at the limits it still
  // ends on the true amount once the coins are in.
  const int change = MoneyAmount - before;
  if (MoneyUI* u = CheckedUI()) {
    if (change > 0) {
      u->Set(change, engine::Vector3{screenPosition.x, screenPosition.y, 0});
    } else if (change < 0) {
      // A negative amount lowers the balance, so the display drops directly without coins.
      u->Subtract(-change);
    }
  }
  // Saved without waiting for the coins, so money still in flight is already recorded.
  Save();
}

void MoneySystem::Subtract(int amount) {
  const int before = MoneyAmount;
  // With 30 held, subtracting 50 leaves 0 and takes 30 from the display.
  MoneyAmount = ClampWide(std::int64_t{MoneyAmount} - amount);
  // Only what was taken leaves the display: it never shows less than nothing.
  const int taken = before - MoneyAmount;
  MoneyUI* u = CheckedUI();
  if (u && taken != 0) u->Subtract(taken);
  Save();
}

void MoneySystem::Save() {
  // Both are needed; without them the balance lives only in MoneyAmount.
  if (!_saveData || !_systemService) {
    if (!_warnedNotStarted) {
      engine::Debug::LogWarning(
          "MoneySystem: not started with a save record and a system service; the amount is not saved");
      _warnedNotStarted = true;
    }
    return;
  }
  _saveData->moneyAmount = MoneyAmount;
  _systemService->SaveUserData(*_saveData);
}

}  // namespace game

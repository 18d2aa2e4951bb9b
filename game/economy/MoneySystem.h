#pragma once
// The player's coins: the true amount, clamped, written into the save record
// and saved at every change; the counter UI follows it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace Zorvane::HyperCasual {
class SystemService;
}

namespace game {

class MoneyUI;
struct SaveData;

class MoneySystem : public engine::Behaviour {
  ZV_TYPE(MoneySystem, engine::Behaviour)

 public:
  static constexpr int kMinAmount = 0;
  static constexpr int kMaxAmount = 99999999;

  int MoneyAmount = 0;
  engine::Handle<MoneyUI> ui;

  void ManualStart(SaveData* saveData, Zorvane::HyperCasual::SystemService* systemService);
  void Set(int amount);
  // `screenPosition`: a local point of the main canvas, where the coins start.
  void Add(int amount, engine::Vector2 screenPosition);
  void Subtract(int amount);
  static int Clamp(int amount);

  MoneyUI* UI() const { return ui.get(); }

 private:
  // Writes the amount into the record and saves it once.
  void Save();
  MoneyUI* CheckedUI();

  SaveData* _saveData = nullptr;
  engine::Handle<Zorvane::HyperCasual::SystemService> _systemService;
  bool _warnedNoUI = false;
  bool _warnedNotStarted = false;
};

}  // namespace game

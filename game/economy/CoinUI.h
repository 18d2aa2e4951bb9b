#pragma once
// One flying coin: pops out a little, pauses, flies into the counter's icon
// and adds its value to the display on arrival.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class RectTransform;
}

namespace game {

class MoneyUI;

class CoinUI : public engine::Behaviour {
  ZV_TYPE(CoinUI, engine::Behaviour)

 public:
  float popDuration = 0.1f;
  float stopDuration = 0.1f;
  float moveDuration = 0.2f;

  void ManualStart(MoneyUI* moneyUI, int amount);
  void Pop(engine::RectTransform* goalPoint);
  engine::Routine CoPop(engine::Handle<engine::RectTransform> goalPoint);

  int Amount() const { return _amount; }

 private:
  engine::Vector3 Position() const;
  void SetPosition(engine::Vector3 world);
  void Arrive();

  int _amount = 0;
  engine::Handle<MoneyUI> _ui;
};

}  // namespace game

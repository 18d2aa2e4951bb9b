#pragma once
// The coin counter: shows an amount that catches up with the true one as
// flying coins arrive, with a sound and a pop of the coin icon per change.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
class RectTransform;
class Text;
}  // namespace engine
namespace Zorvane {
class SoundPlayer;
}

namespace game {

class CoinUI;

class MoneyUI : public engine::Behaviour {
  ZV_TYPE(MoneyUI, engine::Behaviour)

 public:
  static constexpr int kCoinValue = 10;
  static constexpr float kCoinInterval = 0.1f;  // scaled seconds between coins

  engine::Handle<engine::GameObject> panel;
  engine::Handle<engine::Text> text;
  engine::Handle<engine::RectTransform> coinImage;
  engine::Handle<CoinUI> coinPrefab;
  float popDuration = 0.1f;
  engine::Handle<Zorvane::SoundPlayer> _soundPlayer;

  void Show();
  void Hide();
  // Resets the display at once: no sound, no pop.
  void Set(int amount);
  // Starts the coin shower from a point of the parent canvas.
  void Set(int amount, engine::Vector3 position);
  engine::Routine CoSet(int amount, engine::Vector2 screenPosition);
  void Add(int amount);
  void Subtract(int amount);
  engine::Routine CoPop();

  int Amount() const { return _amount; }
  bool IsPopping() const { return _popRoutine.IsRunning(); }

 private:
  void Change(int delta);

  int _amount = 0;
  engine::RoutineHandle _popRoutine;
  bool _warnedNoCoin = false;
};

}  // namespace game

/*
 * Two receivers for the same three pointer events, differing in how they are wired. One is bound
 * to a single player through ManualStart, and the other exposes listener lists that any code can
 * fill.
 */
#pragma once
// Screen-covering receivers of presses, drags and releases, for the older
// event-driven player.
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventSystem.h"

namespace game {

class PlayerBase;

class InputReceiverBase : public engine::Behaviour,
                          public engine::IPointerDownHandler,
                          public engine::IDragHandler,
                          public engine::IPointerUpHandler {
  ZV_TYPE(InputReceiverBase, engine::Behaviour)

 public:
  void ManualStart(PlayerBase* player);
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

 private:
  // Held as a handle and tested before each call, so events without a player do nothing.
  engine::Handle<PlayerBase> _player;
};

class InputReceiver : public engine::Behaviour,
                      public engine::IPointerDownHandler,
                      public engine::IDragHandler,
                      public engine::IPointerUpHandler {
  ZV_TYPE(InputReceiver, engine::Behaviour)

 public:
  // Listeners run in the order they were added, and empty functions are skipped. There is no
  // removal by identity, since std::function objects cannot be compared with each other.
  std::vector<std::function<void(engine::Vector2)>> OnPointerDownAction;
  std::vector<std::function<void(engine::Vector2)>> OnDragAction;
  std::vector<std::function<void(engine::Vector2)>> OnPointerUpAction;

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
};

}  // namespace game

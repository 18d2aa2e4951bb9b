/*
 * Passes pointer events on in two ways: InputReceiverBase calls a player directly, with press and
 * drag both aiming and release shooting, while InputReceiver calls lists of listeners with the
 * screen position.
 */
#include "game/combat/InputReceiver.h"

#include "engine/core/Fields.h"
#include "game/combat/PlayerBase.h"

namespace game {

ZV_DEFINE_TYPE(InputReceiverBase)
void InputReceiverBase::Describe(engine::Fields<InputReceiverBase>&) {}

// Until a player is given here, events are dropped.
void InputReceiverBase::ManualStart(PlayerBase* player) { _player = player; }

void InputReceiverBase::OnPointerDown(engine::PointerEventData& e) {
  if (_player) _player->Aiming(e.position);
}

void InputReceiverBase::OnDrag(engine::PointerEventData& e) {
  if (_player) _player->Aiming(e.position);
}

void InputReceiverBase::OnPointerUp(engine::PointerEventData& e) {
  if (_player) _player->Shoot(e.position);
}

ZV_DEFINE_TYPE(InputReceiver)
void InputReceiver::Describe(engine::Fields<InputReceiver>&) {}

namespace {
void Tell(const std::vector<std::function<void(engine::Vector2)>>& listeners, engine::Vector2 at) {
  // Iterates over a copy, so a listener may add or remove listeners during the call; such changes
  // take effect from the next event.
  auto copy = listeners;
  for (auto& l : copy) {
    if (l) l(at);
  }
}
}  // namespace

void InputReceiver::OnPointerDown(engine::PointerEventData& e) { Tell(OnPointerDownAction, e.position); }
void InputReceiver::OnDrag(engine::PointerEventData& e) { Tell(OnDragAction, e.position); }
void InputReceiver::OnPointerUp(engine::PointerEventData& e) { Tell(OnPointerUpAction, e.position); }

}  // namespace game

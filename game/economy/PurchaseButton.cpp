/*
 * Registers the button's parts as engine fields and, in ManualStart, looks up the event trigger on
 * its own object; until that call the EventTrigger() getter has none to give.
 */
#include "game/economy/PurchaseButton.h"

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace game {

ZV_DEFINE_TYPE(PurchaseButton)
void PurchaseButton::Describe(engine::Fields<PurchaseButton>& f) {
  f.Field("background", &PurchaseButton::background)
      .Field("coinImage", &PurchaseButton::coinImage)
      .Field("priceText", &PurchaseButton::priceText);
}

void PurchaseButton::ManualStart() { _eventTrigger = GetComponent<engine::EventTrigger>(); }

}  // namespace game

#pragma once
// The look of a buy button: its background, coin icon and price; the
// pointer events come from the object's event trigger.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class EventTrigger;
class Image;
class Text;
}  // namespace engine

namespace game {

class PurchaseButton : public engine::Behaviour {
  ZV_TYPE(PurchaseButton, engine::Behaviour)

 public:
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> coinImage;
  engine::Handle<engine::Text> priceText;

  void ManualStart();
  engine::EventTrigger* EventTrigger() const { return _eventTrigger.get(); }

 private:
  engine::Handle<engine::EventTrigger> _eventTrigger;
};

}  // namespace game

/*
 * Forwards pointer presses, releases and clicks to the matching scene events. Each handler checks
 * the enabled state at the moment of the call, so a trigger disabled between press and release
 * sends no release event.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/core/Fields.h"

namespace engine {

ZV_DEFINE_TYPE(EventTrigger)
void EventTrigger::Describe(Fields<EventTrigger>& f) {
  f.Field("onPointerDown", &EventTrigger::onPointerDown)
      .Field("onPointerUp", &EventTrigger::onPointerUp)
      .Field("onPointerClick", &EventTrigger::onPointerClick);
}

// A disabled trigger stays silent, as a disabled button does.
void EventTrigger::OnPointerDown(PointerEventData&) {
  if (isActiveAndEnabled()) onPointerDown.Invoke();
}

void EventTrigger::OnPointerUp(PointerEventData&) {
  if (isActiveAndEnabled()) onPointerUp.Invoke();
}

void EventTrigger::OnPointerClick(PointerEventData&) {
  if (isActiveAndEnabled()) onPointerClick.Invoke();
}

}  // namespace engine

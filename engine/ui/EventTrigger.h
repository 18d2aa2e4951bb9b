#pragma once
// Pointer events of one UI object as scene events: presses, releases and
// clicks wired in assets or by code, for controls that are not buttons.
#include "engine/core/SceneEvent.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class EventTrigger : public Behaviour,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
  ZV_TYPE(EventTrigger, Behaviour)

 public:
  SceneEvent<> onPointerDown;
  SceneEvent<> onPointerUp;
  SceneEvent<> onPointerClick;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace engine

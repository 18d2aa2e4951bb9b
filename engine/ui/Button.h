#pragma once
// A pressable control: tints its target graphic by state and fires onClick
// on a press and release on itself.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class Graphic;

class Button : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
  ZV_TYPE(Button, Behaviour)

 public:
  bool interactable = true;
  SceneEvent<> onClick;
  Handle<Graphic> targetGraphic;  // none: the graphic on this object
  Color normalColor = Color::white();
  Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};

  void SetInteractable(bool value);
  bool isPressed() const { return pressed_; }
  Graphic* graphic() const;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  void ApplyTransition();
  bool pressed_ = false;
  int pressPointer_ = 0;
};

}  // namespace engine

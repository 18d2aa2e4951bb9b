/*
 * Turns two flags, pressed and interactable, into a tint on one graphic. Pointer handlers and
 * SetInteractable change the flags and call ApplyTransition at once, and LateUpdate applies it
 * again. The press stores its pointer id so that another finger's release can't end it, while the
 * click arrives separately from the event system and fires onClick.
 */
#include "engine/ui/Button.h"

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

ZV_DEFINE_TYPE(Button)
void Button::Describe(Fields<Button>& f) {
  f.Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Field("targetGraphic", &Button::targetGraphic)
      .Field("normalColor", &Button::normalColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor)
      .Method("SetInteractable", &Button::SetInteractable);
}

Graphic* Button::graphic() const { return targetGraphic ? targetGraphic.get() : GetComponent<Graphic>(); }

void Button::SetInteractable(bool value) {
  interactable = value;
  // Dropping the press here makes the later OnPointerUp return early.
  if (!value) pressed_ = false;
  ApplyTransition();
}

void Button::ApplyTransition() {
  Graphic* g = graphic();
  if (!g) return;
  // A switched-off button leaves its graphic untinted.
  if (!isActiveAndEnabled()) {
    g->SetTint(Color::white());
  } else if (!interactable) {
    g->SetTint(disabledColor);
  } else {
    g->SetTint(pressed_ ? pressedColor : normalColor);
  }
}

void Button::OnEnable() { ApplyTransition(); }

void Button::OnDisable() {
  pressed_ = false;
  if (Graphic* g = graphic()) g->SetTint(Color::white());
}

// Picks up `interactable` written directly as a field.
void Button::LateUpdate() { ApplyTransition(); }

void Button::OnPointerDown(PointerEventData& e) {
  if (!interactable) return;
  pressed_ = true;
  pressPointer_ = e.pointerId;
  ApplyTransition();
}

void Button::OnPointerUp(PointerEventData& e) {
  if (!pressed_ || e.pointerId != pressPointer_) return;
  pressed_ = false;
  ApplyTransition();
}

void Button::OnPointerClick(PointerEventData&) {
  // Checked again because the button may have been switched off since the press.
  if (!interactable || !isActiveAndEnabled()) return;
  onClick.Invoke();
}

}  // namespace engine

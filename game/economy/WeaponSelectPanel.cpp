/*
 * Switches two pieces of interface on and off: the weapon arrows, by activating their whole
 * object, and a drag hint, by touching just an image and a finger object. The hint needs
 * ManualStart first, which stores the input and looks up the image; after that ManualUpdate hides
 * it when the main pointer reports down.
 */
#include "game/economy/WeaponSelectPanel.h"

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "framework/input/FullScreenInputHandler.h"

namespace game {

ZV_DEFINE_TYPE(WeaponSelectPanel)
void WeaponSelectPanel::Describe(engine::Fields<WeaponSelectPanel>& f) {
  f.Field("previousButton", &WeaponSelectPanel::previousButton).Field("nextButton", &WeaponSelectPanel::nextButton);
}

void WeaponSelectPanel::Show() { gameObject()->SetActive(true); }
void WeaponSelectPanel::Hide() { gameObject()->SetActive(false); }

ZV_DEFINE_TYPE(DragGuidePanel)
void DragGuidePanel::Describe(engine::Fields<DragGuidePanel>& f) { f.Field("finger", &DragGuidePanel::finger); }

void DragGuidePanel::ManualStart(Zorvane::FullScreenInputHandler* input) {
  _input = input;
  _image = gameObject()->GetComponent<engine::Image>();
}

void DragGuidePanel::Show() {
  if (_image) _image->SetEnabled(true);
  if (finger) finger->SetActive(true);
}

void DragGuidePanel::Hide() {
  if (_image) _image->SetEnabled(false);
  if (finger) finger->SetActive(false);
}

// Judged by the finger alone, so a panel without one reports hidden even while its image is
// enabled.
bool DragGuidePanel::IsShown() const { return finger && finger->activeSelf(); }

void DragGuidePanel::ManualUpdate() {
  if (_input && _input->MainPointer().Down()) Hide();
}

}  // namespace game

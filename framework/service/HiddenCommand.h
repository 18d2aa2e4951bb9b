#pragma once
// A tap code on a 3 x 3 grid of the screen that opens the debug menu.
// Cells are numbered like a phone keypad turned upside down: 1 + column + 3 x
// row, columns from the left, rows from the bottom. A raycaster module that
// reports no hits: it watches every pointer without taking presses from the
// game or the UI.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

namespace Zorvane::HyperCasual {

class HiddenCommand : public engine::BaseRaycaster {
  ZV_TYPE(HiddenCommand, engine::BaseRaycaster)

 public:
  std::string code;  // digits 1 to 9

  std::function<void()> onMatch;

  // One new press at a screen position (pixels, origin bottom-left).
  void Press(engine::Vector2 screenPosition);
  // The grid digit of a screen position.
  static int CellDigit(engine::Vector2 screenPosition, float screenWidth, float screenHeight);
  const std::string& Rolling() const { return rolling_; }

  void Raycast(const engine::PointerEventData& eventData,
               std::vector<engine::RaycastResult>& resultAppendList) override;

 private:
  std::string EffectiveCode() const;
  std::string rolling_;
  // Pointers seen pressed: a press is counted once, when first seen.
  std::vector<int> pressedIds_;
};

}  // namespace Zorvane::HyperCasual

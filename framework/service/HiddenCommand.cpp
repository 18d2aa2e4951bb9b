#include "framework/service/HiddenCommand.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/platform/Screen.h"

namespace Zorvane::HyperCasual {

void HiddenCommand::Describe(engine::Fields<HiddenCommand>& f) { f.Field("code", &HiddenCommand::code); }
ZV_DEFINE_TYPE(HiddenCommand)

int HiddenCommand::CellDigit(engine::Vector2 p, float w, float h) {
  auto cell = [](float v, float size) {
    if (!(size > 0)) return 0;
    return std::clamp(static_cast<int>(std::floor(v / size * 3.0f)), 0, 2);
  };
  return 1 + cell(p.x, w) + 3 * cell(p.y, h);
}

std::string HiddenCommand::EffectiveCode() const {
  // An empty code would match the empty rolling text: nine blanks never match.
  return code.empty() ? std::string(9, ' ') : code;
}

void HiddenCommand::Press(engine::Vector2 screenPosition) {
  const std::string want = EffectiveCode();
  int digit = CellDigit(screenPosition, static_cast<float>(engine::Screen::width()),
                        static_cast<float>(engine::Screen::height()));
  rolling_.push_back(static_cast<char>('0' + digit));
  if (rolling_.size() > want.size()) rolling_.erase(0, rolling_.size() - want.size());
  if (rolling_ == want && onMatch) onMatch();
}

void HiddenCommand::Raycast(const engine::PointerEventData& eventData, std::vector<engine::RaycastResult>&) {
  // The event system raycasts before it presses, so a press shows here from the
  // pointer's next raycast on; its place is the press position.
  auto it = std::find(pressedIds_.begin(), pressedIds_.end(), eventData.pointerId);
  if (!eventData.pressed) {
    if (it != pressedIds_.end()) pressedIds_.erase(it);
    return;
  }
  if (it != pressedIds_.end()) return;
  pressedIds_.push_back(eventData.pointerId);
  Press(eventData.pressPosition);
}

}  // namespace Zorvane::HyperCasual

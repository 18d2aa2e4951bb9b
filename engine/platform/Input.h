#pragma once
// Pointer events from the platform (mouse, touch, or the autoplay bot), queued
// until the UI event system takes them at its point of the frame.
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class PointerAction { Down, Move, Up, Cancel };

struct PointerInput {
  int id = 0;
  PointerAction action = PointerAction::Move;
  Vector2 position;  // pixels, origin bottom-left
  bool hover = false;  // a mouse: the pointer lives on between presses
};

class Input {
 public:
  static void PushPointer(const PointerInput& event);
  static std::vector<PointerInput> TakePointerEvents();
  static void Clear();
};

}  // namespace engine

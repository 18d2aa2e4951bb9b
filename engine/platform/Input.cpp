/*
 * Keeps pointer events in one shared queue, in arrival order.
 */
#include "engine/platform/Input.h"

namespace engine {
namespace {
std::vector<PointerInput>& Queue() {
  static std::vector<PointerInput> q;
  return q;
}
}  // namespace

void Input::PushPointer(const PointerInput& event) { Queue().push_back(event); }

std::vector<PointerInput> Input::TakePointerEvents() {
  std::vector<PointerInput> out;
  // The swap empties the queue, so no event is taken twice.
  out.swap(Queue());
  return out;
}

void Input::Clear() { Queue().clear(); }

}  // namespace engine

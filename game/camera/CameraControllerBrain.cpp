/*
 * Keeps the controllers of one camera and runs a single one per update. Controllers add and remove
 * themselves; ManualUpdate drops dead handles, sorts by rising priority and drives the last entry,
 * so priorities 10, 20, 10 become 10, 10, 20 and the 20 runs.
 */
#include "game/camera/CameraControllerBrain.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "game/camera/CameraController.h"

namespace game {

using Entry = engine::Handle<CameraControllerBase>;

ZV_DEFINE_TYPE(CameraControllerBrain)
void CameraControllerBrain::Describe(engine::Fields<CameraControllerBrain>&) {}

void CameraControllerBrain::Add(CameraControllerBase* controller) {
  if (!controller) return;
  for (const Entry& c : _controllers) {
    if (c.get() == controller) return;
  }
  _controllers.emplace_back(controller);
}

// Changes the list only; _main stays as it is until an update picks again.
void CameraControllerBrain::Remove(CameraControllerBase* controller) {
  std::erase_if(_controllers, [controller](const Entry& c) { return c.get() == controller; });
}

CameraControllerBase* CameraControllerBrain::Main() const { return _main.get(); }

// The dead handles must go before the sort, whose comparison dereferences each entry.
void CameraControllerBrain::ManualUpdate(float deltaTime) {
  // Handles of destroyed controllers read as none.
  std::erase_if(_controllers, [](const Entry& c) { return !c; });
  if (!_controllers.empty()) {
    // Stable, so among equal priorities the list order decides.
    std::stable_sort(_controllers.begin(), _controllers.end(),
                     [](const Entry& a, const Entry& b) { return a->priority < b->priority; });
    _main = _controllers.back();
  }
  if (CameraControllerBase* main = _main.get()) main->ManualUpdate(deltaTime);
}

}  // namespace game

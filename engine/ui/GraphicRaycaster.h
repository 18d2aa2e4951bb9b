#pragma once
// The canvas's raycaster module: hits on raycast-target graphics under the
// pointer, front-most first, ranked before modules without a canvas.
#include <climits>

#include "engine/ui/EventSystem.h"

namespace engine {

class Canvas;
class Graphic;

class GraphicRaycaster : public BaseRaycaster {
  ZV_TYPE(GraphicRaycaster, BaseRaycaster)

 public:
  Canvas* canvas() const;
  Camera* eventCamera() const override;
  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
  int sortOrderPriority() const override;
  // The canvas's place in draw order, as of this module's last raycast.
  int renderOrderPriority() const override { return renderOrder_; }

 private:
  int renderOrder_ = INT_MIN;
};

}  // namespace engine

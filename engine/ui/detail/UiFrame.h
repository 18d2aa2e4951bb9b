#pragma once
// The plane of a UI object in world space as an affine map of its rect
// space, and screen rays onto it. Overlay canvases live in pixel space: their
// rays run along +Z through the screen point.
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Transform;

namespace ui_detail {

struct UiFrame {
  Vector3 origin, ex, ey;  // world point of local (0,0) and world steps per local unit

  static UiFrame Of(const Transform* t);
  Vector3 Map(Vector2 local) const { return origin + ex * local.x + ey * local.y; }
  Vector3 normal() const { return Vector3::Cross(ex, ey); }
  // The local point of a world point on the plane; false for a degenerate frame.
  bool Unmap(Vector3 world, Vector2& local) const;
};

// Where the screen point's ray meets the frame's plane; `distance` along the
// camera's forward (0 for an overlay).
bool ScreenPointOnFrame(const UiFrame& frame, Vector2 screen, const Camera* camera, Vector3& world, Vector2& local,
                        float& distance);

}  // namespace ui_detail
}  // namespace engine

#pragma once
// Screen points and rectangles. `camera` is none for an overlay canvas
// (whose world space is screen pixels).
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Canvas;
class RectTransform;
class Transform;

class RectTransformUtility {
 public:
  // The point in the rectangle's own space under the screen point, on its
  // plane; false when the ray misses the plane (parallel, or behind the camera).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                                 Vector2& localPoint);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                                 Vector3& worldPoint);
  static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* camera);
  // Pixels; a point behind the camera comes out mirrored, as the camera gives it.
  static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 worldPoint);
  // The point in a canvas's world space that covers `worldPoint` as `camera`
  // sees it: the screen point itself on an overlay (or a camera canvas with no
  // camera), else the point on that ray as far from the camera as `plane` is.
  static Vector3 CanvasPointOver(const Canvas* canvas, const Camera* camera, Vector3 worldPoint,
                                 const Transform* plane);
};

}  // namespace engine

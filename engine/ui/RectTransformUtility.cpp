/*
 * Finds where a screen point falls on a UI rectangle and, the other way, where a world point falls
 * on the screen or a canvas. The rectangle queries run PlaceChain() first, so that the plane from
 * UiFrame::Of() follows the current anchors, and then let ScreenPointOnFrame() meet the ray with
 * it. Their output arguments count only when the call returns true.
 */
#include "engine/ui/RectTransformUtility.h"

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/UiFrame.h"

namespace engine {

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector2& localPoint) {
  Vector3 world;
  if (!rect) return false;
  rect->PlaceChain();
  float distance = 0;
  return ui_detail::ScreenPointOnFrame(ui_detail::UiFrame::Of(rect->transform()), screenPoint, camera, world,
                                       localPoint, distance);
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector3& worldPoint) {
  if (!rect) return false;
  rect->PlaceChain();
  Vector2 local;
  float distance = 0;
  return ui_detail::ScreenPointOnFrame(ui_detail::UiFrame::Of(rect->transform()), screenPoint, camera, worldPoint,
                                       local, distance);
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                                        const Camera* camera) {
  Vector2 local;
  // A null rect already fails in the first call, so rect->rect() is not reached. Both sides are in
  // the rect's own space, which is why a rotated or scaled rect needs no extra step.
  return ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local) && rect->rect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 worldPoint) {
  if (!camera) return {worldPoint.x, worldPoint.y};
  const Vector3 s = camera->WorldToScreenPoint(worldPoint);
  return {s.x, s.y};
}

Vector3 RectTransformUtility::CanvasPointOver(const Canvas* canvas, const Camera* camera, Vector3 worldPoint,
                                              const Transform* plane) {
  Vector3 screen = camera->WorldToScreenPoint(worldPoint);
  // A null canvas skips this and takes the ray case below.
  if (canvas && (canvas->renderMode == RenderMode::ScreenSpaceOverlay || !canvas->worldCamera)) {
    return {screen.x, screen.y, 0};
  }
  // The straight-line distance between the two positions; without a plane it is 0.
  float depth = plane ? Vector3::Distance(camera->transform()->position(), plane->position()) : 0;
  return camera->ScreenToWorldPoint({screen.x, screen.y, depth});
}

}  // namespace engine

/*
 * Tests a pointer against the graphics of a root canvas and appends the hits, front-most first.
 * Raycast() brings the layout up to date, notes the canvas's place in the draw order, then
 * projects the pointer onto each target's plane and checks its rect.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/detail/UiFrame.h"

namespace engine {

ZV_DEFINE_TYPE(GraphicRaycaster)
void GraphicRaycaster::Describe(Fields<GraphicRaycaster>&) {}

namespace ui_detail {
// Declared here by hand, so the signature must stay in step with the definition.
void CollectGraphics(Canvas* canvas, std::vector<Graphic*>& out);
}

Canvas* GraphicRaycaster::canvas() const {
  auto* c = GetComponent<Canvas>();
  return c ? c->rootCanvas() : nullptr;
}

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  return c ? c->eventCamera() : nullptr;
}

// Every canvas ranks above modules of no canvas (the full-screen surface);
// among canvases the higher sorting order, then the later drawn.
int GraphicRaycaster::sortOrderPriority() const {
  Canvas* c = canvas();
  return c ? c->effectiveSortingOrder() : INT_MIN;
}


void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled()) return;
  c->EnsureLayout();
  const auto order = Canvas::RootCanvasesInDrawOrder();
  const auto at = std::find(order.begin(), order.end(), c);
  // Later drawn canvases get larger values: the third in the list gets 2.
  renderOrder_ = at == order.end() ? INT_MIN : static_cast<int>(at - order.begin());
  Camera* cam = c->isOverlay() ? nullptr : c->eventCamera();
  if (!c->isOverlay() && !cam) return;  // a world canvas with no camera to see it
  std::vector<Graphic*> graphics;
  ui_detail::CollectGraphics(c, graphics);
  struct Hit {
    Graphic* g;
    int depth;
    Vector3 world, normal;
    float distance;
  };
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* g = graphics[i];
    RectTransform* rt = g->rectTransform();
    if (!g->raycastTarget || !rt) continue;
    const auto frame = ui_detail::UiFrame::Of(g->transform());
    Vector3 world;
    Vector2 local;
    float distance = 0;
    if (!ui_detail::ScreenPointOnFrame(frame, e.position, cam, world, local, distance)) continue;
    if (!rt->rect().Contains(local)) continue;
    // Depth is the place in the collected list, counting graphics that were skipped. Depths are
    // therefore unique, and the sort below has no ties.
    hits.push_back({g, static_cast<int>(i), world, -frame.normal().normalized(), distance});
  }
  // Front-most first, as the event system ranks equal modules by depth.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
  for (const Hit& h : hits) {
    RaycastResult r;
    r.gameObject = h.g->gameObject();
    r.module = this;
    r.distance = h.distance;
    // Counts on from results already in the shared list: with three present, the first hit here
    // gets index 3.
    r.index = static_cast<float>(out.size());
    r.depth = h.depth;
    r.sortingOrder = c->effectiveSortingOrder();
    r.worldPosition = h.world;
    r.worldNormal = h.normal;
    r.screenPosition = e.position;
    out.push_back(r);
  }
}

}  // namespace engine

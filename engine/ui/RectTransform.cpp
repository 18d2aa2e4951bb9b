/*
 * Turns anchors, pivot and size into a rectangle and into the local position of the object's
 * Transform. Sizes are pulled from above: rect() asks parentRect(), which asks the next rect up,
 * until a root canvas answers. Positions are pushed down: PlaceChain() runs ApplyPlacement() from
 * the topmost rect to this one. A new anchor or size shows in rect() at once, but reaches the
 * Transform only when placement runs.
 */
#include "engine/ui/RectTransform.h"

#include <vector>

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

ZV_DEFINE_TYPE(RectTransform)
void RectTransform::Describe(Fields<RectTransform>& f) {
  f.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
}

namespace {

// The canvas this rect is the root of, if any.
Canvas* OwnRootCanvas(const RectTransform* rt) {
  Canvas* c = rt->gameObject()->GetComponent<Canvas>();
  return c && c->isRootCanvas() ? c : nullptr;
}

// The nearest canvas above this object (not on it).
Canvas* CanvasAbove(const RectTransform* rt) {
  Transform* p = rt->transform()->parent();
  return p ? p->gameObject()->GetComponentInParent<Canvas>(true) : nullptr;
}

// The pivot becomes the origin: pivot (0.5, 0) with size (200, 100) gives x = -100 and y = 0.
Rect RectAround(Vector2 pivot, Vector2 size) { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

}  // namespace

RectTransform* RectTransform::parentRectTransform() const {
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) return rt;
  }
  return nullptr;
}

// With neither a rect nor a canvas above, the result is an empty rectangle, so the anchors add
// nothing and sizeDelta alone is the size.
Rect RectTransform::parentRect() const {
  if (RectTransform* p = parentRectTransform()) return p->rect();
  if (Canvas* c = CanvasAbove(this)) return c->rect();
  return {};
}

Rect RectTransform::rect() const {
  if (Canvas* c = OwnRootCanvas(this)) {
    if (c->isScreenSpace()) return c->rect();
    return RectAround(pivot, sizeDelta);
  }
  const Rect p = parentRect();
  // Anchors 0 to 1 in a parent 200 wide span 200, and a sizeDelta of -20 leaves a width of 180.
  // Where both anchors meet, the span is 0 and sizeDelta is the size itself.
  const Vector2 span{(anchorMax.x - anchorMin.x) * p.width, (anchorMax.y - anchorMin.y) * p.height};
  return RectAround(pivot, span + sizeDelta);
}

void RectTransform::SetSizeWithCurrentAnchors(Vector2 size) {
  // rect() does not use the anchors of a root canvas, so no span is taken off.
  if (OwnRootCanvas(this)) {
    sizeDelta = size;
    return;
  }
  const Rect p = parentRect();
  // Inverts the sum in rect(): to be 50 wide over an anchor span of 100, sizeDelta becomes -50.
  sizeDelta = size - Vector2{(anchorMax.x - anchorMin.x) * p.width, (anchorMax.y - anchorMin.y) * p.height};
}

void RectTransform::SetWorldPosition(Vector3 world) {
  if (OwnRootCanvas(this)) return;  // a canvas places itself
  const Rect p = parentRect();
  const Vector2 lo{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  const Vector2 hi{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  // Where the pivot lies while anchoredPosition is zero. This must stay the same sum as in
  // ApplyPlacement(), or the object would land beside `world`.
  const Vector2 base{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
  Transform* space = nullptr;
  if (RectTransform* prt = parentRectTransform()) {
    space = prt->transform();
  } else if (Canvas* c = CanvasAbove(this)) {
    space = c->transform();
  }
  Vector3 local = space ? space->InverseTransformPoint(world) : world;
  anchoredPosition = {local.x - base.x, local.y - base.y};
  ApplyPlacement();
}

void RectTransform::ApplyPlacement() const {
  if (Canvas* c = OwnRootCanvas(this)) {
    c->PlaceCanvas();
    return;
  }
  const Rect p = parentRect();
  const Vector2 lo{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  const Vector2 hi{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  const Vector2 at{lo.x + (hi.x - lo.x) * pivot.x + anchoredPosition.x,
                   lo.y + (hi.y - lo.y) * pivot.y + anchoredPosition.y};
  Transform* t = transform();
  Transform* parent = t->parent();
  // The anchors live in the parent rectangle's space; an object without a
  // rect in between needs the point carried into its own parent's space.
  Transform* space = nullptr;
  if (RectTransform* prt = parentRectTransform()) {
    space = prt->transform();
  } else if (Canvas* c = CanvasAbove(this)) {
    space = c->transform();
  }
  if (!space || space == parent) {
    t->SetLocalPosition({at.x, at.y, t->localPosition().z});
    return;
  }
  // The point is taken at z = 0 of the anchoring space, so here z comes from that plane and not
  // from the old local position.
  const Vector3 world = space->TransformPoint({at.x, at.y, 0.0f});
  t->SetLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
}

void RectTransform::PlaceChain() const {
  std::vector<const RectTransform*> chain;
  for (Transform* t = transform(); t; t = t->parent()) {
    if (auto* rt = t->gameObject()->GetComponent<RectTransform>()) chain.push_back(rt);
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isRootCanvas()) {
      // A root canvas that has a rect is placed by that rect's ApplyPlacement() below. Without one
      // it is not in the chain, so it is placed here, ahead of its children.
      if (!t->gameObject()->GetComponent<RectTransform>()) c->PlaceCanvas();
      break;
    }
  }
  // The chain was collected child first. A parent has to be in place before a child converts
  // points through its transform.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ApplyPlacement();
}

void RectTransform::GetLocalCorners(Vector3 out[4]) const {
  const Rect r = rect();
  out[0] = {r.xMin(), r.yMin(), 0};
  out[1] = {r.xMin(), r.yMax(), 0};
  out[2] = {r.xMax(), r.yMax(), 0};
  out[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  // Has to precede TransformPoint(), which reads the positions this writes.
  PlaceChain();
  GetLocalCorners(out);
  for (int i = 0; i < 4; ++i) out[i] = transform()->TransformPoint(out[i]);
}

}  // namespace engine

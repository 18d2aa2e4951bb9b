#pragma once
// A rectangle beside an object's Transform: anchors in the parent rectangle,
// a pivot, a position and a size. The layout writes the object's local
// position from these; rotation and scale stay the Transform's own.
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Canvas;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included, so a point on the border of two neighbours hits both.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

class RectTransform : public Component {
  ZV_TYPE(RectTransform, Component)

 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{};
  Vector2 sizeDelta{100.0f, 100.0f};

  // In its own space: the pivot is the origin.
  Rect rect() const;
  // The rectangle this one is anchored in, in that rectangle's own space:
  // the nearest parent RectTransform's, else the canvas's.
  Rect parentRect() const;
  RectTransform* parentRectTransform() const;
  // Bottom-left, top-left, top-right, bottom-right, in world space (pixels
  // for an overlay canvas). Places this object and its parents first.
  void GetWorldCorners(Vector3 out[4]) const;
  void GetLocalCorners(Vector3 out[4]) const;

  // Writes the local position the anchors give (keeps z).
  void ApplyPlacement() const;
  // Moves the object so that its pivot lies over `world` as seen in its
  // rectangle's plane: the anchored position changes, so layout keeps it there.
  void SetWorldPosition(Vector3 world);
  // Places every parent from the canvas down, then this one: for readers in
  // the middle of a frame after something moved.
  void PlaceChain() const;

  // Sets the size along both axes independent of the anchors.
  void SetSizeWithCurrentAnchors(Vector2 size);
};

}  // namespace engine

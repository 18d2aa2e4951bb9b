#pragma once
// The root of a UI hierarchy, and the scaler that sets how many pixels a
// canvas unit covers on screen.
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Camera;
class UiDrawList;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
inline std::span<const EnumName> DescribeEnum(RenderMode) {
  static constexpr EnumName n[] = {{0, "ScreenSpaceOverlay"}, {1, "ScreenSpaceCamera"}, {2, "WorldSpace"}};
  return n;
}

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
inline std::span<const EnumName> DescribeEnum(ScaleMode) {
  static constexpr EnumName n[] = {{0, "ConstantPixelSize"}, {1, "ScaleWithScreenSize"}};
  return n;
}

class Canvas : public Behaviour {
  ZV_TYPE(Canvas, Behaviour)

 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> worldCamera;
  float planeDistance = 100.0f;
  int sortingOrder = 0;

  Canvas();
  ~Canvas() override;

  // A camera canvas without a camera works as an overlay.
  bool isScreenSpace() const { return renderMode != RenderMode::WorldSpace; }
  bool isOverlay() const;
  // The camera that turns screen points into rays for this canvas; none for an overlay.
  Camera* eventCamera() const;
  // Pixels per canvas unit on screen (screen modes); 1 in world space.
  float scaleFactor() const;
  // The outermost canvas above (or this one); nested canvases belong to it.
  Canvas* rootCanvas() const;
  bool isRootCanvas() const { return rootCanvas() == this; }
  // The canvas rectangle in its own space: the screen divided by the scale
  // factor (screen modes), or its RectTransform's rect (world space).
  Rect rect() const;
  // Sorting order clamped to the range the event system ranks by.
  int effectiveSortingOrder() const;

  // Places the canvas object (screen modes) and every rectangle below it.
  void UpdateLayout();
  // Places the canvas object only.
  void PlaceCanvas() const;
  // Lays out once per frame; later calls in the same frame do nothing.
  void EnsureLayout();
  static void ForceUpdateCanvases();

  // Enabled root canvases in draw order: sorting order, then hierarchy order.
  static std::vector<Canvas*> RootCanvasesInDrawOrder();
  // Fills the list (replacing what it held) with every visible graphic of
  // every root canvas.
  static void BuildDrawList(UiDrawList& out);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  static void BuildOnce(UiDrawList& out);
  int layoutFrame_ = -1;
};

class CanvasScaler : public Component {
  ZV_TYPE(CanvasScaler, Component)

 public:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  Vector2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.0f;  // 0 follows the width, 1 the height
  float scaleFactor = 1.0f;         // constant pixel size

  // For a screen of this size; a bad setting gives 1, said once.
  float ComputeScale(Vector2 screenSize) const;

 private:
  mutable bool warned_ = false;
};

}  // namespace engine

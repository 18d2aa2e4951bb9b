/*
 * Builds UI objects in code, each helper adding components to a new or given object and filling in
 * their fields. MakeButton() is made of the others: MakeRect() for the background and the label,
 * AddText() for the words. New objects go into World::Current(), which must exist by then.
 */
#include "engine/ui/UiBuild.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

GameObject* MakeRect(const std::string& name, Transform* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                     Vector2 position, Vector2 size) {
  GameObject* go = World::Current()->CreateGameObject(name, parent);
  auto* rt = go->AddComponent<RectTransform>();
  rt->anchorMin = anchorMin;
  rt->anchorMax = anchorMax;
  rt->pivot = pivot;
  rt->anchoredPosition = position;
  // With equal anchors this is the actual size; with stretched ones it is added to the anchor
  // span.
  rt->sizeDelta = size;
  return go;
}

Text* AddText(GameObject* go, int size, TextAnchor alignment, Color color) {
  auto* t = go->AddComponent<Text>();
  t->fontSize = size;
  t->alignment = alignment;
  t->color = color;
  // Otherwise a label could take the hit in place of the button graphic beneath it.
  t->raycastTarget = false;
  return t;
}

Button* MakeButton(const std::string& label, Transform* parent, Vector2 anchor, Vector2 position, Vector2 size,
                   Color background, Color labelColor, int fontSize) {
  GameObject* go = MakeRect(label, parent, anchor, anchor, {0.5f, 0.5f}, position, size);
  auto* img = go->AddComponent<Image>();
  img->color = background;
  img->cornerRadius = 18;
  // Anchors 0 to 1 with zero size make the label exactly as large as the button, and it follows
  // later size changes.
  GameObject* textGo = MakeRect("Label", go->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  AddText(textGo, fontSize, TextAnchor::MiddleCenter, labelColor)->text = label;
  return go->AddComponent<Button>();
}

Canvas* MakeOverlayCanvas(const std::string& name, int sortingOrder) {
  GameObject* go = World::Current()->CreateGameObject(name);
  auto* canvas = go->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::ScreenSpaceOverlay;
  canvas->sortingOrder = sortingOrder;
  auto* scaler = go->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1080.0f, 1920.0f};
  scaler->matchWidthOrHeight = 0.5f;
  go->AddComponent<GraphicRaycaster>();
  return canvas;
}

}  // namespace engine

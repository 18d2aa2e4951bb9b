#pragma once
// Small builders for UI made in code (overlays of the services, developer
// panels): a rectangle, a text on it, a rounded button with a label, and a
// screen overlay canvas of its own.
#include <string>

#include "engine/core/Math.h"

namespace engine {

class Button;
class Canvas;
class GameObject;
class Text;
class Transform;
enum class TextAnchor;

GameObject* MakeRect(const std::string& name, Transform* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                     Vector2 position, Vector2 size);
// A text that lets pointers through.
Text* AddText(GameObject* go, int size, TextAnchor alignment, Color color);
Button* MakeButton(const std::string& label, Transform* parent, Vector2 anchor, Vector2 position, Vector2 size,
                   Color background = Color(0.93f, 0.93f, 0.97f, 1), Color labelColor = Color(0.15f, 0.15f, 0.2f, 1),
                   int fontSize = 30);
// A root object with an overlay canvas scaled for a 1080 x 1920 layout and
// its raycaster.
Canvas* MakeOverlayCanvas(const std::string& name, int sortingOrder);

}  // namespace engine

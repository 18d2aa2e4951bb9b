#pragma once
// Things a canvas draws. A graphic builds its quads in its own rect space;
// the canvas maps them to the screen or the world.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class Texture;

struct UiQuad {
  Vector2 position[4];  // counter-clockwise from bottom-left, rect space
  Vector2 uv[4];
  Color color;
};

struct UiGeometry {
  std::shared_ptr<Texture> texture;  // none: solid colour
  bool alphaTexture = false;
  std::vector<UiQuad> quads;
  void AddRect(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color color);
  // A triangle as a quad with its last corner repeated, wound counter-clockwise.
  void AddTriangle(Vector2 a, Vector2 b, Vector2 c, Vector2 ua, Vector2 ub, Vector2 uc, Color color);
};

class Graphic : public Behaviour {
  ZV_TYPE(Graphic, Behaviour)

 public:
  Color color = Color::white();
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  // The root canvas this graphic draws on, or none.
  Canvas* canvas() const;
  // What a button's colour transition multiplies in; not a settings field.
  Color tint() const { return tint_; }
  void SetTint(Color c) { tint_ = c; }
  Color drawColor() const;

  // Quads in rect space; nothing when there is nothing to see.
  virtual void Populate(UiGeometry& out) = 0;

 private:
  Color tint_ = Color::white();
};

enum class ImageType { Simple = 0, Filled = 3 };
inline std::span<const EnumName> DescribeEnum(ImageType) {
  static constexpr EnumName n[] = {{0, "Simple"}, {3, "Filled"}};
  return n;
}

enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };
inline std::span<const EnumName> DescribeEnum(FillMethod) {
  static constexpr EnumName n[] = {{0, "Horizontal"}, {1, "Vertical"}, {4, "Radial360"}};
  return n;
}

// fillOrigin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
class Image : public Graphic {
  ZV_TYPE(Image, Graphic)

 public:
  std::string sprite;  // image file below the resources root; empty draws solid colour
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  bool preserveAspect = false;
  // Rounds the corners of a solid or simple image (canvas units); 0 is square.
  float cornerRadius = 0.0f;

  // The loaded sprite, or none; a missing file gives the placeholder texture.
  std::shared_ptr<Texture> spriteTexture();
  void Populate(UiGeometry& out) override;

 private:
  std::shared_ptr<Texture> texture_;
  std::string loaded_;
};

}  // namespace engine

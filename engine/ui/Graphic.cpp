/*
 * Builds the quads of images in their own rect space. Populate() settles colour, rect and texture
 * first, then picks a plain rectangle, a rounded one, a cropped strip or a radial fan. All shapes
 * go through AddRect and AddTriangle, which keep the counter-clockwise winding. Nothing is added
 * for an invisible colour, an empty rect or a zero fill.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

ZV_DEFINE_TYPE(Graphic)
void Graphic::Describe(Fields<Graphic>& f) {
  f.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

ZV_DEFINE_TYPE(Image)
void Image::Describe(Fields<Image>& f) {
  f.Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillAmount", &Image::fillAmount)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("cornerRadius", &Image::cornerRadius);
}

void UiGeometry::AddRect(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color c) {
  quads.push_back({{{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}},
                   {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}},
                   c});
}

void UiGeometry::AddTriangle(Vector2 a, Vector2 b, Vector2 c, Vector2 ua, Vector2 ub, Vector2 uc, Color color) {
  // A negative cross product means clockwise; swapping two corners together with their uvs turns
  // the triangle without moving the picture. For (0,0), (0,1), (1,0) it is -1, so the last two
  // trade places.
  const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (cross < 0) {
    std::swap(b, c);
    std::swap(ub, uc);
  }
  quads.push_back({{a, b, c, c}, {ua, ub, uc, uc}, color});
}

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const {
  auto* c = gameObject()->GetComponentInParent<Canvas>(true);
  return c ? c->rootCanvas() : nullptr;
}

Color Graphic::drawColor() const {
  return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a};
}

// ---- Image ------------------------------------------------------------------

std::shared_ptr<Texture> Image::spriteTexture() {
  if (sprite.empty()) {
    texture_.reset();
    loaded_.clear();
    return nullptr;
  }
  // The path is compared on each call, so assigning a new `sprite` is enough to make the next call
  // load it.
  if (!texture_ || loaded_ != sprite) {
    texture_ = Texture::Load(sprite);
    loaded_ = sprite;
  }
  return texture_;
}

namespace {

// Radial fill in the unit square: a fan from the centre through the square's
// boundary, starting at the origin side and sweeping `amount` of a turn.
void RadialFill(UiGeometry& out, Rect r, int origin, bool clockwise, float amount, Color c) {
  static constexpr Vector2 kStart[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // bottom, right, top, left
  const Vector2 start = kStart[std::clamp(origin, 0, 3)];
  const float sign = clockwise ? -1.0f : 1.0f;
  auto onSquare = [&](float degrees) {
    const float a = sign * degrees * Mathf::Deg2Rad;
    Vector2 d{start.x * std::cos(a) - start.y * std::sin(a), start.x * std::sin(a) + start.y * std::cos(a)};
    // Dividing by the larger component pushes the point from the unit circle out to the square's
    // edge. For a unit vector that component is at least about 0.7, so it cannot be zero.
    const float m = std::max(std::fabs(d.x), std::fabs(d.y));
    return Vector2{d.x / m, d.y / m};
  };
  const float end = amount * 360.0f;
  std::vector<Vector2> rim{onSquare(0)};
  // The square's corners lie at 45, 135, 225 and 315 degrees from the start and need rim points of
  // their own, or a straight edge would cut them off. An amount of 0.25 ends at 90 and gives
  // points at 0, 45 and 90, hence two triangles.
  for (float corner = 45.0f; corner < end; corner += 90.0f) rim.push_back(onSquare(corner));
  rim.push_back(onSquare(end));
  auto toRect = [&](Vector2 s) { return Vector2{r.x + (s.x + 1) * 0.5f * r.width, r.y + (s.y + 1) * 0.5f * r.height}; };
  auto toUv = [](Vector2 s) { return Vector2{(s.x + 1) * 0.5f, (s.y + 1) * 0.5f}; };
  for (std::size_t i = 0; i + 1 < rim.size(); ++i) {
    out.AddTriangle(toRect({0, 0}), toRect(rim[i]), toRect(rim[i + 1]), toUv({0, 0}), toUv(rim[i]), toUv(rim[i + 1]),
                    c);
  }
}

// A rounded rectangle: a middle band, two side bands and a fan per corner.
void RoundedRect(UiGeometry& out, Rect r, float radius, Color c) {
  // Limits the radius to half the shorter side. A 100 x 40 rect with radius 30 gets 20, which
  // leaves the side bands no height, so `band` skips them. The pieces meet without overlapping, so
  // a translucent colour is not blended twice.
  const float rad = std::min({radius, r.width * 0.5f, r.height * 0.5f});
  auto uv = [&](Vector2 p) { return Vector2{(p.x - r.x) / r.width, (p.y - r.y) / r.height}; };
  auto band = [&](Vector2 lo, Vector2 hi) {
    if (hi.x > lo.x && hi.y > lo.y) out.AddRect(lo, hi, uv(lo), uv(hi), c);
  };
  band({r.xMin() + rad, r.yMin()}, {r.xMax() - rad, r.yMax()});
  band({r.xMin(), r.yMin() + rad}, {r.xMin() + rad, r.yMax() - rad});
  band({r.xMax() - rad, r.yMin() + rad}, {r.xMax(), r.yMax() - rad});
  constexpr int kSteps = 6;
  const Vector2 centres[4] = {{r.xMin() + rad, r.yMin() + rad},
                              {r.xMax() - rad, r.yMin() + rad},
                              {r.xMax() - rad, r.yMax() - rad},
                              {r.xMin() + rad, r.yMax() - rad}};
  for (int k = 0; k < 4; ++k) {
    // Each quarter arc starts 90 degrees after the last, from 180 at the bottom left, so the order
    // of `centres` must match.
    const float a0 = (180.0f + 90.0f * k) * Mathf::Deg2Rad;
    for (int i = 0; i < kSteps; ++i) {
      const float a = a0 + (Mathf::PI * 0.5f) * i / kSteps, b = a0 + (Mathf::PI * 0.5f) * (i + 1) / kSteps;
      const Vector2 o = centres[k];
      const Vector2 p{o.x + rad * std::cos(a), o.y + rad * std::sin(a)};
      const Vector2 q{o.x + rad * std::cos(b), o.y + rad * std::sin(b)};
      out.AddTriangle(o, p, q, uv(o), uv(p), uv(q), c);
    }
  }
}

}  // namespace

void Image::Populate(UiGeometry& out) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const Color c = drawColor();
  if (c.a <= 0.0f) return;
  Rect r = rt->rect();
  // Written as negated comparisons so that NaN sizes are refused too; the divisions below rely on
  // positive sides.
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
  out.texture = spriteTexture();
  if (preserveAspect && out.texture && out.texture->width() > 0 && out.texture->height() > 0) {
    // Shrink one side to the sprite's aspect, keeping the pivot point in place.
    const float aspect = static_cast<float>(out.texture->width()) / static_cast<float>(out.texture->height());
    Vector2 size = r.size();
    if (size.x / size.y > aspect) {
      size.x = size.y * aspect;
    } else {
      size.y = size.x / aspect;
    }
    // The spare length is split by the pivot. A square sprite in a 200 x 100 rect becomes 100 x
    // 100, moved right by 50 for a pivot x of 0.5.
    const Vector2 p = rt->pivot;
    r = {r.x + (r.width - size.x) * p.x, r.y + (r.height - size.y) * p.y, size.x, size.y};
  }
  if (type == ImageType::Simple) {
    if (cornerRadius > 0.0f) {
      RoundedRect(out, r, cornerRadius, c);
    } else {
      out.AddRect(r.min(), r.max(), {0, 0}, {1, 1}, c);
    }
    return;
  }
  // A fill amount that is not finite counts as 0 and draws nothing.
  const float amount = Mathf::Clamp01(std::isfinite(fillAmount) ? fillAmount : 0.0f);
  if (amount <= 0.0f) return;
  switch (fillMethod) {
    case FillMethod::Horizontal:
    case FillMethod::Vertical: {
      const bool horizontal = fillMethod == FillMethod::Horizontal;
      Vector2 lo = r.min(), hi = r.max(), uvLo{0, 0}, uvHi{1, 1};
      // References to one axis let the same code crop both directions. The uvs are cut with the
      // edge, so the sprite is revealed, not squeezed: width 200, amount 0.25 from the right moves
      // the left edge to 150 and its uv to 0.75.
      float& a = horizontal ? lo.x : lo.y;
      float& b = horizontal ? hi.x : hi.y;
      float& ua = horizontal ? uvLo.x : uvLo.y;
      float& ub = horizontal ? uvHi.x : uvHi.y;
      const float length = b - a;
      if (fillOrigin == 1) {  // from the right or top
        a = b - length * amount;
        ua = 1.0f - amount;
      } else {
        b = a + length * amount;
        ub = amount;
      }
      out.AddRect(lo, hi, uvLo, uvHi, c);
      break;
    }
    case FillMethod::Radial360:
      RadialFill(out, r, fillOrigin, fillClockwise, amount, c);
      break;
  }
}

}  // namespace engine

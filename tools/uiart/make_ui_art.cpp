// make_ui_art ASSETS_DIR: draws the aim pictures into ASSETS_DIR/UI/Textures.
// Each is white where a tint should show (the crosshair's colour multiplies it)
// and near black around it, so the shape reads on a pale floor and on a dark
// crate alike; the middle stays clear so the target shows through.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 128;
constexpr int kSamples = 4;  // per side of a pixel
constexpr float kOutline = 3.0f;
constexpr float kPi = 3.14159265f;

// Distance (pixels, negative inside) from a point to the shape to draw.
using Shape = std::function<float(float x, float y)>;

float Ring(float x, float y, float radius, float halfWidth) {
  return std::fabs(std::hypot(x, y) - radius) - halfWidth;
}

float Disc(float x, float y, float radius) { return std::hypot(x, y) - radius; }

// A bar from radius r0 to r1 along the direction of angle a.
float Tick(float x, float y, float a, float r0, float r1, float halfWidth) {
  const float along = x * std::cos(a) + y * std::sin(a);
  const float across = -x * std::sin(a) + y * std::cos(a);
  const float mid = (r0 + r1) * 0.5f, half = (r1 - r0) * 0.5f;
  const float dx = std::fabs(along - mid) - half, dy = std::fabs(across) - halfWidth;
  return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}

// White inside the shape, dark within kOutline of it, clear elsewhere;
// supersampled so edges are smooth at any size the UI scales it to.
std::vector<unsigned char> Draw(const Shape& shape) {
  std::vector<unsigned char> rgba(kSize * kSize * 4);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      float r = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float x = px + (sx + 0.5f) / kSamples - kSize * 0.5f;
          const float y = py + (sy + 0.5f) / kSamples - kSize * 0.5f;
          const float d = shape(x, y);
          if (d <= 0) {
            r += 1.0f;
            a += 1.0f;
          } else if (d <= kOutline) {
            r += 0.08f * 0.85f;
            a += 0.85f;
          }
        }
      }
      const float n = kSamples * kSamples;
      const float alpha = a / n;
      const float grey = alpha > 0 ? (r / n) / alpha : 0.0f;  // straight, not premultiplied
      unsigned char* p = &rgba[(py * kSize + px) * 4];
      p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(std::clamp(grey, 0.0f, 1.0f) * 255));
      p[3] = static_cast<unsigned char>(std::lround(alpha * 255));
    }
  }
  return rgba;
}

// The aim reticle: a ring with four short ticks outside it and a small dot.
float Reticle(float x, float y) {
  float d = std::min(Ring(x, y, 46, 4), Disc(x, y, 3.5f));
  for (int i = 0; i < 4; ++i) d = std::min(d, Tick(x, y, i * kPi * 0.5f, 52, 60, 2.5f));
  return d;
}

// The older crosshairs' plain cross with a gap in the middle.
float Cross(float x, float y) {
  float d = 1e9f;
  for (int i = 0; i < 4; ++i) d = std::min(d, Tick(x, y, i * kPi * 0.5f, 14, 52, 4));
  return d;
}

bool Write(const fs::path& file, const Shape& shape) {
  std::vector<unsigned char> rgba = Draw(shape);
  // Rows top first, as image files keep them; the shapes are symmetric anyway.
  if (!stbi_write_png(file.string().c_str(), kSize, kSize, 4, rgba.data(), kSize * 4)) {
    std::fprintf(stderr, "make_ui_art: cannot write %s\n", file.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_ui_art ASSETS_DIR\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "UI" / "Textures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_ui_art: cannot make %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = Write(dir / "Reticle.png", Reticle);
  ok = Write(dir / "Cross.png", Cross) && ok;
  return ok ? 0 : 1;
}

// zv_hitmarker [ASSETS_DIR]: writes Textures/HitMarker.png, the mark shown
// over a hit: four white strokes around a gap (the hit point stays visible),
// each with a dark rim so it reads on pale floors and bright sky alike.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  const float cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// 1 inside a shape of this radius, 0 outside, one pixel of smooth edge.
float Coverage(float distance, float radius) { return std::clamp(radius + 0.5f - distance, 0.0f, 1.0f); }

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "assets";
  const std::filesystem::path file = root / "Textures" / "HitMarker.png";
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::vector<unsigned char> rgba(kSize * kSize * 4, 0);
  const float c = kSize / 2.0f, inner = 9.0f, outer = 27.0f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float d = 1e9f;
      for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
          const float k = 0.70710678f;
          d = std::min(d, SegmentDistance(px, py, c + sx * inner * k, c + sy * inner * k, c + sx * outer * k,
                                          c + sy * outer * k));
        }
      }
      const float white = Coverage(d, 2.6f);
      const float rim = Coverage(d, 4.2f);
      // White over a dark rim: colour blends toward white, alpha is the rim's.
      unsigned char* p = &rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
      const float v = white > 0 && rim > 0 ? white / rim : 0;
      const float grey = 0.12f + (1.0f - 0.12f) * v;
      p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(grey * 255));
      p[3] = static_cast<unsigned char>(std::lround(std::max(white, rim * 0.85f) * 255));
    }
  }
  if (!stbi_write_png(file.string().c_str(), kSize, kSize, 4, rgba.data(), kSize * 4)) {
    std::fprintf(stderr, "zv_hitmarker: cannot write %s\n", file.string().c_str());
    return 1;
  }
  std::printf("wrote %s\n", file.string().c_str());
  return 0;
}

/*
 * Keeps RGBA8 images in memory and loads them from files below the resources root. Load shares one
 * Texture per path for as long as somebody holds it, and gives a checker placeholder when the file
 * cannot be read. Resize bumps the version itself but SetPixel does not, so code that paints
 * pixels calls MarkChanged when it is done.
 */
#include "engine/render/Texture.h"

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

std::uint64_t NextTextureId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Adding 0.5 rounds to the nearest step instead of down: 0.5 becomes 127.5 + 0.5 = 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

Texture::Texture() : id_(NextTextureId()) {}

Texture::Texture(int width, int height, Color fill) : id_(NextTextureId()) { Resize(width, height, fill); }

// Negative sizes count as 0. The old picture is not kept, since the fill covers the whole new
// size.
void Texture::Resize(int width, int height, Color fill) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.resize(static_cast<std::size_t>(width_) * height_ * 4);
  const std::uint8_t px[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::copy(px, px + 4, pixels_.begin() + i);
  MarkChanged();
}

void Texture::SetPixel(int x, int y, Color c) {
  // Writes outside the image are dropped; GetPixel answers them with a default Color.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

Color Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::shared_ptr<Texture> Texture::Placeholder() {
  auto t = std::make_shared<Texture>(8, 8);
  for (int y = 0; y < 8; ++y) {
    // Halving x and y makes squares of 2 by 2 pixels: (0, 0) to (1, 1) are black, (2, 0) is
    // magenta.
    for (int x = 0; x < 8; ++x) t->SetPixel(x, y, ((x / 2 + y / 2) % 2) ? Color(1, 0, 1, 1) : Color(0, 0, 0, 1));
  }
  t->filterLinear = false;
  t->repeat = true;
  t->isPlaceholder = true;
  t->name = "placeholder";
  return t;
}

const std::shared_ptr<Texture>& Texture::White() {
  static const std::shared_ptr<Texture> white = [] {
    auto t = std::make_shared<Texture>(1, 1);
    t->name = "white";
    return t;
  }();
  return white;
}

std::shared_ptr<Texture> Texture::Load(const std::string& path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::weak_ptr<Texture>> cache;
  std::lock_guard lock(mutex);
  // The cache holds weak references, so an image is freed with its last user and read again on the
  // next request.
  if (auto it = cache.find(path); it != cache.end()) {
    if (auto t = it->second.lock()) return t;
  }
  std::shared_ptr<Texture> result;
  std::string file = Resources::RawFilePath(path);
  int w = 0, h = 0, n = 0;
  // Image files start at the top row, while row 0 is the bottom one here.
  stbi_set_flip_vertically_on_load(1);
  stbi_uc* data = file.empty() ? nullptr : stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!data) {
    Debug::LogError("cannot read the texture \"" + path + "\"" +
                    (file.empty() ? std::string(": the path leaves the resources root")
                                  : std::string(": ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown")));
    result = Placeholder();
  } else {
    result = std::make_shared<Texture>();
    result->width_ = w;
    result->height_ = h;
    result->pixels_.assign(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
  }
  result->name = path;
  cache[path] = result;
  return result;
}

}  // namespace engine

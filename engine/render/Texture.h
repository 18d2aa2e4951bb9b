#pragma once
// An RGBA8 image in memory; the renderer uploads it again whenever its
// version changes. Row 0 is the bottom row, as screen positions are.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Texture {
 public:
  Texture();
  Texture(int width, int height, Color fill = Color::white());

  int width() const { return width_; }
  int height() const { return height_; }
  // width * height * 4 bytes; call MarkChanged after writing.
  std::vector<std::uint8_t>& pixels() { return pixels_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  void Resize(int width, int height, Color fill = Color::white());
  void SetPixel(int x, int y, Color c);
  Color GetPixel(int x, int y) const;
  void MarkChanged() { ++version_; }

  std::uint64_t id() const { return id_; }  // unique per texture, for renderer caches
  std::uint64_t version() const { return version_; }

  std::string name;
  bool filterLinear = true;
  bool repeat = false;
  bool isPlaceholder = false;

  // An image file (PNG, JPEG, ...) below the resources root. A missing or
  // unreadable file gives one log line and a magenta checker placeholder.
  static std::shared_ptr<Texture> Load(const std::string& path);
  static std::shared_ptr<Texture> Placeholder();
  static const std::shared_ptr<Texture>& White();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t id_;
  std::uint64_t version_ = 1;
};

}  // namespace engine

#pragma once
// A font asset: font files tried in order for each character, glyphs baked
// on demand into one growing atlas (alpha is coverage).
//
//   {"kind": "Font", "files": ["/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"]}
//
// A file path starting with '/' is taken as it is; others are below the
// resources root.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"

namespace engine {

class Texture;

namespace ui_detail {
struct FontFaces;
}

struct GlyphInfo {
  // Relative to the pen on the baseline, in units of the requested size.
  Vector2 min, max;
  Vector2 uvMin, uvMax;  // atlas, 0..1
  bool visible = false;  // false for blanks (space) and glyphs that could not be baked
};

class Font : public DataAsset {
  ZV_TYPE(Font, DataAsset)

 public:
  std::vector<std::string> files;

  Font();
  ~Font() override;

  // IPA Gothic (Latin and Japanese), then DejaVu Sans.
  static Font* Default();
  // Replaces the default font's files (a fresh font); gives the old list.
  static std::vector<std::string> SetDefaultFiles(std::vector<std::string> files);
  static std::vector<std::string> DefaultFiles();

  // Loads the files on first use. A font whose files all fail uses the
  // default font's; with none at all text draws as boxes.
  bool HasFaces();
  float Ascent(float size);
  float Descent(float size);  // negative, below the baseline
  float LineHeight(float size);
  float Advance(char32_t codepoint, float size);
  // Bakes the glyph at `pixelSize` pixels if needed.
  GlyphInfo Glyph(char32_t codepoint, float size, int pixelSize);
  // uv of a fully covered texel, for boxes drawn with the atlas.
  Vector2 SolidUv();
  const std::shared_ptr<Texture>& atlas();
  int bakedGlyphCount() const;
  // Counts atlas growths of every font: uvs handed out before a growth are stale.
  static std::uint64_t atlasGrowths();

 private:
  ui_detail::FontFaces& Faces();
  std::unique_ptr<ui_detail::FontFaces> faces_;
};

}  // namespace engine

/*
 * Turns characters into pen metrics and atlas rectangles. The first call that needs a face loads
 * the listed files through Faces(); a font left with no readable file passes its calls on to the
 * default font. Glyph() finds the first face that has the character, bakes it at a pixel size into
 * an atlas packed in shelves, and remembers the outcome. Growing the atlas keeps texel positions
 * but changes uvs, so uvs must be asked for again once atlasGrowths() has moved on.
 */
#include "engine/ui/Font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace engine {

ZV_DEFINE_TYPE(Font)
void Font::Describe(Fields<Font>& f) { f.Field("files", &Font::files); }

namespace ui_detail {

struct Face {
  std::vector<unsigned char> data;  // stbtt keeps pointers into it
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
  // Maps font units to the requested size so that ascent to descent spans exactly `size`. With
  // ascent 1900, descent -500 and size 24 the scale is 24 / 2400 = 0.01.
  float ScaleFor(float size) const { return size / static_cast<float>(std::max(1, ascent - descent)); }
};

struct Baked {
  int x = 0, y = 0, w = 0, h = 0;  // atlas texels, y from the bottom
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bitmap box, y down from the baseline
  // False for blanks and for glyphs that found no room; such entries are cached too.
  bool ok = false;
};

struct FontFaces {
  bool loaded = false;
  bool fullWarned = false;
  bool useDefault = false;  // its own files all failed
  std::vector<std::unique_ptr<Face>> faces;
  std::unordered_map<char32_t, std::pair<int, int>> glyphOf;  // face, glyph index
  std::unordered_map<std::uint64_t, Baked> baked;
  std::shared_ptr<Texture> atlas;
  int penX = 0, penY = 0, shelfH = 0;
};

}  // namespace ui_detail

using ui_detail::Baked;
using ui_detail::Face;
using ui_detail::FontFaces;

namespace {

constexpr int kAtlasStart = 512;
constexpr int kAtlasMax = 4096;
constexpr int kSolid = 4;  // a covered block at the atlas origin
std::uint64_t g_growths = 0;

// The list is a function static, so it is built on first use whatever the order of static
// initialisation.
std::vector<std::string>& DefaultFileList() {
  static std::vector<std::string> files{"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  return files;
}

std::unique_ptr<Font>& DefaultSlot() {
  static std::unique_ptr<Font> font;
  return font;
}

std::unique_ptr<Face> LoadFace(const std::string& path) {
  const std::string file = !path.empty() && path.front() == '/' ? path : Resources::RawFilePath(path);
  if (file.empty()) return nullptr;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  auto face = std::make_unique<Face>();
  face->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // stbtt is given no length, so files under 12 bytes are turned away before it reads them.
  if (face->data.size() < 12) return nullptr;
  const int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) return nullptr;
  stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
  if (face->ascent - face->descent <= 0) return nullptr;
  return face;
}

std::string Joined(const std::vector<std::string>& list) {
  std::string s;
  for (const auto& f : list) s += (s.empty() ? "" : ", ") + f;
  return s.empty() ? "no files" : s;
}

// Clears to white with zero alpha, since baking writes only alpha. The opaque block sits at the
// origin, and the first shelf begins to its right with the block's height.
void NewAtlas(FontFaces& f) {
  f.atlas = std::make_shared<Texture>(kAtlasStart, kAtlasStart, Color(1, 1, 1, 0));
  f.atlas->name = "font atlas";
  for (int y = 0; y < kSolid; ++y) {
    for (int x = 0; x < kSolid; ++x) f.atlas->SetPixel(x, y, Color::white());
  }
  f.penX = kSolid;
  f.penY = 0;
  f.shelfH = kSolid;
}

// Doubles the shorter side; rows keep their texels.
bool GrowAtlas(FontFaces& f) {
  Texture& t = *f.atlas;
  const int w = t.width(), h = t.height();
  const int nw = w <= h && w < kAtlasMax ? w * 2 : w;
  const int nh = nw == w && h < kAtlasMax ? h * 2 : h;
  if (nw == w && nh == h) return false;
  // Resizing changes the row stride, so the old texels are copied out first and put back row by
  // row. From 512 x 512 the atlas becomes 1024 x 512, then 1024 x 1024.
  std::vector<std::uint8_t> old = t.pixels();
  t.Resize(nw, nh, Color(1, 1, 1, 0));
  for (int y = 0; y < h; ++y) {
    std::memcpy(&t.pixels()[static_cast<std::size_t>(y) * nw * 4], &old[static_cast<std::size_t>(y) * w * 4],
                static_cast<std::size_t>(w) * 4);
  }
  t.MarkChanged();
  ++g_growths;
  return true;
}

// Finds room for w x h texels plus a one-texel gap; false when the atlas is at its largest.
bool Allocate(FontFaces& f, int w, int h, int& x, int& y) {
  const int pw = w + 2, ph = h + 2;
  for (;;) {
    const int W = f.atlas->width(), H = f.atlas->height();
    // A taller glyph may still raise the current shelf, because nothing has been placed above it
    // yet. If the shelf has no room, a new one is opened; if that fails too, the atlas grows and
    // both tests run again, so a wider atlas can continue the same shelf.
    if (f.penX + pw <= W && f.penY + std::max(f.shelfH, ph) <= H) break;
    if (pw <= W && f.penY + f.shelfH + ph <= H) {
      f.penY += f.shelfH;
      f.penX = 0;
      f.shelfH = 0;
      break;
    }
    if (!GrowAtlas(f)) return false;
  }
  // The inset by one leaves an empty border round each glyph. In a fresh atlas a 10 x 12 glyph
  // lands at (5, 1), moves the pen from 4 to 16 and raises the shelf to 14.
  x = f.penX + 1;
  y = f.penY + 1;
  f.penX += pw;
  f.shelfH = std::max(f.shelfH, ph);
  return true;
}

}  // namespace

Font::Font() = default;
Font::~Font() = default;

Font* Font::Default() {
  auto& slot = DefaultSlot();
  if (!slot) {
    slot = std::make_unique<Font>();
    slot->SetName("default font");
    slot->files = DefaultFileList();
  }
  return slot.get();
}

// Destroys the current default font, so pointers obtained from Default() before this call must not
// be used after it. The next Default() builds a font from the new list.
std::vector<std::string> Font::SetDefaultFiles(std::vector<std::string> list) {
  std::vector<std::string> old = std::move(DefaultFileList());
  DefaultFileList() = std::move(list);
  DefaultSlot().reset();
  return old;
}

std::uint64_t Font::atlasGrowths() { return g_growths; }

std::vector<std::string> Font::DefaultFiles() { return DefaultFileList(); }

FontFaces& Font::Faces() {
  if (!faces_) faces_ = std::make_unique<FontFaces>();
  FontFaces& f = *faces_;
  if (f.loaded) return f;
  // Set before loading, so failed files are not read and reported again on every call. Later
  // changes to `files` have no effect on a font that has loaded.
  f.loaded = true;
  std::vector<std::string> failed;
  for (const std::string& file : files) {
    if (auto face = LoadFace(file)) {
      f.faces.push_back(std::move(face));
    } else {
      failed.push_back(file);
    }
  }
  // The default font must not be marked useDefault, or its methods would call themselves without
  // end. Looking at the slot directly also avoids creating the default font just for this test.
  const bool isDefault = DefaultSlot().get() == this;
  std::string shown = Resources::PathOf(this);
  if (shown.empty()) shown = name();
  if (f.faces.empty() && isDefault) {
    Debug::LogError("no font could be read (" + Joined(failed) + "); text draws as placeholder boxes");
  } else if (f.faces.empty()) {
    Debug::LogWarning("the font \"" + shown + "\" has no readable file (" + Joined(failed) +
                      "); it uses the default font");
    f.useDefault = true;
  } else if (!failed.empty()) {
    Debug::LogWarning("the font \"" + shown + "\" cannot read " + Joined(failed) + "; it uses its other files");
  }
  // Without faces of its own a font has no atlas, so code that touches f.atlas must first rule out
  // an empty face list.
  if (!f.faces.empty()) NewAtlas(f);
  return f;
}

bool Font::HasFaces() {
  FontFaces& f = Faces();
  return f.useDefault ? Default()->HasFaces() : !f.faces.empty();
}

// Line metrics come from the first face alone, so a line keeps its height whichever face supplies
// a character. The placeholder values 0.8 and -0.2 add up to the placeholder line height of one
// size.
float Font::Ascent(float size) {
  FontFaces& f = Faces();
  if (f.useDefault) return Default()->Ascent(size);
  if (f.faces.empty()) return size * 0.8f;
  const Face& face = *f.faces.front();
  return static_cast<float>(face.ascent) * face.ScaleFor(size);
}

float Font::Descent(float size) {
  FontFaces& f = Faces();
  if (f.useDefault) return Default()->Descent(size);
  if (f.faces.empty()) return size * -0.2f;
  const Face& face = *f.faces.front();
  return static_cast<float>(face.descent) * face.ScaleFor(size);
}

float Font::LineHeight(float size) {
  FontFaces& f = Faces();
  if (f.useDefault) return Default()->LineHeight(size);
  if (f.faces.empty()) return size;
  const Face& face = *f.faces.front();
  return static_cast<float>(face.ascent - face.descent + face.lineGap) * face.ScaleFor(size);
}

namespace {
// Needs at least one face, since a character found nowhere gives face 0, glyph 0. That outcome is
// cached as well, so the faces are searched once per character.
std::pair<int, int> Lookup(FontFaces& f, char32_t cp) {
  if (auto it = f.glyphOf.find(cp); it != f.glyphOf.end()) return it->second;
  std::pair<int, int> found{0, 0};  // the first face's missing-glyph box
  for (std::size_t i = 0; i < f.faces.size(); ++i) {
    if (int g = stbtt_FindGlyphIndex(&f.faces[i]->info, static_cast<int>(cp)); g != 0) {
      found = {static_cast<int>(i), g};
      break;
    }
  }
  f.glyphOf.emplace(cp, found);
  return found;
}
}  // namespace

float Font::Advance(char32_t cp, float size) {
  FontFaces& f = Faces();
  if (f.useDefault) return Default()->Advance(cp, size);
  if (f.faces.empty()) return size * 0.6f;
  auto [fi, gi] = Lookup(f, cp);
  // The advance is scaled by the face that owns the glyph, which may differ from the one behind
  // the line metrics.
  const Face& face = *f.faces[fi];
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&face.info, gi, &advance, &bearing);
  return static_cast<float>(advance) * face.ScaleFor(size);
}

GlyphInfo Font::Glyph(char32_t cp, float size, int pixelSize) {
  FontFaces& f = Faces();
  if (f.useDefault) return Default()->Glyph(cp, size, pixelSize);
  GlyphInfo out;
  if (f.faces.empty() || size <= 0) return out;
  // The upper limit also keeps the pixel size within the low 16 bits of the cache key, clear of
  // the glyph index above it.
  pixelSize = std::clamp(pixelSize, 1, 256);
  auto [fi, gi] = Lookup(f, cp);
  const Face& face = *f.faces[fi];
  const std::uint64_t key = (static_cast<std::uint64_t>(fi) << 48) | (static_cast<std::uint64_t>(gi) << 16) |
                            static_cast<std::uint64_t>(pixelSize);
  auto it = f.baked.find(key);
  if (it == f.baked.end()) {
    Baked b;
    const float scale = face.ScaleFor(static_cast<float>(pixelSize));
    stbtt_GetGlyphBitmapBox(&face.info, gi, scale, scale, &b.x0, &b.y0, &b.x1, &b.y1);
    b.w = b.x1 - b.x0;
    b.h = b.y1 - b.y0;
    if (b.w > 0 && b.h > 0 && !stbtt_IsGlyphEmpty(&face.info, gi)) {
      // Allocate may resize the atlas, so its pixels and width are read only after it returns.
      if (Allocate(f, b.w, b.h, b.x, b.y)) {
        std::vector<unsigned char> bitmap(static_cast<std::size_t>(b.w) * b.h);
        stbtt_MakeGlyphBitmap(&face.info, bitmap.data(), b.w, b.h, b.w, scale, scale, gi);
        auto& px = f.atlas->pixels();
        const int W = f.atlas->width();
        for (int row = 0; row < b.h; ++row) {
          const int ay = b.y + (b.h - 1 - row);  // the atlas runs bottom-up, the bitmap top-down
          for (int col = 0; col < b.w; ++col) {
            px[(static_cast<std::size_t>(ay) * W + b.x + col) * 4 + 3] = bitmap[static_cast<std::size_t>(row) * b.w + col];
          }
        }
        f.atlas->MarkChanged();
        b.ok = true;
      } else if (!f.fullWarned) {
        f.fullWarned = true;
        Debug::LogWarning("the font atlas is full; further characters are not drawn");
      }
    }
    // Failures are stored too: a blank or a glyph that found no room is not tried again at this
    // pixel size.
    it = f.baked.emplace(key, b).first;
  }
  const Baked& b = it->second;
  if (!b.ok) return out;
  // Scales the baked box to the requested size and flips y to point up. A box with y0 = -18 and y1
  // = 4, baked at 32 pixels and drawn at size 16, has k = 0.5 and runs from -2 to 9.
  const float k = size / static_cast<float>(pixelSize);
  const float W = static_cast<float>(f.atlas->width()), H = static_cast<float>(f.atlas->height());
  out.visible = true;
  out.min = {static_cast<float>(b.x0) * k, static_cast<float>(-b.y1) * k};
  out.max = {static_cast<float>(b.x1) * k, static_cast<float>(-b.y0) * k};
  // Worked out from the atlas's present size on each call, cached glyph or not, which keeps them
  // right after a growth.
  out.uvMin = {static_cast<float>(b.x) / W, static_cast<float>(b.y) / H};
  out.uvMax = {static_cast<float>(b.x + b.w) / W, static_cast<float>(b.y + b.h) / H};
  return out;
}

// Aims at the middle of the solid block, texel position (2, 2), so filtering does not pick up
// transparent neighbours. The uv shifts when the atlas grows, as glyph uvs do.
Vector2 Font::SolidUv() {
  const auto& t = atlas();
  if (!t) return {};
  return {kSolid * 0.5f / static_cast<float>(t->width()), kSolid * 0.5f / static_cast<float>(t->height())};
}

const std::shared_ptr<Texture>& Font::atlas() {
  FontFaces& f = Faces();
  return f.useDefault ? Default()->atlas() : f.atlas;
}

// Does not load the font: before first use the count is 0. Blanks and failed bakes are left out.
int Font::bakedGlyphCount() const {
  if (!faces_) return 0;
  if (faces_->useDefault) return Default()->bakedGlyphCount();
  int n = 0;
  for (auto& [key, b] : faces_->baked) n += b.ok ? 1 : 0;
  return n;
}

}  // namespace engine

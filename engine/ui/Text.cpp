/*
 * Turns a UTF-8 string into quads for a label. Populate() drives it: resolvedFontSize() picks the
 * size, DecodeUtf8() yields code points, Wrap() cuts them into index ranges, and each range is
 * laid out from its baseline. Best fit runs the same Wrap() for each size it tries, so measuring
 * and drawing agree. Lines hold indices into the decoded string, not bytes of `text`, and are
 * valid only with the string they were made from.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"

namespace engine {

ZV_DEFINE_TYPE(Text)
void Text::Describe(Fields<Text>& f) {
  f.Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("bestFit", &Text::bestFit)
      .Field("resizeTextMinSize", &Text::resizeTextMinSize)
      .Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

// The colour member is inherited, so the dark grey default is assigned in the body.
Text::Text() { color = Color(0.196f, 0.196f, 0.196f, 1.0f); }

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  constexpr char32_t kBad = 0xFFFD;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // The lead byte gives the number of bytes to follow and the top bits. E2 82 AC: cp starts at
    // 0x2, becomes 0x82, then 0x20AC.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;  // overlong
      if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;  // overlong
      if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
      // A stray continuation byte, C0, C1 or anything above F4 cannot start a sequence, so each
      // one is replaced on its own.
      out.push_back(kBad);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int got = 0;
    for (; got < need && j < s.size(); ++got, ++j) {
      const auto b = static_cast<unsigned char>(s[j]);
      if (b < (got == 0 ? lo : 0x80) || b > (got == 0 ? hi : 0xBF)) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    // A cut-short sequence is one replacement; the byte that broke it starts afresh.
    out.push_back(got == need ? cp : kBad);
    // j rests on the first byte not consumed. E2 82 41 gives one U+FFFD and then 'A'.
    i = j;
  }
  return out;
}

namespace {

// The test is a plain threshold, so Hangul, emoji and U+FFFD also allow a break on either side.
bool BreaksAnywhere(char32_t c) { return c >= 0x2E80; }  // CJK text has no spaces between words
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

}  // namespace

Font* Text::activeFont() const { return font ? font.get() : Font::Default(); }

// Greedy wrap, one paragraph per '\n'. With advances of 10 and maxWidth 35, "ab cd" overflows at
// 'c' (30 + 10) and is cut there: [0,3) with width 20, since the blank is not counted, then [3,5).
std::vector<Text::Line> Text::Wrap(const std::u32string& cps, float size, float maxWidth) {
  Font* f = activeFont();
  std::vector<Line> lines;
  // A carriage return has no width, so "\r\n" text measures like "\n" text.
  auto advance = [&](char32_t c) { return c == U'\r' ? 0.0f : f->Advance(c, size); };
  auto finish = [&](std::size_t b, std::size_t e) {
    Line l{b, e, 0};
    std::size_t end = e;
    while (end > b && IsBlank(cps[end - 1])) --end;  // trailing blanks take no room
    for (std::size_t k = b; k < end; ++k) l.width += advance(cps[k]);
    lines.push_back(l);
  };
  std::size_t start = 0;
  // The <= makes an empty string give one empty line, and a final '\n' one more. Callers rely on
  // at least one line when they compute lines.size() - 1.
  while (start <= cps.size()) {
    std::size_t paraEnd = cps.find(U'\n', start);
    if (paraEnd == std::u32string::npos) paraEnd = cps.size();
    std::size_t lineStart = start;
    float width = 0;
    std::size_t breakAt = std::u32string::npos;
    for (std::size_t i = start; i < paraEnd; ++i) {
      const char32_t c = cps[i];
      // A break falls before the first non-blank, so blanks stay at the end of the line they
      // follow.
      if (i > lineStart && (IsBlank(cps[i - 1]) || BreaksAnywhere(c) || BreaksAnywhere(cps[i - 1])) && !IsBlank(c)) {
        breakAt = i;
      }
      const float a = advance(c);
      // Blanks may hang past the edge without wrapping. The i > lineStart test leaves at least one
      // character on a line, even when that character is wider than maxWidth.
      if (maxWidth > 0 && !IsBlank(c) && i > lineStart && width + a > maxWidth) {
        // A word longer than the line has no break point and is split right before the character
        // that overflows.
        const std::size_t cut = breakAt != std::u32string::npos && breakAt > lineStart ? breakAt : i;
        finish(lineStart, cut);
        lineStart = cut;
        breakAt = std::u32string::npos;
        width = 0;
        // Characters between the break and i move to the new line, so their widths are counted
        // again.
        for (std::size_t k = lineStart; k < i; ++k) width += advance(cps[k]);
      }
      width += a;
    }
    finish(lineStart, paraEnd);
    start = paraEnd + 1;
  }
  return lines;
}

int Text::resolvedFontSize() {
  if (!bestFit) return std::max(0, fontSize);
  RectTransform* rt = rectTransform();
  if (!rt) return std::max(0, fontSize);
  const Rect r = rt->rect();
  const std::u32string cps = DecodeUtf8(text);
  Font* f = activeFont();
  auto fits = [&](int size) {
    const float s = static_cast<float>(size);
    auto lines = Wrap(cps, s, r.width);
    for (const Line& l : lines) {
      if (l.width > r.width) return false;
    }
    // Line steps lie between baselines, so n lines have n - 1 of them, plus one ascent and
    // descent. Must match `block` in Populate().
    const float height = static_cast<float>(lines.size() - 1) * f->LineHeight(s) * lineSpacing + f->Ascent(s) -
                         f->Descent(s);
    return height <= r.height;
  };
  int lo = std::max(1, resizeTextMinSize), hi = std::max(lo, resizeTextMaxSize);
  // If even the smallest size is too big, it is used anyway and the text overflows.
  if (!fits(lo)) return lo;
  while (lo < hi) {  // the largest size that fits
    // Rounded up so that the range shrinks: with lo 10 and hi 11, mid is 11. Rounding down would
    // give 10 and repeat forever when 10 fits.
    const int mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

void Text::Populate(UiGeometry& out) {
  RectTransform* rt = rectTransform();
  const Color c = drawColor();
  if (!rt || text.empty() || c.a <= 0.0f) return;
  const int sizeInt = resolvedFontSize();
  if (sizeInt <= 0) return;
  const float size = static_cast<float>(sizeInt);
  const Rect r = rt->rect();
  Font* f = activeFont();
  const bool boxes = !f->HasFaces();
  const std::u32string cps = DecodeUtf8(text);
  const std::vector<Line> lines = Wrap(cps, size, r.width);

  const float lineHeight = f->LineHeight(size) * lineSpacing;
  const float ascent = f->Ascent(size), descent = f->Descent(size);
  const float block = static_cast<float>(lines.size() - 1) * lineHeight + ascent - descent;
  // Relies on the order of TextAnchor: MiddleRight is 5, so row 1 and column 2.
  const int row = static_cast<int>(alignment) / 3, column = static_cast<int>(alignment) % 3;
  // y grows upwards. In a rect from -50 to 50 with a block of 40, the top is 50, 20 or -10 for the
  // upper, middle and lower rows.
  float top = r.yMax();
  if (row == 1) top = r.center().y + block * 0.5f;
  if (row == 2) top = r.yMin() + block;

  // Baked at the size the text covers on screen, so it stays sharp.
  Canvas* cv = canvas();
  const float pixelsPerUnit = cv && cv->isScreenSpace() ? cv->scaleFactor() : 1.0f;
  // Only the bake uses pixels: size 30 at scale 1.5 bakes at 45, while the layout stays in units
  // of 30.
  const int pixelSize = std::max(1, static_cast<int>(std::lround(size * pixelsPerUnit)));
  if (!boxes) {
    // Bake first: a growing atlas changes the uvs of glyphs baked before.
    for (char32_t cp : cps) f->Glyph(cp, size, pixelSize);
    out.texture = f->atlas();
    out.alphaTexture = true;
  }
  const float stroke = std::max(size * 0.06f, 0.5f);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float x = r.xMin();
    if (column == 1) x = r.center().x - l.width * 0.5f;
    if (column == 2) x = r.xMax() - l.width;
    const float baseline = top - ascent - static_cast<float>(li) * lineHeight;
    std::size_t b = l.begin;
    // A wrapped line begins exactly where the last one ended. After a '\n' there is a gap of one,
    // so indentation typed there is kept.
    if (li > 0 && lines[li - 1].end == l.begin) {
      while (b < l.end && IsBlank(cps[b])) ++b;  // a wrapped line starts at its word
    }
    for (std::size_t k = b; k < l.end; ++k) {
      const char32_t cp = cps[k];
      if (cp == U'\r') continue;
      const float adv = f->Advance(cp, size);
      if (boxes) {
        if (!IsBlank(cp)) {
          // An outline where the character would be.
          const Vector2 lo{x + size * 0.08f, baseline}, hi{x + size * 0.52f, baseline + size * 0.7f};
          // The side strips stop short of the top and bottom ones, so a translucent colour is not
          // drawn twice at the corners.
          out.AddRect(lo, {hi.x, lo.y + stroke}, {}, {}, c);
          out.AddRect({lo.x, hi.y - stroke}, hi, {}, {}, c);
          out.AddRect({lo.x, lo.y + stroke}, {lo.x + stroke, hi.y - stroke}, {}, {}, c);
          out.AddRect({hi.x - stroke, lo.y + stroke}, {hi.x, hi.y - stroke}, {}, {}, c);
        }
      } else {
        const GlyphInfo g = f->Glyph(cp, size, pixelSize);
        if (g.visible) {
          out.AddRect({x + g.min.x, baseline + g.min.y}, {x + g.max.x, baseline + g.max.y}, g.uvMin, g.uvMax, c);
        }
      }
      x += adv;
    }
  }
}

}  // namespace engine

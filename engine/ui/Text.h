#pragma once
// A UTF-8 label: word wrap inside its rect, nine alignments, optional best fit.
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Font;

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
inline std::span<const EnumName> DescribeEnum(TextAnchor) {
  static constexpr EnumName n[] = {{0, "UpperLeft"},   {1, "UpperCenter"},  {2, "UpperRight"},
                                   {3, "MiddleLeft"},  {4, "MiddleCenter"}, {5, "MiddleRight"},
                                   {6, "LowerLeft"},   {7, "LowerCenter"},  {8, "LowerRight"}};
  return n;
}

// Bad bytes become U+FFFD, one for each maximal invalid run start.
std::u32string DecodeUtf8(std::string_view text);

class Text : public Graphic {
  ZV_TYPE(Text, Graphic)

 public:
  std::string text;
  Handle<Font> font;  // none: the default font
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float lineSpacing = 1.0f;
  bool bestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  Text();

  struct Line {
    std::size_t begin = 0, end = 0;  // code points
    float width = 0;
  };
  // The font in use (the default when none is set).
  Font* activeFont() const;
  // The size drawn: fontSize, or the best fit for the rect.
  int resolvedFontSize();
  // Lines after wrapping at `maxWidth` (no wrap when it is not positive).
  std::vector<Line> Wrap(const std::u32string& cps, float size, float maxWidth);

  void Populate(UiGeometry& out) override;
};

}  // namespace engine

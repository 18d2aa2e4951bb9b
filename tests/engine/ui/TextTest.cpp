/*
 * Exercises text from raw bytes to drawn quads: UTF-8 decoding, glyphs in the font atlas,
 * wrapping, alignment, best fit and what is drawn when fonts cannot be read. Drawing tests set up
 * Text components, build a UiDrawList and examine its commands and vertices, while wrapping and
 * sizing are queried from the component directly. The default font is shared between tests, so a
 * test that replaces its files does so through a guard that puts them back. The last test loads a
 * whole prefab and taps its button through the event system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/UiDrawList.h"
#include "engine/ui/Button.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;

namespace {

struct Utf8Case {
  const char* name;
  // Raw input, which may be malformed. Some table entries split the literal, as in "\x80" "A",
  // because a hex escape would otherwise swallow the A as another digit.
  std::string bytes;
  std::u32string expected;
};
// A sequence cut short after valid bytes yields one U+FFFD for the whole piece, as E3 81 does.
// Where the second byte is already impossible, the lead byte and each byte after it are replaced
// one by one: E0 80 80 gives three, F4 90 80 80 gives four. The byte that ends a broken sequence
// is not lost, so the A after E3 81 survives.
const Utf8Case kUtf8[] = {
    {"ascii", "Ab", U"Ab"},
    {"two, three and four bytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", U"\u00E9\u3042\U0001F600"},
    {"stray continuation", "\x80" "A", U"\uFFFDA"},
    {"invalid lead bytes", "\xFF\xC0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"cut short at the end", "A\xE3\x81", U"A\uFFFD"},
    {"cut short by ascii", "\xE3\x81" "A", U"\uFFFDA"},
    {"overlong three bytes", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

class TextTest : public uitest::CanvasTest {
 protected:
  // By default the rect is 800 x 200 around the canvas centre. The size of 40 is what the glyph
  // width checks below are measured against.
  Text* MakeText(const std::string& s, uitest::Placement p = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 200}}) {
    auto* t = uitest::MakeRect(world, "Text", canvas, p)->AddComponent<Text>();
    t->text = s;
    t->fontSize = 40;
    return t;
  }
};

// The default font files for one test, restored afterwards.
class DefaultFontFiles {
 public:
  // SetDefaultFiles hands back the list it replaces, so swapping the files and saving the old ones
  // is a single step.
  explicit DefaultFontFiles(std::vector<std::string> files) : saved_(Font::SetDefaultFiles(std::move(files))) {}
  ~DefaultFontFiles() { Font::SetDefaultFiles(saved_); }

 private:
  std::vector<std::string> saved_;
};

}  // namespace

TEST(Utf8Test, BadBytesBecomeReplacementCharacters) {
  for (const Utf8Case& c : kUtf8) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

TEST_F(TextTest, LatinAndJapaneseGlyphsComeInOrderFromTheAtlas) {
  MakeText("Aあ漢");
  UiDrawList list = Build();
  // All three glyphs share one atlas texture, so they must end up in one command.
  ASSERT_EQ(list.commands.size(), 1u);
  const UiDrawCommand& cmd = list.commands[0];
  EXPECT_TRUE(cmd.alphaTexture);
  ASSERT_NE(cmd.texture, nullptr);
  EXPECT_EQ(cmd.texture, Font::Default()->atlas());
  ASSERT_EQ(list.vertices.size(), 12u) << "one quad per character";
  const Texture& atlas = *cmd.texture;
  float lastX = -1e9f;
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    // Four vertices per glyph in text order, with v[0] and v[2] at opposite corners of the quad.
    const UiVertex* v = &list.vertices[g * 4];
    EXPECT_GT(v[0].position.x, lastX);
    lastX = v[0].position.x;
    EXPECT_GT(v[2].position.x - v[0].position.x, 10) << "a glyph at 40 units is wide";
    // Inside the atlas, and over texels that the glyph covers.
    int covered = 0;
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(v[k].uv.x, 0);
      EXPECT_LE(v[k].uv.x, 1);
      EXPECT_GE(v[k].uv.y, 0);
      EXPECT_LE(v[k].uv.y, 1);
    }
    // Turns the quad's UV corners into texel bounds. Counting opaque texels inside them catches a
    // quad that points at an empty part of the atlas, which the range checks alone would let
    // through.
    const int x0 = int(v[0].uv.x * atlas.width()), x1 = int(v[2].uv.x * atlas.width());
    const int y0 = int(v[0].uv.y * atlas.height()), y1 = int(v[2].uv.y * atlas.height());
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) covered += atlas.GetPixel(x, y).a > 0.5f ? 1 : 0;
    }
    EXPECT_GT(covered, 20);
  }
  // Drawn again: nothing new is baked.
  const int baked = Font::Default()->bakedGlyphCount();
  // The glyphs are already in the atlas, so a second build must find them there and leave the
  // count alone.
  Build();
  EXPECT_EQ(Font::Default()->bakedGlyphCount(), baked);
}

TEST_F(TextTest, WordsWrapInsideTheRectAndJapaneseBreaksBetweenCharacters) {
  Text* t = MakeText("");
  Font* f = t->activeFont();
  const float word = f->Advance(U'a', 40) * 4;
  // Room for two and a half words: two words and the blank between them fit, a third does not.
  auto lines = t->Wrap(U"aaaa aaaa aaaa", 40, word * 2.5f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].begin, 0u);
  EXPECT_EQ(lines[0].end, 10u);  // two words; the blank before the third stays behind
  // The line's range includes the trailing blank at index 9, but its width does not. Counting that
  // blank would shift centred and right-aligned lines.
  EXPECT_NEAR(lines[0].width, word * 2 + f->Advance(U' ', 40), 1e-3f);
  EXPECT_EQ(lines[1].begin, 10u);
  const std::u32string jp = U"レベルクリア次のレベルへ";
  // Twelve characters with room for five and a half per line split into 5, 5 and 2. There are no
  // blanks, so the breaks must fall between characters.
  auto jpLines = t->Wrap(jp, 40, f->Advance(U'レ', 40) * 5.5f);
  ASSERT_EQ(jpLines.size(), 3u);
  EXPECT_EQ(jpLines[0].end - jpLines[0].begin, 5u);
  // A word longer than the line is cut where it overflows; a newline always breaks.
  EXPECT_EQ(t->Wrap(U"aaaaaaaa", 40, word).size(), 2u);
  // The empty line between the two newlines counts as a line of its own.
  EXPECT_EQ(t->Wrap(U"a\n\nb", 40, 0).size(), 3u);
}

TEST_F(TextTest, AlignmentPlacesTheBlockInTheRect) {
  // Rect 800 x 200 centred on (500, 1000): x 100..900, y 900..1100.
  Text* t = MakeText("Hi");
  struct Case {
    TextAnchor anchor;
    float expectX;  // centre of the glyphs
    float expectY;
  };
  const Case cases[] = {{TextAnchor::UpperLeft, 100, 1100}, {TextAnchor::MiddleCenter, 500, 1000},
                        {TextAnchor::LowerRight, 900, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.anchor));
    t->alignment = c.anchor;
    UiDrawList list = Build();
    ASSERT_FALSE(list.vertices.empty());
    // The limits start out reversed, so the first vertex sets both the minimum and the maximum.
    // The result is the box around the drawn glyph quads, not the text rect.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const UiVertex& v : list.vertices) {
      minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x);
      minY = std::min(minY, v.position.y), maxY = std::max(maxY, v.position.y);
    }
    if (c.anchor == TextAnchor::UpperLeft) {
      EXPECT_NEAR(minX, 100, 10);  // side bearings
      // The glyph top may sit up to 20 units below the rect's edge, since the line's ascent can be
      // taller than these letters, but it must not stick out above the rect.
      EXPECT_LE(maxY, 1100);
      EXPECT_GT(maxY, 1100 - 20);
    } else if (c.anchor == TextAnchor::MiddleCenter) {
      EXPECT_NEAR((minX + maxX) / 2, 500, 3);
      // Looser than the horizontal check because the line box is what gets centred, and the
      // letters do not fill it evenly from top to bottom.
      EXPECT_NEAR((minY + maxY) / 2, 1000, 8);
    } else {
      EXPECT_NEAR(maxX, 900, 10);
      EXPECT_GE(minY, 900);
      EXPECT_LT(minY, 900 + 20);
    }
  }
}

TEST_F(TextTest, BestFitPicksTheLargestSizeThatFits) {
  Text* t = MakeText("OK", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100}});
  t->bestFit = true;
  t->resizeTextMinSize = 10;
  t->resizeTextMaxSize = 60;
  // Two letters have ample room in 400 x 100, so only the maximum limits the size.
  EXPECT_EQ(t->resolvedFontSize(), 60);
  t->text = "a long sentence that cannot possibly fit at a large size in this box";
  const int size = t->resolvedFontSize();
  EXPECT_GT(size, 10);
  EXPECT_LT(size, 60);
  Font* f = t->activeFont();
  // Rebuilds the block height independently of the search: one line height for each line after the
  // first, plus the first line's ascent and the last line's descent. Descent is negative below the
  // baseline, so it is subtracted.
  auto height = [&](int s) {
    auto lines = t->Wrap(DecodeUtf8(t->text), float(s), 400);
    return float(lines.size() - 1) * f->LineHeight(float(s)) + f->Ascent(float(s)) - f->Descent(float(s));
  };
  EXPECT_LE(height(size), 100);
  // The next size up must overflow. Without this check, any size that fits would pass as the
  // largest.
  EXPECT_GT(height(size + 1), 100);
}

TEST_F(TextTest, AFontAssetWithoutReadableFilesFallsBackToTheDefault) {
  LogCounter log;
  Font broken;
  broken.SetName("Fonts/Broken");
  broken.files = {"/nonexistent/font.ttf", "Fonts/Default.json"};
  Text* t = MakeText("AB");
  t->font = &broken;
  UiDrawList list = Build();
  Build();
  // Two builds, one warning: the failure is reported once and not on every redraw.
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("Fonts/Broken"));
  ASSERT_EQ(list.commands.size(), 1u);
  EXPECT_EQ(list.commands[0].texture, Font::Default()->atlas());
  // Both letters are still drawn, with four vertices each, from the default font's atlas.
  EXPECT_EQ(list.vertices.size(), 8u);
}

TEST_F(TextTest, NoFontAtAllDrawsBoxesAndSaysSoOnce) {
  // Must come before the first build, so that the text finds no usable default font. The guard
  // restores the real files when the test ends.
  DefaultFontFiles none({"/nonexistent/a.ttf", "/nonexistent/b.ttf"});
  LogCounter log;
  MakeText("A b");
  MakeText("漢");
  UiDrawList list = Build();
  Build();
  // Two texts built twice still log a single error.
  EXPECT_EQ(log.Errors(), 1);
  // The boxes carry no texture, so those of both texts can share one command.
  ASSERT_EQ(list.commands.size(), 1u);
  EXPECT_EQ(list.commands[0].texture, nullptr);
  EXPECT_FALSE(list.commands[0].alphaTexture);
  // A, b and the kanji are visible and the blank draws nothing, which makes 3 characters x 4 quads
  // x 4 vertices = 48.
  EXPECT_EQ(list.vertices.size(), 3u * 4u * 4u) << "an outline of four quads per visible character";
}

TEST(DemoOverlayTest, ThePrefabLoadsDrawsAndItsButtonClicks) {
  uitest::ScreenSize screen(540, 960);
  LogCounter log;
  World world;
  EventSystem events(world);
  Input::Clear();
  const GameObject* tpl = Resources::LoadTemplate("UI/DemoOverlay");
  ASSERT_NE(tpl, nullptr);
  GameObject* overlay = Instantiate(tpl);
  ASSERT_NE(overlay, nullptr);
  // One frame runs before the log and the draw list are examined, so problems that only show up
  // during an update are caught too.
  world.Frame(0.02f);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  EXPECT_EQ(log.Count(LogType::Warning), 0) << log.Last();

  UiDrawList list;
  UiDrawList::Build(list);
  int textCommands = 0;
  // Only glyphs drawn from a font atlas set alphaTexture, so this counts text commands. It would
  // stay at zero if the text had fallen back to boxes.
  for (const UiDrawCommand& c : list.commands) textCommands += c.alphaTexture ? 1 : 0;
  EXPECT_GE(textCommands, 2);

  auto* button = overlay->transform()->Find("PlayButton")->gameObject()->GetComponent<Button>();
  ASSERT_NE(button, nullptr);
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // The button sits a quarter up the screen, in the middle.
  uitest::Tap(world, 0, {270, 240}, {270, 240});
  EXPECT_EQ(clicks, 1);
  // Well above the button, so the count stays at one. This shows that the first click came from
  // hitting the button and not from any tap on the screen.
  uitest::Tap(world, 0, {270, 700}, {270, 700});
  EXPECT_EQ(clicks, 1);
}

/*
 * Checks where RectTransforms land, how CanvasScaler picks its scale, and how screen points map
 * into rects for overlay, camera and world canvases. Expected positions are worked out by hand in
 * pixels and compared with the corners, local positions or local points the engine reports. The
 * screen size is global state that canvas layout depends on, so each canvas test sets it through a
 * ScreenSize guard before building its hierarchy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransformUtility.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;
using uitest::Placement;

namespace {

struct LayoutCase {
  const char* name;
  // Parents are looked up among the rects already built, so a case can only refer to one above it
  // in the table.
  int parent;  // index of an earlier case, or -1 for the canvas
  Placement placement;
  // Bottom-left and top-right corners in world space. In the first case the anchor point is (500,
  // 1000), the offset (10, 20) puts the pivot at (510, 1020), and a 100 x 50 rect around a central
  // pivot spans (460, 995) to (560, 1045).
  Vector2 worldMin, worldMax;
};

// Screen 1000 x 2000, no scaler: canvas units are pixels.
const LayoutCase kCases[] = {
    {"point anchor at the centre", -1, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}}, {460, 995}, {560, 1045}},
    {"stretched over the canvas", -1, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {0, 0}, {1000, 2000}},
    {"stretched with an inset", -1, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -200}}, {50, 100}, {950, 1900}},
    {"top-left corner, pivot top-left", -1, {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100}}, {20, 1870}, {220, 1970}},
    {"top bar stretched across", -1, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 150}}, {0, 1850}, {1000, 2000}},
    {"bottom-right, pivot bottom-right", -1, {{1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 100}}, {890, 10}, {990, 110}},
    {"part-width anchors", -1, {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 100}}, {250, 950}, {750, 1050}},
    {"nested: bottom-centre of the inset rect", 2, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 40}, {300, 100}}, {350, 140}, {650, 240}},
    {"nested: stretched in a point-anchored rect", 0, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}}, {470, 1000}, {550, 1040}},
    {"nested twice: right half of the nested rect", 7, {{0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}, {500, 140}, {650, 240}},
};

class LayoutTest : public ::testing::Test {
 protected:
  // Declared before the world, so the size is in force before any object exists and is put back
  // only after the world is gone.
  uitest::ScreenSize screen{1000, 2000};
  World world;
};

// Corners run from the bottom-left through the top-left to the top-right, so indices 0 and 2 carry
// the extremes. Index 1 is compared as well because the two opposite corners alone would not
// reveal a swapped winding order.
void ExpectCorners(const RectTransform* rt, Vector2 min, Vector2 max, float tol = 1e-3f) {
  Vector3 c[4];
  rt->GetWorldCorners(c);
  EXPECT_NEAR(c[0].x, min.x, tol);
  EXPECT_NEAR(c[0].y, min.y, tol);
  EXPECT_NEAR(c[2].x, max.x, tol);
  EXPECT_NEAR(c[2].y, max.y, tol);
  EXPECT_NEAR(c[1].x, min.x, tol);  // top-left
  EXPECT_NEAR(c[1].y, max.y, tol);
}

}  // namespace

TEST_F(LayoutTest, AnchorsPivotAndSizePlaceEachRect) {
  GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
  std::vector<GameObject*> made;
  for (const LayoutCase& c : kCases) {
    // Cases are built in table order, which keeps made[i] matched to kCases[i] and makes every
    // parent index valid by the time it is read.
    made.push_back(uitest::MakeRect(world, c.name, c.parent < 0 ? canvas : made[c.parent], c.placement));
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    const auto* rt = made[i]->GetComponent<RectTransform>();
    ExpectCorners(rt, kCases[i].worldMin, kCases[i].worldMax);
    // The rect in its own space puts the pivot at the origin.
    const Rect r = rt->rect();
    // Without a scaler or a local scale, the size in world space equals the size in the rect's own
    // space, so both can be checked against one value.
    const Vector2 size = kCases[i].worldMax - kCases[i].worldMin;
    EXPECT_NEAR(r.width, size.x, 1e-3f);
    // The rect starts at minus pivot times size. A 100 wide rect with pivot 0.5 starts at -50, and
    // one with pivot 0 starts at 0.
    EXPECT_NEAR(r.x, -kCases[i].placement.pivot.x * size.x, 1e-3f);
    EXPECT_NEAR(r.y, -kCases[i].placement.pivot.y * size.y, 1e-3f);
  }
}

TEST_F(LayoutTest, TheLayoutPassWritesLocalPositionsAndFollowsLaterChanges) {
  GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
  GameObject* panel = uitest::MakeRect(world, "Panel", canvas, {{0, 0}, {0, 0}, {0, 0}, {100, 200}, {300, 300}});
  GameObject* dot = uitest::MakeRect(world, "Dot", panel, {{1, 1}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {10, 10}});
  // Runs the pass directly instead of through a frame. The canvas pivot is at (500, 1000) and the
  // panel's at (100, 200), which gives the panel a local position of (-400, -800).
  canvas->GetComponent<Canvas>()->UpdateLayout();
  // Local positions relative to the parent's pivot.
  EXPECT_EQ(panel->transform()->localPosition(), Vector3(-400, -800, 0));
  // The dot is anchored to the panel's top-right corner, and the panel is 300 x 300 with its pivot
  // at the bottom-left, hence (300, 300) from that pivot.
  EXPECT_EQ(dot->transform()->localPosition(), Vector3(300, 300, 0));
  EXPECT_EQ(dot->transform()->position(), Vector3(400, 500, 0));
  // Moved in the middle of a frame: corners read the new place at once.
  panel->GetComponent<RectTransform>()->anchoredPosition = {0, 0};
  // No layout pass runs after the move, so the corners have to come from the current anchors and
  // offsets and not from the positions written earlier. The panel's top-right corner is now (300,
  // 300), and the 10 x 10 dot reaches 5 to each side of it.
  ExpectCorners(dot->GetComponent<RectTransform>(), {295, 295}, {305, 305});
}

namespace {
struct ScalerCase {
  int width, height;
  float match;
  // Expected canvas scale, in screen pixels per canvas unit.
  float scale;
};
// Against the 1080 x 1920 reference, 540 x 960 is half in both directions, so the match value
// makes no difference. At 1920 x 1080 the width ratio is about 1.778 and the height ratio 0.5625.
// Halfway between them must give 1.0, which is their geometric mean; a plain average would give
// about 1.17.
const ScalerCase kScalerCases[] = {
    {540, 960, 0.0f, 0.5f},       {540, 960, 0.5f, 0.5f}, {540, 960, 1.0f, 0.5f},
    {1920, 1080, 0.0f, 1920.0f / 1080.0f}, {1920, 1080, 0.5f, 1.0f}, {1920, 1080, 1.0f, 1080.0f / 1920.0f},
};
}  // namespace

TEST(CanvasScalerTest, ScaleWithScreenSizeMatchesWidthHeightOrBetween) {
  for (const ScalerCase& c : kScalerCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " match " << c.match);
    // Scoped to one pass of the loop, so each case starts from the size that was set before the
    // test.
    uitest::ScreenSize screen(c.width, c.height);
    World world;
    GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->matchWidthOrHeight = c.match;
    // The expected scales in the table rest on this default, so it is checked before they are.
    EXPECT_EQ(scaler->referenceResolution, Vector2(1080, 1920));
    const Canvas* cv = canvas->GetComponent<Canvas>();
    EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4f);
    // Canvas size is screen size divided by scale. For 1920 x 1080 matched to the width, that is
    // 1920 / 1.778 = 1080 units across and 1080 / 1.778 = 607.5 units high.
    EXPECT_NEAR(cv->rect().width, c.width / c.scale, 1e-2f);
    EXPECT_NEAR(cv->rect().height, c.height / c.scale, 1e-2f);
    // A rect stretched over the canvas still covers exactly the screen's pixels.
    GameObject* full = uitest::MakeRect(world, "Full", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    ExpectCorners(full->GetComponent<RectTransform>(), {0, 0}, {float(c.width), float(c.height)}, 1e-2f);
  }
}

TEST(CanvasScalerTest, ConstantPixelSizeUsesItsFactorAndRefusesNonsense) {
  World world;
  LogCounter log;
  // ComputeScale receives the screen size as an argument, so neither a ScreenSize guard nor a
  // layout pass is needed.
  CanvasScaler& s = *world.CreateGameObject("Canvas")->AddComponent<CanvasScaler>();
  s.scaleFactor = 2.0f;
  EXPECT_FLOAT_EQ(s.ComputeScale({1080, 1920}), 2.0f);
  // A factor of zero would collapse the canvas and make pixel-to-unit conversion divide by zero;
  // the result falls back to 1.
  s.scaleFactor = 0.0f;
  EXPECT_FLOAT_EQ(s.ComputeScale({1080, 1920}), 1.0f);
  s.uiScaleMode = ScaleMode::ScaleWithScreenSize;
  // A zero reference width would put a zero into the width ratio's denominator, and this falls
  // back to 1 as well.
  s.referenceResolution = {0, 1920};
  EXPECT_FLOAT_EQ(s.ComputeScale({1080, 1920}), 1.0f);
  // The two refused settings together produce one warning, not one each.
  EXPECT_EQ(log.Count(LogType::Warning), 1);
}

TEST_F(LayoutTest, ScreenPointToLocalPointOnAnOverlayCanvas) {
  // Overrides the fixture's 1000 x 2000 until the test ends. Against the default reference
  // resolution this screen gives a scale of 0.5.
  uitest::ScreenSize small(540, 960);
  GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  // In pixels the box is 100 x 100 around (320, 580), so it covers x 270..370 and y 530..630.
  GameObject* box = uitest::MakeRect(world, "Box", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 200}, {200, 200}});
  auto* rt = box->GetComponent<RectTransform>();
  // The box centre sits at (270 + 50, 480 + 100) pixels; a canvas unit is half a pixel.
  Vector2 local;
  // The point is (10, 20) pixels from the box centre, which is (20, 40) canvas units at half a
  // pixel per unit. An overlay canvas has no camera, hence the null argument.
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {330, 600}, nullptr, local));
  EXPECT_NEAR(local.x, 20, 1e-3f);
  EXPECT_NEAR(local.y, 40, 1e-3f);
  // One pixel inside the top-right corner, while the next point is one pixel past the right edge
  // at 370.
  EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rt, {369, 629}, nullptr));
  EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rt, {371, 580}, nullptr));
  // Turned a quarter about Z: moving up the screen moves along its own +x.
  box->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
  // Ten pixels above the centre is 20 units, now measured along the box's own x axis.
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {320, 590}, nullptr, local));
  EXPECT_NEAR(local.x, 20, 1e-3f);
  EXPECT_NEAR(local.y, 0, 1e-3f);
  // Without a camera, world x and y are taken as screen pixels and z is dropped.
  EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(nullptr, {12, 34, 5}), Vector2(12, 34));
}

TEST_F(LayoutTest, ScreenPointToLocalPointOnACameraCanvas) {
  GameObject* camObject = world.CreateGameObject("Camera");
  // The camera is moved and turned, so the expectations below hold only if its full pose enters
  // the conversion.
  camObject->transform()->SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(10, 30, 0));
  auto* cam = camObject->AddComponent<Camera>();
  // Replaces the fixture's size. The screen centre becomes (540, 960), which is the point the box
  // is offset from.
  uitest::ScreenSize size(1080, 1920);
  GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
  auto* cv = canvas->GetComponent<Canvas>();
  cv->renderMode = RenderMode::ScreenSpaceCamera;
  cv->worldCamera = cam;
  cv->planeDistance = 10;
  GameObject* box = uitest::MakeRect(world, "Box", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {100, 100}});
  auto* rt = box->GetComponent<RectTransform>();
  Vector2 local;
  // With no scaler one canvas unit is one pixel on screen, so the box centre shows at (540 + 100,
  // 960) and the tested point lies (20, 30) from it. The tolerance is wider than in the overlay
  // test because the result passes through the camera's projection.
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {660, 990}, cam, local));
  EXPECT_NEAR(local.x, 20, 1e-2f);
  EXPECT_NEAR(local.y, 30, 1e-2f);
  // The canvas stands planeDistance ahead of the camera, and its centre is the screen centre.
  Vector3 centre = canvas->transform()->position();
  // Projecting the offset onto the forward axis measures depth alone, so the camera's rotation
  // does not disturb the comparison.
  EXPECT_NEAR(Vector3::Dot(centre - Vector3(1, 2, 3), camObject->transform()->forward()), 10, 1e-3f);
  // The way back from world to screen must agree with the hit test above: the box centre returns
  // to (640, 960).
  const Vector2 boxOnScreen = RectTransformUtility::WorldToScreenPoint(cam, box->transform()->position());
  EXPECT_NEAR(boxOnScreen.x, 640, 1e-2f);
  EXPECT_NEAR(boxOnScreen.y, 960, 1e-2f);
  EXPECT_EQ(cv->eventCamera(), cam);
}

TEST_F(LayoutTest, AWorldCanvasBehindTheCameraIsNotHit) {
  GameObject* camObject = world.CreateGameObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
  canvas->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
  // A world canvas keeps its own transform, so 200 units at this scale make a rect 2 world units
  // wide.
  canvas->transform()->SetLocalScale({0.01f, 0.01f, 0.01f});
  auto* rt = canvas->GetComponent<RectTransform>();
  rt->sizeDelta = {200, 200};
  canvas->transform()->SetPosition({0, 0, 5});
  Vector2 local;
  // The screen centre looks straight down the camera's axis, which meets the canvas at its pivot.
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {500, 1000}, cam, local));
  EXPECT_NEAR(local.x, 0, 1e-3f);
  EXPECT_NEAR(local.y, 0, 1e-3f);
  // rect() is in the rect's own units and ignores the transform's scale.
  EXPECT_EQ(rt->rect(), Rect(-100, -100, 200, 200));
  // The plane still crosses the line through that pixel, but behind the camera. The conversion
  // must report failure there instead of returning the mirrored point.
  canvas->transform()->SetPosition({0, 0, -5});
  EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {500, 1000}, cam, local));
}

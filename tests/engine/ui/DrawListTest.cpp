/*
 * Checks the geometry that UI images produce for drawing. Each test places images on a canvas,
 * calls Build to get a UiDrawList, and inspects its vertices, indices and commands. Partial fills,
 * radial fills and rounded corners are checked by position and area. The remaining tests cover
 * draw order, tinting, missing sprites and canvases placed in front of a camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/UiDrawList.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;

namespace {

class DrawListTest : public uitest::CanvasTest {
 protected:
  Image* MakeImage(GameObject* parent, const char* name, uitest::Placement p, Color c = Color::white()) {
    auto* img = uitest::MakeRect(world, name, parent, p)->AddComponent<Image>();
    img->color = c;
    return img;
  }
};

// Image of 200 x 100 at the screen centre: x 400..600, y 950..1050.
const uitest::Placement kCentre{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}};

// One fill setting with the corners and uvs expected of the clipped quad.
struct LinearFill {
  const char* name;
  FillMethod method;
  int origin;
  float amount;
  Vector2 min, max, uvMin, uvMax;
};
// The amount is a share of the rect along the fill axis. A vertical quarter of the 100 high image
// is 25, so from the top it spans y 1025 to 1050 and uv 0.75 to 1. Amounts above one are clamped.
const LinearFill kLinear[] = {
    {"horizontal half from the left", FillMethod::Horizontal, 0, 0.5f, {400, 950}, {500, 1050}, {0, 0}, {0.5f, 1}},
    {"horizontal half from the right", FillMethod::Horizontal, 1, 0.5f, {500, 950}, {600, 1050}, {0.5f, 0}, {1, 1}},
    {"vertical quarter from the bottom", FillMethod::Vertical, 0, 0.25f, {400, 950}, {600, 975}, {0, 0}, {1, 0.25f}},
    {"vertical quarter from the top", FillMethod::Vertical, 1, 0.25f, {400, 1025}, {600, 1050}, {0, 0.75f}, {1, 1}},
    {"amount above one is full", FillMethod::Horizontal, 0, 3.0f, {400, 950}, {600, 1050}, {0, 0}, {1, 1}},
};

// Signed area from half the cross product of two edges, ignoring z. It is positive for
// counter-clockwise corners: (0,0), (2,0), (0,2) gives 2, and swapping the last two gives -2.
float TriangleArea(Vector3 a, Vector3 b, Vector3 c) {
  return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

}  // namespace

TEST_F(DrawListTest, LinearFillsClipTheQuadAndItsUvs) {
  // One image serves all rows; each row sets method, origin and amount again, so nothing carries
  // over.
  Image* img = MakeImage(canvas, "Bar", kCentre);
  img->type = ImageType::Filled;
  for (const LinearFill& c : kLinear) {
    SCOPED_TRACE(c.name);
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    UiDrawList list = Build();
    ASSERT_EQ(list.vertices.size(), 4u);
    ASSERT_EQ(list.commands.size(), 1u);
    EXPECT_FALSE(list.commands[0].worldSpace);
    // An image without a sprite draws with no texture, unlike one whose sprite cannot be found,
    // which gets a placeholder.
    EXPECT_EQ(list.commands[0].texture, nullptr);
    // Vertices 0 and 2 are the lower left and upper right corners, enough to describe the whole
    // quad.
    const UiVertex& lo = list.vertices[0];
    const UiVertex& hi = list.vertices[2];
    EXPECT_NEAR(lo.position.x, c.min.x, 1e-3f);
    EXPECT_NEAR(lo.position.y, c.min.y, 1e-3f);
    EXPECT_NEAR(hi.position.x, c.max.x, 1e-3f);
    EXPECT_NEAR(hi.position.y, c.max.y, 1e-3f);
    EXPECT_NEAR(lo.uv.x, c.uvMin.x, 1e-5f);
    EXPECT_NEAR(lo.uv.y, c.uvMin.y, 1e-5f);
    EXPECT_NEAR(hi.uv.x, c.uvMax.x, 1e-5f);
    EXPECT_NEAR(hi.uv.y, c.uvMax.y, 1e-5f);
  }
  img->fillAmount = 0;
  // A fill of zero must emit nothing at all, not a quad of zero width.
  EXPECT_TRUE(Build().vertices.empty());
}

// One radial setting with the box its geometry must stay in. The origin picks the side where the
// sweep starts: 0 is the bottom, 1 the right and 2 the top.
struct RadialFill {
  int origin;
  bool clockwise;
  float amount;
  Vector2 boundsMin, boundsMax;  // where every vertex must lie
};
// A 200 x 200 image centred at (500, 1000).
const RadialFill kRadial[] = {
    {0, true, 0.25f, {400, 900}, {500, 1000}},   // from the bottom towards the left
    {0, false, 0.25f, {500, 900}, {600, 1000}},  // from the bottom towards the right
    {2, false, 0.25f, {400, 1000}, {500, 1100}}, // from the top towards the left
    {1, true, 0.125f, {500, 900}, {600, 1000}},  // from the right, down to the corner
    {0, true, 0.5f, {400, 900}, {500, 1100}},
    {3, true, 0.75f, {400, 900}, {600, 1100}},
    {0, true, 1.0f, {400, 900}, {600, 1100}},
};

TEST_F(DrawListTest, RadialFillCoversItsShareOfTheRectOnTheRightSide) {
  Image* img = MakeImage(canvas, "Dial", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200}});
  img->type = ImageType::Filled;
  img->fillMethod = FillMethod::Radial360;
  for (const RadialFill& c : kRadial) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << (c.clockwise ? " cw " : " ccw ") << c.amount);
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->fillAmount = c.amount;
    UiDrawList list = Build();
    ASSERT_FALSE(list.indices.empty());
    float area = 0;
    for (std::size_t i = 0; i < list.indices.size(); i += 3) {
      const float a = TriangleArea(list.vertices[list.indices[i]].position, list.vertices[list.indices[i + 1]].position,
                                   list.vertices[list.indices[i + 2]].position);
      // Checked per triangle, since one with reversed winding would subtract from the sum and
      // could hide an overlap elsewhere.
      EXPECT_GE(a, -1e-3f) << "triangles wind counter-clockwise";
      area += a;
    }
    // The swept area of a square is proportional to the amount at these steps. An eighth from the
    // right is the triangle between the centre, (600, 1000) and the corner (600, 900): 5000 of
    // 40000.
    EXPECT_NEAR(area, c.amount * 200 * 200, 1.0f);
    for (const UiVertex& v : list.vertices) {
      EXPECT_GE(v.position.x, c.boundsMin.x - 1e-3f);
      EXPECT_LE(v.position.x, c.boundsMax.x + 1e-3f);
      EXPECT_GE(v.position.y, c.boundsMin.y - 1e-3f);
      EXPECT_LE(v.position.y, c.boundsMax.y + 1e-3f);
      // uvs follow positions across the whole rect.
      EXPECT_NEAR(v.uv.x, (v.position.x - 400) / 200, 1e-4f);
      // The fill cuts the picture and does not squeeze it: a vertex at y 1000 has v = 0.5 however
      // much is filled.
      EXPECT_NEAR(v.uv.y, (v.position.y - 900) / 200, 1e-4f);
    }
  }
}

TEST_F(DrawListTest, GraphicsDrawByCanvasOrderThenHierarchy) {
  // Each visible image gets its own colour, which later identifies it in the vertex list.
  const Color a(1, 0, 0), b(0, 1, 0), c(0, 0, 1), d(1, 1, 0);
  GameObject* front = uitest::MakeCanvas(world, "Front", 3);
  Image* parent = MakeImage(canvas, "Parent", kCentre, a);
  MakeImage(parent->gameObject(), "Child", kCentre, b);
  MakeImage(canvas, "Sibling", kCentre, c);
  MakeImage(front, "OnTop", kCentre, d);
  // Reordered after creation: the front canvas is drawn last whatever its place.
  front->transform()->SetAsFirstSibling();
  // Neither this inactive image nor the fully transparent one below may add vertices; both would
  // appear as extra colours in the order.
  Image* hidden = MakeImage(canvas, "Hidden", kCentre, Color(1, 1, 1));
  hidden->gameObject()->SetActive(false);
  MakeImage(canvas, "Clear", kCentre, Color(1, 1, 1, 0));

  UiDrawList list = Build();
  std::vector<Color> order;
  // Plain images take four vertices each, so every fourth vertex stands for one image. A parent
  // comes before its child, and the child before the parent's next sibling.
  for (std::size_t i = 0; i < list.vertices.size(); i += 4) order.push_back(list.vertices[i].color);
  EXPECT_EQ(order, (std::vector<Color>{a, b, c, d}));
}

TEST_F(DrawListTest, SpritesTintAndCameraCanvases) {
  LogCounter log;
  Image* img = MakeImage(canvas, "Missing", kCentre, Color(1, 1, 1, 0.5f));
  img->sprite = "UI/NoSuchSprite.png";
  // Colour and tint are multiplied per channel: white with alpha 0.5 times (0.5, 0.5, 0.5, 1)
  // gives 0.5 in all four.
  img->SetTint({0.5f, 0.5f, 0.5f, 1});
  UiDrawList list = Build();
  ASSERT_EQ(list.commands.size(), 1u);
  ASSERT_NE(list.commands[0].texture, nullptr);
  EXPECT_TRUE(list.commands[0].texture->isPlaceholder);
  EXPECT_EQ(list.vertices[0].color, Color(0.5f, 0.5f, 0.5f, 0.5f));
  // Built a second time only to show that the lookup failure is not logged again.
  Build();
  EXPECT_EQ(log.Errors(), 1) << "a missing sprite is reported once";

  GameObject* camObject = world.CreateGameObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  auto* cv = canvas->GetComponent<Canvas>();
  cv->renderMode = RenderMode::ScreenSpaceCamera;
  cv->worldCamera = cam;
  // Distance from the camera to the plane on which the canvas is laid out.
  cv->planeDistance = 4;
  list = Build();
  ASSERT_EQ(list.commands.size(), 1u);
  EXPECT_TRUE(list.commands[0].worldSpace);
  EXPECT_EQ(list.commands[0].camera, cam);
  // On the plane four metres ahead, and where the camera shows the screen centre.
  const Vector3 centre = (list.vertices[0].position + list.vertices[2].position) * 0.5f;
  EXPECT_NEAR(centre.z, 4, 1e-4f);
  // Projecting the vertices back must give the same pixels as the overlay canvas: the centre at
  // (500, 1000) and the lower left corner at (400, 950).
  const Vector3 onScreen = cam->WorldToScreenPoint(centre);
  EXPECT_NEAR(onScreen.x, 500, 1e-2f);
  EXPECT_NEAR(onScreen.y, 1000, 1e-2f);
  const Vector3 corner = cam->WorldToScreenPoint(list.vertices[0].position);
  EXPECT_NEAR(corner.x, 400, 1e-2f);
  EXPECT_NEAR(corner.y, 950, 1e-2f);
}

TEST_F(DrawListTest, RoundedCornersStayInsideTheRect) {
  Image* img = MakeImage(canvas, "Pill", kCentre);
  // Half the height of the image, so each short side becomes a full half circle.
  img->cornerRadius = 50;
  UiDrawList list = Build();
  float area = 0;
  for (std::size_t i = 0; i < list.indices.size(); i += 3) {
    area += TriangleArea(list.vertices[list.indices[i]].position, list.vertices[list.indices[i + 1]].position,
                         list.vertices[list.indices[i + 2]].position);
  }
  // A 200 x 100 pill: a 100 x 100 square and a circle of radius 50 (as a polygon, a little less).
  const float pill = 100 * 100 + Mathf::PI * 50 * 50;
  // Both bounds matter. Chords lie inside the circle, so the area must be below the ideal 17854,
  // while the 98 percent limit rejects arcs with too few segments. A rect left square would have
  // 20000.
  EXPECT_LT(area, pill);
  EXPECT_GT(area, pill * 0.98f);
  for (const UiVertex& v : list.vertices) {
    EXPECT_GE(v.position.x, 400 - 1e-3f);
    EXPECT_LE(v.position.x, 600 + 1e-3f);
  }
}

// Small scenes rendered offscreen and compared with committed reference images
// (tests/fixtures/render). ZV_UPDATE_REFERENCES=1 rewrites the references.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Fields.h"
#include "engine/platform/Screen.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;

namespace {

// The committed references have this size too; changing it means writing them all again.
constexpr int kW = 96, kH = 160;

// Walks the reflected fields and copies a fresh object's values over the active settings, so a
// newly added reflected field is reset without a change here.
void ResetRenderSettings() {
  RenderSettings defaults;
  CopyContext ctx;
  for (const FieldInfo* f : RenderSettings::StaticType().AllFields()) f->copy(&RenderSettings::Active(), &defaults, ctx);
}

// The weights add up to 1, so white gives 1 and brightness can be compared as a single number.
float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// One hidden window serves the whole suite, while each test gets its own world and renderer.
// Screen size, render settings and the UI builder are static, so SetUp and TearDown bring them to
// a known state around each test.
class RenderImageTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<Window> window;
  static inline std::string skipReason;
  std::unique_ptr<World> world;
  std::unique_ptr<Renderer> renderer;
  int oldW = 0, oldH = 0;

  static void SetUpTestSuite() {
    // SDL picks its video driver when video starts, so this has to come before the window is
    // opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window::Options o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    o.vsync = false;
    window = Window::Open(o);
    // A machine without GL skips the tests instead of failing them.
    if (!window) skipReason = "no GL context can be created here";
  }
  static void TearDownTestSuite() { window.reset(); }

  void SetUp() override {
    // The skip returns from SetUp at once, but gtest still calls TearDown, which therefore checks
    // the window itself.
    if (!window) GTEST_SKIP() << skipReason;
    oldW = Screen::width(), oldH = Screen::height();
    Screen::SetSize(kW, kH);
    ResetRenderSettings();
    world = std::make_unique<World>();
    renderer = Renderer::Create(*world);
    ASSERT_TRUE(renderer);
    renderer->SetPresentToWindow(false);
  }
  void TearDown() override {
    // After a skip oldW and oldH are still 0, and going on would set a screen of 0 by 0.
    if (!window) return;
    // The builder outlives the test unless removed, and the next test would draw this one's UI.
    UiDrawList::SetBuilder(nullptr);
    // The renderer was created on the world, so it goes first.
    renderer.reset();
    world.reset();
    ResetRenderSettings();
    Screen::SetSize(oldW, oldH);
  }

  // Without sky the background is one flat colour, which lets tests tell drawn pixels from empty
  // ones.
  Camera* AddCamera(Vector3 pos, Vector3 target, Color background = Color(0.55f, 0.75f, 0.95f, 1), bool sky = true) {
    GameObject* go = world->CreateGameObject("Camera");
    go->transform()->SetPosition(pos);
    go->transform()->LookAt(target);
    auto* cam = go->AddComponent<Camera>();
    cam->backgroundColor = background;
    cam->clearFlags = sky ? CameraClearFlags::Skybox : CameraClearFlags::SolidColor;
    return cam;
  }
  MeshRenderer* AddMesh(const char* mesh, Vector3 pos, Vector3 scale, Color color) {
    GameObject* go = world->CreateGameObject(mesh);
    go->transform()->SetPosition(pos);
    go->transform()->SetLocalScale(scale);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->color = color;
    return r;
  }
  // A box on a plane under a low sun from -X, so its shadow falls toward +X.
  Light* LitBoxScene() {
    AddCamera({0, 4, -6}, {0, 0, 0.5f});
    GameObject* sun = world->CreateGameObject("Sun");
    // The yaw of 90 turns the light's forward axis to +X and the pitch tips it 35 degrees down.
    // The box is 1 high with its side at x = 0.5, so the shadow reaches 0.5 + 1 / tan 35 = 1.93,
    // and the point tests sample at x = 1.1 is inside it.
    sun->transform()->SetRotation(Quaternion::Euler(35, 90, 0));
    auto* light = sun->AddComponent<Light>();
    light->shadows = true;
    AddMesh("Primitive/Plane", {}, {1, 1, 1}, {0.85f, 0.9f, 0.8f, 1});
    AddMesh("Primitive/Box", {0, 0.5f, 0}, {1, 1, 1}, {1, 0.7f, 0.6f, 1});
    return light;
  }
  Texture Shoot(int frames = 1) {
    // Simulation and drawing both happen in the frame, so a scene must be complete before this
    // call; more frames let effects develop.
    for (int i = 0; i < frames; ++i) world->Frame(0.05f);
    Texture t;
    // gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_TRUE(renderer->ReadPixels(t));
    return t;
  }
  // Reads the pixel a world point projects to. There is no depth check: if something stands in
  // front of the point, its colour comes back.
  Color PixelAt(const Texture& t, Vector3 worldPoint) {
    Vector3 s = Camera::main()->WorldToScreenPoint(worldPoint);
    return t.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  // Fails on a missing reference (unless updating) or when the image is too far from it.
  void ExpectMatchesReference(const Texture& image, const std::string& name) {
    std::string file = std::string(ZV_TEST_FIXTURES_DIR) + "/render/" + name + ".png";
    const char* update = std::getenv("ZV_UPDATE_REFERENCES");
    // Only the exact value 1 updates. The function then returns before comparing, so such a run
    // checks nothing against the references.
    if (update && std::string(update) == "1") {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      ASSERT_TRUE(WritePng(image, file));
      return;
    }
    int w = 0, h = 0, n = 0;
    // PNG files store the top row first, while the image counts rows from the bottom as screen
    // coordinates do. The flag is global to stb_image.
    stbi_set_flip_vertically_on_load(1);
    // The 4 forces four channels whatever the file holds, so one index fits both buffers.
    stbi_uc* ref = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_TRUE(ref) << "no reference image " << file << "; run with ZV_UPDATE_REFERENCES=1 to write it";
    // The loop below indexes both buffers with the reference's size, so a mismatch has to stop
    // here.
    ASSERT_EQ(w, image.width());
    ASSERT_EQ(h, image.height());
    double sum = 0;
    int differing = 0;
    const auto& px = image.pixels();
    for (int i = 0; i < w * h; ++i) {
      int worst = 0;
      // Alpha is left out of the comparison.
      for (int c = 0; c < 3; ++c) {
        int d = std::abs(static_cast<int>(px[i * 4 + c]) - static_cast<int>(ref[i * 4 + c]));
        sum += d;
        worst = std::max(worst, d);
      }
      // A pixel counts once, by its worst channel, however many channels are off.
      if (worst > 24) ++differing;
    }
    stbi_image_free(ref);
    // The mean catches a slight shift over the whole image, the share a small area that is badly
    // wrong. Of 96 * 160 = 15360 pixels, 153 may differ by more than 24, and 154 fail.
    double mean = sum / (w * h * 3.0), share = static_cast<double>(differing) / (w * h);
    EXPECT_LT(mean, 2.0) << name << ": mean absolute difference";
    EXPECT_LT(share, 0.01) << name << ": share of differing pixels";
  }
};

TEST_F(RenderImageTest, LitBoxCastsItsShadowOnThePlane) {
  LitBoxScene();
  Texture img = Shoot();
  ExpectMatchesReference(img, "lit_box_shadow");
  // The ground beside the box toward +X lies in its shadow; the same spot toward -X is lit.
  Color shadowed = PixelAt(img, {1.1f, 0, 0});
  Color lit = PixelAt(img, {-1.1f, 0, 0});
  EXPECT_LT(Luma(shadowed), 0.8f * Luma(lit));
  // The lit top of the box is brighter than the face turned from the sun.
  EXPECT_GT(Luma(PixelAt(img, {-0.3f, 1.0f, 0})), Luma(PixelAt(img, {0.0f, 0.5f, -0.5f})) * 0.9f);
}

TEST_F(RenderImageTest, ShadowsOffLeavesTheGroundLit) {
  Light* sun = LitBoxScene();
  sun->shadows = false;
  Texture img = Shoot();
  Color beside = PixelAt(img, {1.1f, 0, 0});
  Color other = PixelAt(img, {-1.1f, 0, 0});
  // The sun lights the whole flat plane at one angle, so without shadows the two sides of the box
  // must match.
  EXPECT_NEAR(Luma(beside), Luma(other), 0.03f);
  EXPECT_EQ(renderer->stats().shadowCascades, 0);
}

TEST_F(RenderImageTest, RenderScaleDrawsSmallerAndScalesUp) {
  LitBoxScene();
  // The scene is drawn at 48 by 80, yet the image read back keeps the full 96 by 160. TearDown
  // resets these settings.
  RenderSettings::Active().renderScale = 0.5f;
  RenderSettings::Active().shadowCascades = 4;
  Texture img = Shoot();
  EXPECT_EQ(renderer->stats().sceneWidth, kW / 2);
  EXPECT_EQ(renderer->stats().sceneHeight, kH / 2);
  EXPECT_EQ(renderer->stats().shadowCascades, 4);
  EXPECT_EQ(img.width(), kW);
  EXPECT_EQ(img.height(), kH);
  ExpectMatchesReference(img, "render_scale_half");
}

TEST_F(RenderImageTest, ParticleBurstDrawsSprites) {
  AddCamera({0, 0, -4}, {0, 0, 0}, Color(0.1f, 0.1f, 0.15f, 1), false);
  GameObject* go = world->CreateGameObject("Burst");
  auto* ps = go->AddComponent<ParticleSystem>();
  // Fixes the random directions; without it the burst would differ from the reference on each run.
  ps->SetRandomSeed(7);
  ps->loop = false;
  ps->startSpeed = 3;
  ps->startSize = 0.3f;
  ps->startColor = {1, 0.6f, 0.2f, 1};
  ps->emission.rateOverTime = 0;
  ps->emission.bursts = {{0, 25}};
  ps->shape.shapeType = ParticleShapeType::Sphere;
  ps->shape.radius = 0.1f;
  // Four frames are 0.2 s, enough for the sprites to spread out from the 0.1 radius.
  Texture img = Shoot(4);
  EXPECT_EQ(ps->particleCount(), 25);
  int bright = 0;
  for (int y = 0; y < img.height(); ++y) {
    // The background's red is 0.1 and the sprites' is 1, so the threshold counts only pixels that
    // sprites largely cover.
    for (int x = 0; x < img.width(); ++x) bright += img.GetPixel(x, y).r > 0.5f;
  }
  EXPECT_GT(bright, 40);
  ExpectMatchesReference(img, "particle_burst");
}

TEST_F(RenderImageTest, UiDrawListQuadsDrawOverTheScene) {
  AddCamera({0, 0, -4}, {0, 0, 0}, Color::black(), false);
  auto checker = std::make_shared<Texture>(2, 2);
  // Linear filtering would blend green and blue across the texel borders and spoil the exact
  // colours checked below.
  checker->filterLinear = false;
  checker->SetPixel(0, 0, Color::green());
  checker->SetPixel(1, 1, Color::green());
  checker->SetPixel(1, 0, Color::blue());
  checker->SetPixel(0, 1, Color::blue());
  checker->MarkChanged();
  // Capturing the shared pointer by value keeps the texture alive for as long as the builder is
  // installed.
  UiDrawList::SetBuilder([checker](UiDrawList& list) {
    // Corners and uvs both go counter-clockwise from the bottom left. The textured quad is 40
    // wide, so each texel covers 20 by 20 pixels: (60, 110) falls in texel (0, 0), (80, 110) in
    // texel (1, 0).
    const Vector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector3 solid[4] = {{10, 10, 0}, {40, 10, 0}, {40, 40, 0}, {10, 40, 0}};
    // Without a texture the quad shows its plain colour.
    list.AddQuad(solid, uvs, Color::red(), nullptr);
    const Vector3 tex[4] = {{50, 100, 0}, {90, 100, 0}, {90, 140, 0}, {50, 140, 0}};
    list.AddQuad(tex, uvs, Color::white(), checker);
  });
  Texture img = Shoot();
  auto expectPixel = [&](int x, int y, Color want) {
    Color got = img.GetPixel(x, y);
    EXPECT_NEAR(got.r, want.r, 0.02f) << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 0.02f) << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 0.02f) << x << "," << y;
  };
  expectPixel(25, 25, Color::red());
  expectPixel(60, 110, Color::green());  // bottom-left texel
  expectPixel(80, 110, Color::blue());
  expectPixel(80, 130, Color::green());
  // Outside both quads, the camera's background must remain.
  expectPixel(5, 5, Color::black());
  ExpectMatchesReference(img, "ui_quads");
}

TEST_F(RenderImageTest, OverlayModelDrawsBetweenItsPanelAndTheImageAfter) {
  UiDrawList::SetBuilder([](UiDrawList& list) { Canvas::BuildDrawList(list); });
  AddCamera({0, 0, -4}, {0, 0, 0}, Color::black(), false);
  // A scene box right behind the panel: the model is drawn over it, never hidden by it.
  AddMesh("Primitive/Box", {0, 0, -1}, {3, 3, 3}, {0.2f, 0.8f, 0.3f, 1});
  GameObject* canvas = uitest::MakeCanvas(*world, "Canvas");
  auto image = [&](const char* name, uitest::Placement p, Color c) {
    uitest::MakeRect(*world, name, canvas, p)->AddComponent<Image>()->color = c;
  };
  image("Panel", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80}}, {0.25f, 0.3f, 0.45f, 1});
  // Siblings under the canvas are drawn in order, so the turntable has to be created between the
  // panel and the last image. Its scale of 36 brings the unit box up to canvas size.
  GameObject* turntable = uitest::MakeRect(*world, "Turntable", canvas, {});
  turntable->transform()->SetLocalScale({36, 36, 36});
  GameObject* box = world->CreateGameObject("Box", turntable->transform());
  box->transform()->SetLocalRotation(Quaternion::Euler(-25, 35, 0));
  auto* model = box->AddComponent<MeshRenderer>();
  model->color = {1, 0.55f, 0.15f, 1};
  image("After", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {14, -14}, {16, 16}}, Color::red());

  Texture img = Shoot();
  // A mesh under a canvas counts as UI and must not be drawn again with the scene.
  EXPECT_EQ(renderer->stats().sceneMeshes, 1);  // the scene box alone
  EXPECT_EQ(renderer->stats().uiMeshes, 1);
  const int cx = kW / 2, cy = kH / 2;
  auto near = [](Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.03f && std::fabs(a.g - b.g) < 0.03f && std::fabs(a.b - b.b) < 0.03f;
  };
  EXPECT_TRUE(near(img.GetPixel(cx + 14, cy - 14), Color::red())) << "the image after the model is drawn over it";
  // The panel reaches 40 from the centre. The box's corners reach at most 18 * sqrt 3 = 31, so
  // this spot, 51 away, is clear of the model.
  EXPECT_TRUE(near(img.GetPixel(cx - 36, cy + 36), {0.25f, 0.3f, 0.45f, 1})) << "the panel's corner shows";
  // The model covers the panel's middle; its faces are lit apart.
  float darkest = 1, brightest = 0;
  int modelPixels = 0;
  for (int y = cy - 40; y < cy + 40; ++y) {
    for (int x = cx - 40; x < cx + 40; ++x) {
      Color c = img.GetPixel(x, y);
      // Requires red over green over blue with margins. The panel has more blue than red, the
      // scene box more green than red, and the red image no green above its blue, so none of them
      // counts.
      if (!(c.r > c.g + 0.1f && c.g > c.b + 0.05f)) continue;  // the model's orange
      ++modelPixels;
      darkest = std::min(darkest, Luma(c));
      brightest = std::max(brightest, Luma(c));
    }
  }
  EXPECT_GT(modelPixels, 800);
  EXPECT_GT(brightest - darkest, 0.12f);
  // Off centre to avoid the last image, which starts 6 pixels right of the middle. The panel alone
  // would give red 0.2 below blue.
  Color middle = img.GetPixel(cx - 4, cy + 4);
  EXPECT_GT(middle.r, middle.b + 0.3f) << "the model is drawn over the panel";
  ExpectMatchesReference(img, "ui_overlay_model");
}

}  // namespace

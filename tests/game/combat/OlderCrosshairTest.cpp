/*
 * Runs the three older crosshairs through the shared CrosshairBase interface to pin down where
 * they differ: colour changes, which transform moves, scaling with distance and placement in world
 * space. Each scene builds a camera, a canvas and one crosshair, and starts it with following
 * switched off, so whatever still moves or changes colour does so regardless of that flag.
 * Expected screen positions come from the same camera's projection. The last test loads the UI
 * templates from the source assets instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/combat/CrosshairBase.h"

using engine::Color;
using engine::Vector3;
using game::CrosshairBase;

namespace {

enum class Kind { C017, C018, C020 };

// Used to label a failing case in the loops over kinds.
const char* Name(Kind k) { return k == Kind::C017 ? "017" : k == Kind::C018 ? "018" : "020"; }

// A camera at the origin looking down +z and an overlay canvas holding one
// crosshair of the kind asked, with its image as a child.
struct OlderScene {
  engine::World world;
  engine::Camera* camera = nullptr;
  CrosshairBase* crosshair = nullptr;
  engine::Image* image = nullptr;

  explicit OlderScene(Kind kind) {
    camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
    auto* canvas = world.CreateGameObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* go = world.CreateGameObject("Crosshair", canvas->transform());
    go->AddComponent<engine::RectTransform>();
    auto* img = world.CreateGameObject("Image", go->transform());
    img->AddComponent<engine::RectTransform>();
    image = img->AddComponent<engine::Image>();
    switch (kind) {
      case Kind::C017: crosshair = go->AddComponent<game::Crosshair017>(); break;
      case Kind::C018: crosshair = go->AddComponent<game::Crosshair018>(); break;
      case Kind::C020: crosshair = go->AddComponent<game::Crosshair020>(); break;
    }
    // The image is handed over before ManualStart, so the crosshair has its picture when it
    // starts.
    crosshair->SetImage(image);
    crosshair->ManualStart(camera, /*canFollowPoint=*/false);
  }
  engine::Vector2 Screen(Vector3 p) const {
    Vector3 s = camera->WorldToScreenPoint(p);
    return {s.x, s.y};
  }
  // Drops z, since on the overlay canvas only x and y are compared with screen points.
  static engine::Vector2 At(engine::Transform* t) { return {t->position().x, t->position().y}; }
};

// Half a pixel of tolerance, enough for rounding in the projection.
void ExpectNear(engine::Vector2 a, engine::Vector2 b) {
  EXPECT_NEAR(a.x, b.x, 0.5f);
  EXPECT_NEAR(a.y, b.y, 0.5f);
}

}  // namespace

TEST(OlderCrosshairTest, OnlyTheEarliestTurnsItsWholeColourOnAndOffTheAim) {
  const Color grey{0.5f, 0.5f, 0.5f, 0.5f}, red{1, 0, 0, 1}, black{0, 0, 0, 1};
  struct Case {
    Kind kind;
    Color onAim, offAim;
  };
  const Case cases[] = {{Kind::C017, red, black}, {Kind::C018, grey, grey}, {Kind::C020, grey, grey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    OlderScene s(c.kind);  // not following: the earliest reacts anyway
    // Grey is none of the colours 017 sets, so an image that stays grey proves the call left it
    // alone. It is set again before OffAim so that the second check does not depend on the first.
    s.image->color = grey;
    s.crosshair->OnAim();
    EXPECT_EQ(s.image->color, c.onAim);
    s.image->color = grey;
    s.crosshair->OffAim();
    EXPECT_EQ(s.image->color, c.offAim);
  }
}

TEST(OlderCrosshairTest, UpdatesPutThePictureOverTheAimPointEvenWhenNotFollowing) {
  for (Kind kind : {Kind::C017, Kind::C018, Kind::C020}) {
    SCOPED_TRACE(Name(kind));
    OlderScene s(kind);
    const Vector3 point{1, 0.5f, 10};
    s.crosshair->ManualUpdate(point, {0, 0, -1});
    // 017 and 018 move their image; 020 moves itself.
    engine::Transform* moved = kind == Kind::C020 ? s.crosshair->transform() : s.image->transform();
    ExpectNear(OlderScene::At(moved), s.Screen(point));
  }
}

TEST(OlderCrosshairTest, TheScreenPictureShrinksWithDistanceDownToItsMinimum) {
  struct Case {
    float distance, scale;
  };
  // size 4, minSize 0.5: size / distance until the minimum takes over.
  const Case cases[] = {{2, 2}, {4, 1}, {8, 0.5f}, {40, 0.5f}};
  // The camera is at the origin, so z is the distance. At 8 m, 4 / 8 gives 0.5, exactly the
  // minimum; at 40 m, 4 / 40 would give 0.1, so the minimum of 0.5 holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    OlderScene s(Kind::C018);
    s.crosshair->ManualUpdate({0, 0, c.distance}, {0, 0, -1});
    EXPECT_NEAR(s.image->transform()->localScale().x, c.scale, 1e-4f);
    EXPECT_NEAR(s.image->transform()->localScale().y, c.scale, 1e-4f);
  }
}

TEST(OlderCrosshairTest, InWorldSpaceTheSightStandsJustBeforeThePointFacingTheCamera) {
  OlderScene s(Kind::C017);
  // worldSpace belongs to Crosshair018, and the cast is valid only as long as Crosshair017 derives
  // from it.
  static_cast<game::Crosshair018*>(s.crosshair)->worldSpace = true;
  s.crosshair->ManualUpdate({0, 0, 10}, {1, 0, 0});  // the normal plays no part
  engine::Transform* t = s.crosshair->transform();
  // The point is at z 10 and the sight is drawn 0.1 toward the camera, in front of the surface it
  // marks.
  EXPECT_NEAR(t->position().z, 9.9f, 1e-4f);
  EXPECT_NEAR(t->position().x, 0, 1e-4f);
  // The camera looks along +z, so facing it means a forward of -z. The normal passed in was +x,
  // which would show here if it were used.
  EXPECT_NEAR(t->forward().z, -1, 1e-4f);
  EXPECT_EQ(s.image->transform()->localScale().x, 1) << "no distance scaling in world space";
}

TEST(OlderCrosshairTest, TheLevelsMarkKeepsA020OnItsCanvas) {
  OlderScene s(Kind::C020);
  const Vector3 head{-0.5f, 1, 8};
  // Goes through SetPosition instead of ManualUpdate; the result must still be a screen point, not
  // the world position of the head.
  s.crosshair->SetPosition(head, {0, 0, 1});
  ExpectNear(OlderScene::At(s.crosshair->transform()), s.Screen(head));
}

TEST(OlderCrosshairTest, TheirTemplatesLoadWithTheirPictures) {
  const std::string savedRoot = engine::Resources::Root();
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  engine::World world;
  for (const char* name : {"UI/Crosshair", "UI/Crosshair017", "UI/Crosshair018", "UI/Crosshair020"}) {
    SCOPED_TRACE(name);
    const engine::GameObject* prefab = engine::Resources::LoadTemplate(name);
    ASSERT_NE(prefab, nullptr);
    auto* crosshair = prefab->GetComponent<CrosshairBase>();
    ASSERT_NE(crosshair, nullptr);
    ASSERT_NE(crosshair->Image(), nullptr);
    // The sprite is stored as a path relative to the assets folder, so it is joined to that folder
    // before looking for the file.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ZV_SOURCE_ASSETS_DIR) / crosshair->Image()->sprite));
  }
  engine::Resources::SetRoot(savedRoot);
}

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/combat/CrosshairBase.h"
#include "game/ragdoll/ActiveRagdollPart.h"

using engine::Color;
using game::Crosshair037;

namespace {

struct CrosshairScene {
  engine::World world;
  Crosshair037* crosshair = nullptr;
  engine::Image* image = nullptr;

  CrosshairScene() {
    engine::GameObject* go = world.CreateGameObject("Crosshair");
    auto* img = world.CreateGameObject("Image", go->transform());
    image = img->AddComponent<engine::Image>();
    crosshair = go->AddComponent<Crosshair037>();
    crosshair->SetImage(image);
    world.time().fixedDeltaTime = 10;  // no fixed steps in these frames
  }
  float scale() const { return image->transform()->localScale().x; }
  void Run(float seconds, float dt = 0.01f) {
    for (float t = 0; t < seconds - 1e-4f; t += dt) world.Frame(dt);
  }
};

}  // namespace

TEST(CrosshairTest, ABlinkGrowsHoldsShrinksAndHoldsForEachCountThenHides) {
  CrosshairScene s;
  s.crosshair->ManualStart(nullptr, true);
  s.world.Frame(0.01f);
  const Color white{1, 1, 1, 1}, red{1, 0, 0, 1};
  s.crosshair->Blink(2, 0.5f, 1.5f, white, red, 0.3f);
  // Starts hidden at the small size: the first growing pass runs at once.
  EXPECT_NEAR(s.crosshair->appearT(), 0, 0.051f);
  EXPECT_NEAR(s.scale(), 0.5f, 0.06f);
  s.Run(0.1f);  // half way through growing
  EXPECT_NEAR(s.crosshair->appearT(), 0.5f, 0.1f);
  EXPECT_NEAR(s.scale(), 1.0f, 0.12f);
  s.Run(0.2f);  // holding large and red
  EXPECT_FLOAT_EQ(s.crosshair->appearT(), 1);
  EXPECT_FLOAT_EQ(s.scale(), 1.5f);
  EXPECT_EQ(s.image->color.g, 0);
  s.Run(0.3f);  // shrinking
  EXPECT_LT(s.crosshair->appearT(), 1);
  s.Run(0.4f);  // second cycle under way (one cycle is 1.0 s)
  EXPECT_TRUE(s.crosshair->isBlinking());
  s.Run(1.2f);
  EXPECT_FALSE(s.crosshair->isBlinking());
  EXPECT_FLOAT_EQ(s.crosshair->appearT(), 0);
  EXPECT_FLOAT_EQ(s.image->color.a, 0);
}

TEST(CrosshairTest, BlinkingAgainRestartsAndStoppingShowsOrHides) {
  CrosshairScene s;
  s.crosshair->ManualStart(nullptr, true);
  s.world.Frame(0.01f);
  s.crosshair->Blink(0, 0.5f, 1.5f, Color{1, 1, 1, 1}, Color{1, 0, 0, 1}, 0.3f);
  s.Run(0.35f);
  EXPECT_FLOAT_EQ(s.crosshair->appearT(), 1);
  s.crosshair->Blink(0, 0.5f, 1.5f, Color{1, 1, 1, 1}, Color{1, 0, 0, 1}, 0.3f);
  EXPECT_NEAR(s.crosshair->appearT(), 0, 0.051f);  // from the beginning
  s.Run(3.0f);
  EXPECT_TRUE(s.crosshair->isBlinking());  // a count of 0 never ends by itself
  s.crosshair->StopBlink(true);
  EXPECT_FALSE(s.crosshair->isBlinking());
  EXPECT_FLOAT_EQ(s.image->color.a, 1);
  s.crosshair->StopBlink(false);
  EXPECT_FLOAT_EQ(s.image->color.a, 0);
}

TEST(CrosshairTest, AimReactionsOnlyWhileFollowingAndResetRestoresTheDefaults) {
  CrosshairScene s;
  s.crosshair->ManualStart(nullptr, false);
  s.crosshair->OnAim();
  EXPECT_FLOAT_EQ(s.scale(), 1);
  EXPECT_FLOAT_EQ(s.image->color.g, 1);
  s.crosshair->SetFollowPointer(true);
  s.crosshair->ForceHide();
  s.crosshair->OnAim();
  EXPECT_FLOAT_EQ(s.scale(), 2);
  EXPECT_EQ(s.image->color.g, 0);
  EXPECT_FLOAT_EQ(s.image->color.a, 0);  // the alpha is kept
  s.crosshair->OffAim();
  EXPECT_FLOAT_EQ(s.scale(), 1);
  EXPECT_FLOAT_EQ(s.image->color.a, 1);  // the default colour, alpha included
}

// The ring is sized from a head as the camera sees it: twice as far, half as
// big, within its limits; off (scale 0) or a head behind the camera leaves it.
TEST(CrosshairTest, FittingToAHeadSizesTheRingFromTheHeadOnScreen) {
  engine::World world;
  auto* camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  engine::GameObject* go = world.CreateGameObject("Crosshair");
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->sizeDelta = {64, 64};
  auto* crosshair = go->AddComponent<Crosshair037>();
  crosshair->ManualStart(camera, true);
  const float radius = 0.18f;
  // A head of this radius at distance z covers this many pixels of height.
  auto headPixels = [&](float z) {
    return engine::Screen::height() * radius / (z * std::tan(camera->fieldOfView * 0.5f * 3.14159265f / 180));
  };

  crosshair->FitToHead({0, 0, 10}, radius);
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, 64) << "headFitScale 0 keeps the template's size";

  crosshair->headFitScale = 2;
  crosshair->headFitMin = 1;
  crosshair->headFitMax = 10000;
  struct Case {
    engine::Vector3 head;
    float expected;
  };
  const Case cases[] = {
      {{0, 0, 10}, 2 * headPixels(10)},
      {{0, 0, 20}, 2 * headPixels(20)},
      {{1, 0.5f, 10}, 2 * headPixels(10) * 0.98f},  // off centre: nearly the same
  };
  for (const Case& c : cases) {
    crosshair->FitToHead(c.head, radius);
    EXPECT_NEAR(rect->sizeDelta.x, c.expected, c.expected * 0.03f);
    EXPECT_FLOAT_EQ(rect->sizeDelta.y, rect->sizeDelta.x);
  }
  crosshair->FitToHead({0, 0, 10}, radius);
  const float near = rect->sizeDelta.x;
  crosshair->FitToHead({0, 0, -10}, radius);
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, near) << "a head behind the camera changes nothing";

  crosshair->headFitMin = 50;
  crosshair->headFitMax = 80;
  crosshair->FitToHead({0, 0, 1}, radius);
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, 80);
  crosshair->FitToHead({0, 0, 500}, radius);
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, 50);
}

// After a kick the camera has moved since the player's ray: the red look is
// kept only while a ragdoll part is still under the crosshair as drawn.
TEST(CrosshairTest, TheOnEnemyLookEndsBeforeDrawingWhenNoPartIsUnderItAnyMore) {
  engine::World world;
  world.time().fixedDeltaTime = 10;
  auto* camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  auto* target = world.CreateGameObject("Part");
  target->transform()->SetPosition({0, 0, 8});
  target->AddComponent<engine::BoxCollider>()->SetSize({1, 1, 0.5f});
  target->AddComponent<game::ActiveRagdollPart>();
  engine::PhysicsScene::Main()->Simulate(1.0f / 120);
  auto* canvas = world.CreateGameObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* go = world.CreateGameObject("Crosshair", canvas->transform());
  go->AddComponent<engine::RectTransform>();
  auto* img = world.CreateGameObject("Image", go->transform());
  img->AddComponent<engine::RectTransform>();
  auto* crosshair = go->AddComponent<Crosshair037>();
  crosshair->SetImage(img->AddComponent<engine::Image>());
  crosshair->ManualStart(camera, true);
  world.Frame(0.01f);

  crosshair->SetPosition({0, 0, 8}, {0, 0, -1});
  crosshair->OnAim();
  world.Frame(0.01f);
  EXPECT_EQ(crosshair->Image()->color.g, 0) << "still over the part: red";
  EXPECT_FLOAT_EQ(img->transform()->localScale().x, crosshair->onAimScale);

  camera->transform()->SetRotation(engine::Quaternion::Euler(-20, 0, 0));  // kicked up: sky under it
  world.Frame(0.01f);
  EXPECT_EQ(crosshair->Image()->color.g, 1);
  EXPECT_FLOAT_EQ(img->transform()->localScale().x, crosshair->offAimScale);
}

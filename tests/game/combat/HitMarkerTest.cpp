/*
 * Drives a HitMarkerManager through whole world frames and fires hits at it through the static
 * HitEventSystem. The marker is made in the first frame, so the texture has to be set before that
 * frame runs.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "game/combat/HitMarkerManager.h"
#include "game/flow/HitEvents.h"

namespace {

struct MarkerScene {
  engine::World world;
  game::HitMarkerManager* markers = nullptr;
  explicit MarkerScene(const char* texture) {
    // Frames here add up to far less than 10 s, which keeps fixed steps out of the timing.
    world.time().fixedDeltaTime = 10;
    world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
    auto* canvas = world.CreateGameObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    markers = world.CreateGameObject("Markers", canvas->transform())->AddComponent<game::HitMarkerManager>();
    markers->hitMarkerTexture = texture;
    world.Frame(0.1f);  // start: the marker is made and listens
  }
  void Run(float seconds) {
    // The slack stops rounding from adding a frame: 0.3 s gives three frames, and 0.25 s is
    // rounded up to three as well.
    for (float t = 0; t < seconds - 1e-4f; t += 0.1f) world.Frame(0.1f);
  }
};

}  // namespace

TEST(HitMarkerTest, ASecondHitMovesTheMarkerButTheFirstTimeoutStillHidesIt) {
  MarkerScene s("Textures/HitMarker.png");
  ASSERT_NE(s.markers->Marker(), nullptr);
  EXPECT_FALSE(s.markers->IsMarkerEnabled());
  game::HitEventSystem::TriggerHit({0, 0, 5});
  EXPECT_TRUE(s.markers->IsMarkerEnabled());
  s.Run(0.3f);
  game::HitEventSystem::TriggerHit({1, 0, 5});
  // Three more frames make about 0.6 s since the first hit but only 0.3 s since the second, so a
  // timeout restarted by the second hit would leave the marker showing.
  s.Run(0.25f);
  EXPECT_FALSE(s.markers->IsMarkerEnabled());  // 0.5 s after the first hit
}

TEST(HitMarkerTest, WithoutATextureThereIsNoMarkerAndHitsAreIgnored) {
  // Has to exist before the scene, whose constructor runs the frame that logs the message.
  engine::LogCounter log;
  MarkerScene s("");
  EXPECT_TRUE(log.Saw("Hit Marker Texture is not assigned!"));
  game::HitEventSystem::TriggerHit({0, 0, 5});
  EXPECT_EQ(s.markers->Marker(), nullptr);
  EXPECT_FALSE(s.markers->IsMarkerEnabled());
}

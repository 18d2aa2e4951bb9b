// The shipped layout with a self-driven enemy, run headless as the game runs
// a level: the table's own setting, fixed steps, then the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/combat/HitInfo.h"
#include "game/enemy/Enemy.h"
#include "game/enemy/Enemy034.h"
#include "game/enemy/EnemySpawn.h"
#include "game/flow/Level.h"
#include "game/flow/LevelTable.h"
#include "support/ViewRule.h"

using engine::Vector3;

namespace {

constexpr const char* kLevel = "Levels/046HA/Rooftop3";
// Fixed step in seconds; run divides a duration by it to get a number of steps, so 0.1 seconds is
// 12 steps.
constexpr float kStep = 1.0f / 120.0f;

// Points the resource root at the source assets for the length of a test and puts the old root
// back when it goes out of scope. It is declared first in both tests, so it is destroyed last,
// after the world and everything in it.
class ShippedLevel {
 public:
  ShippedLevel() {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
  }
  ~ShippedLevel() { engine::Resources::SetRoot(saved_); }

 private:
  // The member initializer runs before the constructor body, so this holds the root as it was
  // before SetRoot changed it.
  std::string saved_ = engine::Resources::Root();
};

// Distance in world space between the simulated root and the animated root, that is, how far the
// physics body has strayed from the pose it follows.
float Gap(const game::Enemy034* e) {
  return Vector3::Distance(e->physicsRoot->transform()->position(), e->animatedRoot->transform()->position());
}

}  // namespace

// Every enemy of the layout, placed or spawned, stands well inside the
// portrait view and at shooting distance.
TEST(Enemy034LevelTest, EveryEnemyOfTheLayoutStartsWellInsideTheView) {
  ShippedLevel assets;
  engine::LogCounter log;
  const game::Level* level = engine::Resources::Load<game::Level>(kLevel);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  EXPECT_NE(level->transform()->Find("Stage"), nullptr);
  std::vector<game::CameraControllerBase*> cameras;
  level->gameObject()->GetComponentsInChildren(cameras, true);
  // An assert rather than an expect, because the next lines read cameras[0].
  ASSERT_EQ(cameras.size(), 1u);
  const engine::Transform* cam = cameras[0]->transform();
  const float halfH = zvtest::PortraitHalfView(cameras[0]->settings.fov);
  std::vector<game::EnemyBase*> placed;
  std::vector<game::EnemySpawn*> markers;
  level->gameObject()->GetComponentsInChildren(placed, true);
  level->gameObject()->GetComponentsInChildren(markers, true);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_NE(dynamic_cast<game::Enemy034*>(placed[0]), nullptr);
  ASSERT_FALSE(markers.empty());
  // The placed enemy and the spawn markers go into one list, so the view and distance limits below
  // apply to both alike.
  std::vector<const engine::Transform*> enemies = {placed[0]->transform()};
  for (auto* m : markers) {
    enemies.push_back(m->transform());
    EXPECT_NE(m->transform()->Find("CameraTarget"), nullptr) << m->gameObject()->name();
  }
  for (const engine::Transform* e : enemies) {
    // The vector runs from the camera to chest height above the enemy's origin, so the angle is
    // judged at the torso and not at the feet.
    const Vector3 to = e->position() + Vector3(0, zvtest::kChestHeight, 0) - cam->position();
    EXPECT_LE(zvtest::SideAngle(to, cam->forward(), cam->right()), halfH * zvtest::kShareOfHalfView)
        << e->gameObject()->name();
    EXPECT_GT(to.magnitude(), 6.0f);
    EXPECT_LT(to.magnitude(), 25.0f);
  }
}

TEST(Enemy034LevelTest, TheLayoutRunsWithItsEnemiesUntilTheyAreShot) {
  ShippedLevel assets;
  engine::World world;
  game::LevelTable* table = game::LevelTable::Load("046HA");
  ASSERT_NE(table, nullptr);
  const game::Level* prefab = engine::Resources::Load<game::Level>(kLevel);
  ASSERT_NE(prefab, nullptr);
  // Created after the table and prefab are loaded, so the count checked at the end covers
  // instantiation, start and play, but not loading.
  engine::LogCounter log;
  game::Level* level = engine::Instantiate(prefab);
  ASSERT_NE(level, nullptr);
  // The game swaps the table's stage in, and with it the ground.
  const engine::GameObject* stage = engine::Resources::LoadTemplate("Objects/" + table->stageName);
  ASSERT_NE(stage, nullptr);
  engine::Instantiate(stage, level->transform());
  game::LevelData data;
  data.LevelSetting = &table->levelSetting;
  level->ManualStart(data);
  // Order matters here: index 0 must be the self-driven enemy and index 1 the ordinary one, as the
  // casts below rely on it.
  ASSERT_EQ(level->Enemies().size(), 2u);
  auto* self = dynamic_cast<game::Enemy034*>(level->Enemies()[0].get());
  auto* other = dynamic_cast<game::Enemy*>(level->Enemies()[1].get());
  ASSERT_NE(self, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(self->EnemyData.has_value());
  EXPECT_NE(self->EnemyData->MainCamera, nullptr);  // the player's camera
  EXPECT_EQ(self->PhysicsParts().size(), 13u);
  EXPECT_EQ(self->AnimatedParts().size(), 13u);

  // Steps the level in a fixed order: the fixed update, the physics step, the world's frame, then
  // the level's per-frame update. Adding 0.5 before the cast rounds to the nearest step, so a
  // quotient that comes out just under 12 still gives 12 steps and not 11.
  auto run = [&](float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
      level->ManualFixedUpdate(kStep, false, {});
      engine::PhysicsScene::Main()->Simulate(kStep);
      world.Frame(kStep);
      level->ManualUpdate(kStep);
    }
  };
  const Vector3 start = self->physicsRoot->transform()->position();
  float worst = 0;
  // Samples the gap every 0.1 seconds for 3 seconds and keeps the largest value, so a drift that
  // later corrects itself still fails the test.
  for (int s = 0; s < 30; ++s) {
    run(0.1f);
    worst = std::max(worst, Gap(self));
  }
  // Driven, it stands where its pose stands.
  EXPECT_LT(worst, 0.1f);
  EXPECT_LT(Vector3::Distance(self->physicsRoot->transform()->position(), start), 0.1f);
  const float headHeight = self->physicsParts.Head()->transform()->position().y;
  EXPECT_GT(headHeight, 1.2f);
  EXPECT_TRUE(self->IsAlive());
  EXPECT_FALSE(level->End);

  // A body shot slackens it for a moment; it stays up and keeps going.
  game::HitInfo body;
  body.PartType = game::PartType::Body;
  body.Direction = {0, 0, 1};
  body.ByWeapon = true;
  // The hit of 30 takes health from 100 to 70 and lowers the ceiling to 85. The 2 seconds of
  // running below leave time to heal back up to that ceiling, which is why 85 is expected and not
  // 100.
  self->physicsParts.Spine()->ReceiveDamage(30, body);
  worst = 0;
  for (int s = 0; s < 20; ++s) {
    run(0.1f);
    worst = std::max(worst, Gap(self));
  }
  EXPECT_LT(worst, 0.3f);
  EXPECT_GT(self->physicsParts.Head()->transform()->position().y, 1.2f);
  EXPECT_TRUE(self->IsAlive());
  EXPECT_NEAR(self->CurrentHealth, 85, 0.1f);
  EXPECT_EQ(self->animator->currentStateName(), "Default");

  // Worn down into the dying range: the hunched clip plays, still driven.
  self->physicsParts.LeftUpperLeg()->ReceiveDamage(70, body);
  EXPECT_TRUE(self->IsDying());
  run(0.5f);
  EXPECT_EQ(self->animator->currentStateName(), "Dying");
  EXPECT_EQ(self->OverrideController->Get("Dying"), self->dyingClip.get());
  EXPECT_TRUE(self->IsAlive());

  // Head shots finish both; the level is cleared.
  game::HitInfo head = body;
  head.PartType = game::PartType::Head;
  // Ten damage is less than the health left; the enemy dies because the hit info names the head.
  self->physicsParts.Head()->ReceiveDamage(10, head);
  other->OnReceiveDamage(500, head);
  EXPECT_FALSE(self->IsAlive());
  // Gives the level time to notice that both enemies are dead, and the body time to drop from
  // above 1.2 to below 0.6.
  run(1.5f);
  EXPECT_TRUE(level->End);
  EXPECT_TRUE(level->Cleared);
  // Nothing drives the dead body: it falls.
  EXPECT_LT(self->physicsParts.Head()->transform()->position().y, 0.6f);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

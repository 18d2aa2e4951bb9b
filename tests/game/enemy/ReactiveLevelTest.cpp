// The shipped layouts with reactive enemies, run headless as the game runs a
// level: the table's own setting (enemies may fall), fixed steps, then the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitInfo.h"
#include "game/enemy/Enemy017.h"
#include "game/flow/Level.h"
#include "game/flow/LevelTable.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

using engine::Vector3;

namespace {

constexpr float kStep = 1.0f / 120.0f;

class RunningLevel {
 public:
  explicit RunningLevel(const std::string& name) {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
    table = game::LevelTable::Load("046HA");
    if (!table) return;
    const game::Level* prefab = engine::Resources::Load<game::Level>("Levels/046HA/" + name);
    if (!prefab) return;
    level = engine::Instantiate(prefab);
    const engine::GameObject* stage = engine::Resources::LoadTemplate("Objects/" + table->stageName);
    if (stage) engine::Instantiate(stage, level->transform());
    game::LevelData data;
    data.LevelSetting = &table->levelSetting;
    level->ManualStart(data);
    for (const auto& e : level->Enemies()) {
      if (auto* r = dynamic_cast<game::Enemy017*>(e.get())) reactive.push_back(r);
    }
  }
  ~RunningLevel() { engine::Resources::SetRoot(saved_); }

  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
      level->ManualFixedUpdate(kStep, false, {});
      engine::PhysicsScene::Main()->Simulate(kStep);
      world.Frame(kStep);
      level->ManualUpdate(kStep);
    }
  }
  static game::ActiveRagdollPartBase* Part(game::Enemy017* e, game::PartType type) {
    auto* body = dynamic_cast<game::ReactiveRagdollBody*>(e->Body());
    if (!body) return nullptr;
    for (const auto& p : body->PhysicsParts()) {
      if (p && p->partType == type) return p.get();
    }
    return nullptr;
  }
  // A pistol bullet into the chest: its damage, and the push of its solid copy.
  static void Shoot(game::Enemy017* e) {
    game::ActiveRagdollPartBase* spine = Part(e, game::PartType::Body);
    if (!spine) return;
    game::HitInfo hit;
    hit.PartType = game::PartType::Body;
    hit.Direction = {0, 0, 1};
    hit.ByWeapon = true;
    spine->ReceiveDamage(35, hit);
    spine->Rigidbody->AddForce(Vector3(0, 0, 24), engine::ForceMode::Impulse);
  }

  engine::World world;
  game::LevelTable* table = nullptr;
  game::Level* level = nullptr;
  std::vector<game::Enemy017*> reactive;

 private:
  std::string saved_ = engine::Resources::Root();
};

float HeadHeightAboveFeet(game::Enemy017* e) {
  game::ActiveRagdollPartBase* head = RunningLevel::Part(e, game::PartType::Head);
  return head ? head->transform()->position().y - e->transform()->position().y : 0;
}

}  // namespace

// Each reactive enemy stands on its feet (so it may lift itself), takes a
// bullet, reels and stays up, and heals back.
TEST(ReactiveLevelTest, EveryReactiveEnemyStandsReelsFromAShotAndHeals) {
  for (const char* name : {"DockFlinch", "ParkFlinch", "StreetFlinch", "RooftopLedge"}) {
    SCOPED_TRACE(name);
    engine::LogCounter log;
    RunningLevel run(name);
    ASSERT_NE(run.level, nullptr);
    ASSERT_FALSE(run.reactive.empty());
    EXPECT_TRUE(run.table->levelSetting.IsEnemyFallDown());
    run.Run(1);
    // Standing, the feet stay on the ground: the lift is not cut on and off.
    int steps = 0, landed = 0;
    for (int i = 0; i < 120; ++i) {
      for (game::Enemy017* e : run.reactive) {
        if (!e->UsesFootSensors()) continue;
        ++steps;
        landed += e->IsLanding();
      }
      run.Run(kStep);
    }
    EXPECT_GT(steps, 0);
    EXPECT_GE(landed, steps * 95 / 100);
    std::vector<float> standing;
    for (game::Enemy017* e : run.reactive) {
      SCOPED_TRACE(e->gameObject()->name());
      EXPECT_TRUE(e->IsLanding());
      standing.push_back(HeadHeightAboveFeet(e));
      EXPECT_GT(standing.back(), 1.1f);  // the neck of a 1.7 m figure with a big head
      RunningLevel::Shoot(e);
    }
    run.Run(0.5f);
    for (game::Enemy017* e : run.reactive) EXPECT_LT(e->Health(), 1);  // suppressed by the shock
    run.Run(4);
    for (std::size_t i = 0; i < run.reactive.size(); ++i) {
      game::Enemy017* e = run.reactive[i];
      SCOPED_TRACE(e->gameObject()->name());
      EXPECT_TRUE(e->IsAlive());
      EXPECT_GT(e->Health(), 50);
      EXPECT_GT(HeadHeightAboveFeet(e), 0.9f * standing[i]);
      EXPECT_LT(dynamic_cast<game::ReactiveRagdollBody*>(e->Body())->LiftRatio(), 1);
    }
    // The other forms in these layouts stand too.
    for (const auto& e : run.level->Enemies()) {
      SCOPED_TRACE(e->gameObject()->name());
      ASSERT_NE(e->Head(), nullptr);
      EXPECT_GT(e->Head()->transform()->position().y - e->transform()->position().y, 1.1f);
      EXPECT_TRUE(e->IsAlive());
    }
    EXPECT_FALSE(run.level->End);
    EXPECT_EQ(log.Errors(), 0) << log.Last();
  }
}

// Each form the layouts use is among them: the full and the earlier
// reactive enemy, the one with face components and the healing plain one.
TEST(ReactiveLevelTest, TheLayoutsUseEveryReactiveForm) {
  int full = 0, early = 0, faced = 0, healing = 0, plain = 0;
  for (const char* name : {"DockFlinch", "ParkFlinch", "StreetFlinch", "RooftopLedge"}) {
    RunningLevel run(name);
    ASSERT_NE(run.level, nullptr);
    for (const auto& e : run.level->Enemies()) {
      const std::string type = e->GetType().name;
      full += type == "Enemy017";
      early += type == "Enemy019";
      faced += type == "Enemy016";
      healing += type == "Enemy2";
      plain += type == "Enemy";
    }
  }
  EXPECT_GE(full, 3);
  EXPECT_GE(early, 2);
  EXPECT_GE(faced, 1);
  EXPECT_GE(healing, 1);
  EXPECT_GE(plain, 3);
}

// Shot twice in quick succession on the ledge, the enemy dies and goes over its edge.
TEST(ReactiveLevelTest, TheEnemyOnTheLedgeFallsOffWhenShot) {
  engine::LogCounter log;
  RunningLevel run("RooftopLedge");
  ASSERT_NE(run.level, nullptr);
  ASSERT_EQ(run.reactive.size(), 1u);
  game::Enemy017* e = run.reactive[0];
  const float ledgeTop = e->transform()->position().y;
  EXPECT_GT(ledgeTop, 1);
  run.Run(2);
  game::ActiveRagdollPartBase* hip = RunningLevel::Part(e, game::PartType::Hip);
  ASSERT_NE(hip, nullptr);
  EXPECT_GT(hip->transform()->position().y, ledgeTop + 0.6f);
  RunningLevel::Shoot(e);
  run.Run(0.3f);
  RunningLevel::Shoot(e);
  EXPECT_FALSE(e->IsAlive());
  run.Run(4);
  EXPECT_LT(hip->transform()->position().y, ledgeTop * 0.5f);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

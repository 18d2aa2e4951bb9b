#include <gtest/gtest.h>

#include <string>

#include "engine/assets/Resources.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"
#include "game/lab/RagdollLab.h"

using game::RagdollFigures;
using game::RagdollLab;

namespace {

// The lab scene of the game's own assets, run headless at 1/120 s a step.
class LabRun {
 public:
  LabRun() : saved_(engine::Resources::Root()) {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
    engine::Physics::LoadSettings();
    scene_ = engine::SceneManager::LoadScene("Scenes/RagdollLab");
    if (!scene_) return;
    for (const auto& root : scene_->roots()) {
      if (auto* found = root->GetComponent<RagdollLab>()) lab_ = found;
    }
  }
  ~LabRun() { engine::Resources::SetRoot(saved_); }

  RagdollLab* lab() const { return lab_; }
  void RunFor(float seconds) {
    // Frames of 1/60 s: two physics steps each, as on a phone.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) world_.Frame(1.0f / 60.0f);
  }

 private:
  std::string saved_;
  engine::World world_;
  engine::Scene* scene_ = nullptr;
  RagdollLab* lab_ = nullptr;
};

}  // namespace

TEST(RagdollLabTest, EveryEnemyStandsInItsIdleForAMinute) {
  LabRun run;
  ASSERT_NE(run.lab(), nullptr);
  run.RunFor(60);
  ASSERT_EQ(run.lab()->figures().size(), 6u);
  EXPECT_NEAR(run.lab()->elapsed(), 60, 0.05);
  for (const RagdollFigures& f : run.lab()->figures()) {
    SCOPED_TRACE(f.name);
    EXPECT_GT(f.samples, 6000);
    EXPECT_LT(f.worstRootDistance, 0.1f);
    EXPECT_LT(f.meanRootDistance(), 0.05f);
    EXPECT_LT(f.meanJointError(), 10.0f);
    EXPECT_TRUE(f.upright);
  }
}

TEST(RagdollLabTest, APushedEnemySwaysAndRecovers) {
  LabRun run;
  ASSERT_NE(run.lab(), nullptr);
  run.lab()->pushAt = 2;
  run.lab()->pushImpulse = {0, 0, 60};  // N·s on the chest, toward the camera's side
  run.RunFor(8);
  for (const RagdollFigures& f : run.lab()->figures()) {
    SCOPED_TRACE(f.name);
    EXPECT_GT(f.worstRootDistanceAfterPush, 0.04f);  // it moved
    EXPECT_LT(f.rootDistanceAtEnd, 0.1f);            // and came back
    EXPECT_TRUE(f.upright);
  }
}

TEST(RagdollLabTest, AnEnemyLetGoIsOnTheFloorWithinThreeSeconds) {
  LabRun run;
  ASSERT_NE(run.lab(), nullptr);
  run.lab()->disableAt = 2;
  run.lab()->disableDuration = 1;
  run.RunFor(6);
  for (const RagdollFigures& f : run.lab()->figures()) {
    SCOPED_TRACE(f.name);
    EXPECT_GE(f.onFloorAfter, 0) << "never reached the floor";
    EXPECT_LT(f.onFloorAfter, 3.0f);
  }
}

// The level clears on the last death and moves on after its clear wait (2 s
// in the shipped groups): a player must see the body go down before that.
TEST(RagdollLabTest, AShotEnemyIsOnTheFloorBeforeTheClearWaitEnds) {
  for (game::PartType part : {game::PartType::Head, game::PartType::Body, game::PartType::Hip,
                              game::PartType::RightArm, game::PartType::LeftLeg}) {
    SCOPED_TRACE(static_cast<int>(part));
    LabRun run;
    ASSERT_NE(run.lab(), nullptr);
    run.lab()->killAt = 2;
    run.lab()->killPart = part;
    run.RunFor(4.2f);
    for (const RagdollFigures& f : run.lab()->figures()) {
      SCOPED_TRACE(f.name);
      EXPECT_GE(f.onFloorAfter, 0) << "still up";
      EXPECT_LT(f.onFloorAfter, 1.6f);
    }
  }
}

/*
 * Checks how the game's ordinary enemy starts, takes damage, goes through dying and death, and
 * picks its clips, using the real red template. OneEnemy loads and starts that enemy and collects
 * its dying, dead and level notifications in one list, so tests can compare their order as well as
 * their number. Hits go directly to the enemy, and world frames are run only where the body or the
 * animator needs time to react. The last test runs the death hooks against four enemy templates,
 * the self-driven one included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"
#include "game/enemy/Enemy.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/LevelSetting.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "engine/physics/Joint.h"

using game::Enemy;
using game::HitInfo;
using game::PartType;

namespace {

// One enemy of the game's own red template, started as a level starts it.
struct OneEnemy {
  std::string savedRoot = engine::Resources::Root();
  engine::World world;
  Enemy* enemy = nullptr;
  std::vector<std::string> events;
  // A member and not a local, because the enemy's data holds a pointer to it that must stay valid
  // after the constructor returns.
  game::LevelSetting setting;

  OneEnemy() {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
    const engine::GameObject* prefab = engine::Resources::LoadTemplate("Enemies/EnemyRed");
    // Leaves enemy null if the template cannot be loaded; Hit, body and overrideName all
    // dereference it, so a test should assert on it first.
    if (!prefab) return;
    engine::GameObject* go = engine::Instantiate(prefab, engine::Vector3{}, engine::Quaternion::identity());
    enemy = go->GetComponent<Enemy>();
    enemy->onDying.AddListener([this] { events.push_back("dying"); });
    game::EnemyData data;
    data.LevelSetting = &setting;
    data.OnDead.Add([this](const HitInfo& h) { events.push_back("level saw death by " + std::to_string(int(h.PartType))); });
    // This is the enemy's own event, apart from OnDead in the data that the level listens to. In
    // the recorded lists "dead" comes before "level saw death".
    enemy->onDead.AddListener([this](HitInfo) { events.push_back("dead"); });
    enemy->ManualStart(data);
  }
  ~OneEnemy() { engine::Resources::SetRoot(savedRoot); }

  void Hit(float damage, PartType part = PartType::Body) {
    HitInfo h;
    h.PartType = part;
    h.ByWeapon = true;
    enemy->OnReceiveDamage(damage, h);
  }
  // The cast is unchecked and holds only while the red template's body is an ActiveRagdoll.
  game::ActiveRagdoll* body() const { return static_cast<game::ActiveRagdoll*>(enemy->Body()); }
  // Returns the name of the clip now standing under a key, or an empty string if there is no
  // override controller or no clip.
  std::string overrideName(const char* key) const {
    engine::AnimationClip* c = enemy->OverrideController ? enemy->OverrideController->Get(key) : nullptr;
    return c ? c->name() : "";
  }
};

}  // namespace

TEST(EnemyTest, StartsWithFullHealthItsBodyAndItsDefaultIdle) {
  OneEnemy e;
  ASSERT_NE(e.enemy, nullptr);
  EXPECT_FLOAT_EQ(e.enemy->CurrentHealth, 100);
  ASSERT_NE(e.body(), nullptr);
  EXPECT_TRUE(e.body()->IsEnabledSync());
  EXPECT_EQ(e.body()->OwningEnemy(), e.enemy);
  EXPECT_EQ(e.overrideName("Default"), "Idle1");
  EXPECT_TRUE(e.enemy->IsAlive());
  // Kept without the base start, so later death handlers can join it.
  EXPECT_TRUE(e.enemy->EnemyData.has_value());
}

TEST(EnemyTest, DyingThenDeadLatchOnceEach) {
  struct Case {
    const char* name;
    std::vector<float> hits;
    std::vector<std::string> events;
  };
  // With 100 health, 50 and 40 leave 10, which raises dying, and the last 10 kills. A single 150
  // passes both limits at once and must still raise dying before dead. No frames run between hits.
  const Case cases[] = {
      {"worn down", {50, 40, 10}, {"dying", "dead", "level saw death by 1"}},
      {"dying on the second hit only", {50, 40}, {"dying"}},
      {"one big hit runs both in order", {150}, {"dying", "dead", "level saw death by 1"}},
      {"hits after death change nothing", {150, 30, 30}, {"dying", "dead", "level saw death by 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneEnemy e;
    ASSERT_NE(e.enemy, nullptr);
    for (float h : c.hits) e.Hit(h);
    EXPECT_EQ(e.events, c.events);
    // A list with a death in it has three entries and one without has a single entry, so fewer
    // than two means still alive.
    EXPECT_EQ(e.enemy->IsAlive(), c.events.size() < 2);
  }
}

TEST(EnemyTest, AHeadShotDropsTheBodyAtOnceOtherHitsLetItSag) {
  for (PartType part : {PartType::Head, PartType::RightArm}) {
    SCOPED_TRACE(int(part));
    OneEnemy e;
    ASSERT_NE(e.enemy, nullptr);
    e.world.Frame(1.0f / 60);
    e.Hit(200, part);
    // The horizontal hold on the body is released within the hit itself, for both parts, before
    // any frame runs.
    EXPECT_FALSE(e.body()->IsEnabledXZPid());
    e.world.Frame(1.0f / 60);
    // Head: the joints slacken on the next frame; an arm keeps the pose for deadDuration.
    EXPECT_EQ(e.body()->IsEnabledSync(), part != PartType::Head);
    // Seventy frames at 60 a second are about 1.17 seconds, enough for the sagging body to let go
    // as well.
    for (int i = 0; i < 70; ++i) e.world.Frame(1.0f / 60);
    EXPECT_FALSE(e.body()->IsEnabledSync());
  }
}

TEST(EnemyTest, DeathClipsComeFromThePartThatWasHit) {
  OneEnemy e;
  ASSERT_NE(e.enemy, nullptr);
  e.enemy->deadByLeftLegClips.clear();
  // Leaves 15 of 100 health: dying, but not dead, so the dying clip is set before the leg hit
  // finishes it.
  e.Hit(85, PartType::Body);
  EXPECT_EQ(e.overrideName("Dying"), "DyingHunch");
  e.Hit(60, PartType::LeftLeg);
  // No left-leg clips: the key keeps its clip, the death still happens.
  EXPECT_EQ(e.overrideName("Left Leg Death"), "Left Leg Death");
  EXPECT_EQ(e.events.back(), "level saw death by 6");

  // A second enemy while the first still exists. It is destroyed first and restores the root it
  // found, then the first restores the original one.
  OneEnemy head;
  head.Hit(200, PartType::Head);
  EXPECT_EQ(head.overrideName("Head Death"), "DeathHead");
  head.world.Frame(1.0f / 60);
  // Either answer is accepted, since after one frame the animator may still be blending. The state
  // is called Body Death even for a head shot; the part only decides which clip is used.
  EXPECT_TRUE(head.enemy->animator->GetCurrentAnimatorStateInfo().IsName("Body Death") ||
              head.enemy->animator->IsInTransition());
}

TEST(EnemyTest, ADeathByNoPartIsAFaultThatStopsBeforeTheLevelHears) {
  OneEnemy e;
  ASSERT_NE(e.enemy, nullptr);
  // Created after the enemy has started, so it counts only what the hit logs.
  engine::LogCounter log;
  e.Hit(200, PartType::None);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
  EXPECT_TRUE(log.Saw("Parameter 'type'"));
  EXPECT_FALSE(e.enemy->IsAlive());
  // The fault comes after dying was raised but before the death events, so neither "dead" nor the
  // level's entry appears, even though the enemy already counts as dead.
  EXPECT_EQ(e.events, (std::vector<std::string>{"dying"}));
  EXPECT_FALSE(e.body()->IsEnabledXZPid());  // the body was let go already
}

TEST(EnemyTest, GrabAndHatWithoutTheirPiecesDoNothing) {
  OneEnemy e;
  ASSERT_NE(e.enemy, nullptr);
  std::size_t before = e.enemy->transform()->childCount();
  e.enemy->Grab(nullptr, true);
  e.enemy->SetHat(nullptr);
  // The first Grab lacked an object; now there is an object but no hand to hold it, so the other
  // missing piece is tried.
  e.enemy->rightHandTransform = nullptr;
  engine::GameObject* prop = e.world.CreateGameObject("Prop");
  e.enemy->Grab(prop, true);
  EXPECT_EQ(e.enemy->transform()->childCount(), before);
  EXPECT_EQ(e.enemy->Head()->gameObject()->GetComponent<engine::FixedJoint>(), nullptr);
}

// The level joins its target-mark hook after the enemy has started; every
// enemy template of the game must then call it once on death, and not after
// the hook is removed.
TEST(EnemyTest, DeathHandlersJoinedAfterStartHearTheDeathOfEveryEnemyKind) {
  std::string savedRoot = engine::Resources::Root();
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  engine::LayerMask::LoadSettings();
  for (const char* path : {"Enemies/EnemyRed", "Enemies/EnemyBlue", "Enemies/EnemyFat", "Enemies/EnemySelfDriven"}) {
    for (bool removed : {false, true}) {
      SCOPED_TRACE(std::string(path) + (removed ? " with the hook removed" : ""));
      // A new world for each combination, so no enemy or handler carries over to the next.
      engine::World world;
      const engine::GameObject* prefab = engine::Resources::LoadTemplate(path);
      ASSERT_NE(prefab, nullptr);
      engine::GameObject* go = engine::Instantiate(prefab, engine::Vector3{}, engine::Quaternion::identity());
      auto* enemy = go->GetComponent<game::EnemyBase>();
      ASSERT_NE(enemy, nullptr);
      game::LevelSetting setting;
      game::EnemyData data;
      data.LevelSetting = &setting;
      int levelSaw = 0, hookSaw = 0;
      data.OnDead.Add([&](const HitInfo&) { ++levelSaw; });
      enemy->ManualStart(data);
      world.Frame(1.0f / 60);
      // Joined after the start, unlike levelSaw, whose handler was already in the data. Removing
      // the hook by its id must silence only this one, so levelSaw stays at 1 in both runs.
      int id = enemy->SetOnDie([&](const HitInfo&) { ++hookSaw; });
      EXPECT_NE(id, 0);
      if (removed) enemy->RemoveOnDie(id);
      HitInfo hit;
      hit.PartType = PartType::Body;
      hit.ByWeapon = true;
      enemy->OnReceiveDamage(10000, hit);
      enemy->OnReceiveDamage(10000, hit);  // a dead enemy does not die again
      EXPECT_FALSE(enemy->IsAlive());
      EXPECT_EQ(levelSaw, 1);
      EXPECT_EQ(hookSaw, removed ? 0 : 1);
    }
  }
  engine::Resources::SetRoot(savedRoot);
}

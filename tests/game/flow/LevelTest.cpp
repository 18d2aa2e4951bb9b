/*
 * Runs a Level in a small scene and checks enemy collection, clearing, hit stop, coins and the
 * target crosshair. LevelScene builds the world, player, input and crosshair; a test adds enemies,
 * markers or templates and changes the setting, and only then calls Start, because the level
 * gathers its enemies there. After that, frames are advanced by hand and deaths come from
 * TestEnemy::Kill, which reports to the level through OnDie.
 */
#include <gtest/gtest.h>

#include <optional>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Graphic.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerBase.h"
#include "game/enemy/EnemyBase.h"
#include "game/economy/MoneySystem.h"
#include "engine/core/Log.h"
#include "game/camera/CameraTarget.h"
#include "game/enemy/EnemySpawn.h"
#include "game/flow/Level.h"
#include "game/flow/LevelSetting.h"
#include "game/flow/TimeManager.h"

using game::EnemyBase;
using game::EnemyType;
using game::HitInfo;
using game::Level;
using game::PartType;

namespace {

// An enemy that keeps the level's record, as the fuller enemies do, and dies when told.
class TestEnemy : public EnemyBase {
  // Clearing alive directly gives a death that nobody is told about, while Kill also reports it;
  // the tests use both ways.
  ZV_TYPE(TestEnemy, EnemyBase)

 public:
  bool alive = true;
  std::string tag;
  bool IsAlive() override { return alive; }
  void Kill(PartType part, bool byWeapon) {
    // Cleared before OnDie, so whatever reacts to the death already finds IsAlive false.
    alive = false;
    HitInfo h;
    h.PartType = part;
    h.ByWeapon = byWeapon;
    OnDie(h);
  }
};

class TestPlayer : public game::PlayerBase {
  // Counts calls in place of real player behaviour. Only ManualStart still runs the base version,
  // so the base start code is part of these tests while its updates are not.
  ZV_TYPE(TestPlayer, game::PlayerBase)

 public:
  int starts = 0, updates = 0, steps = 0;
  void ManualStart(const game::PlayerData& d) override {
    PlayerBase::ManualStart(d);
    ++starts;
  }
  void ManualUpdate(float) override { ++updates; }
  void ManualFixedUpdate(float, bool, engine::Vector2) override { ++steps; }
};

// The tag is described as a field because the spawn tests read it back from copies to tell which
// template they came from.
ZV_DEFINE_TYPE(TestEnemy)
void TestEnemy::Describe(engine::Fields<TestEnemy>& f) { f.Field("tag", &TestEnemy::tag); }
ZV_DEFINE_TYPE(TestPlayer)
void TestPlayer::Describe(engine::Fields<TestPlayer>&) {}

template <class T>
T* Add(engine::GameObject* go) {
  // The game object takes ownership, and the returned pointer is only borrowed. The static_cast
  // relies on AddComponent handing back the component it was given.
  return static_cast<T*>(go->AddComponent(std::unique_ptr<engine::Component>(new T())));
}

struct LevelScene {
  engine::World world;
  game::LevelSetting setting;
  engine::GameObject* root = nullptr;
  Level* level = nullptr;
  TestPlayer* player = nullptr;
  Zorvane::FullScreenInputHandler* input = nullptr;
  game::Crosshair037* crosshair = nullptr;
  game::TimeManager* time = nullptr;
  // Owns the cloned enemies that setting.enemyPrefabs points to, so an entry must stay here as
  // long as the level may spawn from it.
  std::vector<std::unique_ptr<engine::GameObject>> templates;

  LevelScene() {
    world.time().fixedDeltaTime = 10;  // frames here run no fixed steps
    root = world.CreateGameObject("Level");
    level = root->AddComponent<Level>();
    auto* p = world.CreateGameObject("Player", root->transform());
    player = Add<TestPlayer>(p);
    auto* ui = world.CreateGameObject("Input");
    input = ui->AddComponent<Zorvane::FullScreenInputHandler>();
    auto* ch = world.CreateGameObject("Crosshair");
    crosshair = ch->AddComponent<game::Crosshair037>();
    crosshair->SetImage(world.CreateGameObject("Image", ch->transform())->AddComponent<engine::Image>());
    time = world.CreateGameObject("Time")->AddComponent<game::TimeManager>();
    setting.hitStopDuration = 0.1f;
    setting.hitStopTimeScale = 0.2f;
  }
  // Puts the enemy below the level's root, where Start looks for it. One placed after Start would
  // not be in that collection.
  TestEnemy* Placed(const std::string& name, engine::Vector3 at) {
    auto* go = world.CreateGameObject(name, root->transform());
    go->transform()->SetPosition(at);
    auto* e = Add<TestEnemy>(go);
    e->tag = name;
    return e;
  }
  // A marker's camera target is what the camera turns to; none when absent.
  void Marker(EnemyType type, engine::Vector3 at, std::optional<bool> cameraTargetActive = std::nullopt) {
    auto* go = world.CreateGameObject("Spawn", root->transform());
    go->transform()->SetPosition(at);
    go->AddComponent<game::EnemySpawn>()->enemyType = type;
    if (cameraTargetActive) {
      auto* t = world.CreateGameObject("CameraTarget", go->transform())->AddComponent<game::CameraTarget016>();
      t->SetActive(*cameraTargetActive);
    }
  }
  // Builds the enemy live, clones it as a template and destroys the live one, so that only the
  // clone remains to be spawned. The clone has to be taken first.
  void Template(EnemyType type, const std::string& tag, bool withCameraTarget = false) {
    engine::GameObject* live = world.CreateGameObject("Template " + tag);
    Add<TestEnemy>(live)->tag = tag;
    if (withCameraTarget) world.CreateGameObject("CameraTarget", live->transform())->AddComponent<game::CameraTarget016>();
    templates.push_back(engine::CloneTemplate(live));
    engine::DestroyImmediate(live);
    setting.enemyPrefabs.push_back({templates.back()->GetComponent<EnemyBase>(), type});
  }
  void Start(int levelIndex = 0) {
    game::LevelData data;
    data.LevelSetting = &setting;
    data.Crosshair = crosshair;
    data.TimeManager = time;
    data.Input = input;
    data.LevelIndex = levelIndex;
    level->ManualStart(data);
  }
  // The cast is unchecked and valid only because every enemy in these scenes is a TestEnemy. The
  // index counts dead enemies too, since they keep their place in the list.
  TestEnemy* enemy(std::size_t i) const { return static_cast<TestEnemy*>(level->Enemies()[i].get()); }
  void Press(bool down) {
    auto& p = static_cast<Zorvane::FullScreenInputHandler::Pointer&>(input->MainPointer());
    if (down) {
      p.OnDown({100, 100}, 1);
    } else {
      p.OnUp();
    }
  }
  void Frames(float seconds) {
    // Steps of 0.05 s, so 2.9 s is 58 frames and 0.15 s is 3. The small margin keeps rounding in t
    // from adding an extra frame at the end. The level is updated separately, after the world.
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
      world.Frame(0.05f);
      level->ManualUpdate(0.05f);
    }
  }
};

}  // namespace

TEST(LevelTest, PlacedEnemiesComeFirstThenSpawnedOnesInMarkerOrder) {
  LevelScene s;
  s.Template(EnemyType::Normal, "normal copy");
  s.Template(EnemyType::Fat, "fat copy");
  s.Placed("A", {0, 0, 5});
  s.Marker(EnemyType::Fat, {1, 0, 5});
  s.Marker(EnemyType::Robot, {2, 0, 5});  // no template of this kind: skipped
  s.Placed("B", {3, 0, 5});
  s.Marker(EnemyType::Normal, {4, 0, 5});
  s.Start();
  ASSERT_EQ(s.level->Enemies().size(), 4u);
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < 4; ++i) tags.push_back(s.enemy(i)->tag);
  // Marker order decides, not template order: the fat marker was made before the normal one
  // although the normal template was added first. The robot marker has no template and adds no
  // entry.
  EXPECT_EQ(tags, (std::vector<std::string>{"A", "B", "fat copy", "normal copy"}));
  EXPECT_NEAR(s.enemy(2)->transform()->position().x, 1, 1e-5);
  EXPECT_EQ(s.enemy(2)->transform()->parent(), s.root->transform());
  std::vector<game::EnemySpawn*> markers;
  s.root->GetComponentsInChildren(markers, true);
  // Start switches the markers off once they have been used.
  for (auto* m : markers) EXPECT_FALSE(m->gameObject()->activeSelf());
  EXPECT_EQ(s.player->starts, 1);
  ASSERT_TRUE(s.enemy(0)->EnemyData.has_value());
  EXPECT_EQ(s.enemy(0)->EnemyData->LevelSetting, &s.setting);
}

TEST(LevelTest, ASpawnedEnemysCameraTargetTakesItsMarkersFlagAndAMissingOneIsReported) {
  LevelScene s;
  s.Template(EnemyType::Normal, "copy", true);
  s.Marker(EnemyType::Normal, {1, 0, 5}, false);
  s.Marker(EnemyType::Normal, {2, 0, 5}, true);
  s.Marker(EnemyType::Normal, {3, 0, 5});
  engine::LogCounter log;
  s.Start();
  ASSERT_EQ(s.level->Enemies().size(), 3u);
  auto target = [&](std::size_t i) { return s.enemy(i)->gameObject()->GetComponentInChildren<game::CameraTargetBase>(true); };
  ASSERT_NE(target(0), nullptr);
  EXPECT_FALSE(target(0)->IsActive());
  EXPECT_TRUE(target(1)->IsActive());
  // Only the third marker has no camera target, so exactly one error is expected, and its enemy is
  // spawned all the same.
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Saw("no camera target")) << log.Last();
}

TEST(LevelTest, TheLastDeathClearsTheLevelAndOnlyAWeaponHeadShotStopsTime) {
  struct Case {
    PartType part;
    bool byWeapon;
    bool hitStop;
  };
  // The first case meets both conditions. The other two each drop one, so a check that tests only
  // the part or only the weapon fails.
  for (const Case& c : {Case{PartType::Head, true, true}, Case{PartType::Head, false, false},
                        Case{PartType::Body, true, false}}) {
    SCOPED_TRACE(std::to_string(int(c.part)) + (c.byWeapon ? " by weapon" : " by other"));
    LevelScene s;
    auto* a = s.Placed("A", {0, 0, 5});
    auto* b = s.Placed("B", {1, 0, 5});
    s.Start();
    s.world.Frame(0.02f);
    a->Kill(PartType::Body, true);
    s.world.Frame(0.02f);
    EXPECT_FALSE(s.level->End);
    b->Kill(c.part, c.byWeapon);
    // The hit stop begins inside the death call itself, before another frame runs, while End is
    // only expected after the next frame.
    EXPECT_EQ(s.time->IsPaused(), c.hitStop);
    s.world.Frame(0.02f);
    EXPECT_TRUE(s.level->End);
    EXPECT_TRUE(s.level->Cleared);
  }
}

TEST(LevelTest, EveryDeathPaysCoinsHeadsTwice) {
  LevelScene s;
  s.setting.enableMoneySystem = true;
  auto* money = s.world.CreateGameObject("Money")->AddComponent<game::MoneySystem>();
  auto* a = s.Placed("A", {0, 0, 5});
  auto* b = s.Placed("B", {1, 0, 5});
  // Filled by hand without crosshair, time manager or input, so the level has to cope with those
  // being null, even on a head shot.
  game::LevelData data;
  data.LevelSetting = &s.setting;
  data.MoneySystem = money;
  s.level->ManualStart(data);
  a->Kill(PartType::Head, false);  // by other means too
  // A head pays 40 and another part 20, so the total after the leg shot is 60. How the enemy died
  // makes no difference to coins, unlike the hit stop.
  EXPECT_EQ(money->MoneyAmount, 40);
  b->Kill(PartType::LeftLeg, true);
  EXPECT_EQ(money->MoneyAmount, 60);
}

TEST(LevelTest, ALevelWithNoEnemiesIsClearedAtOnce) {
  LevelScene s;
  s.Start();
  // No death will ever be reported here, so clearing cannot depend on a death alone.
  s.world.Frame(0.02f);
  EXPECT_TRUE(s.level->End && s.level->Cleared);
}

TEST(LevelTest, TheTargetCrosshairMarksTheNearestLivingEnemyEarlierOnATie) {
  LevelScene s;
  s.Placed("far", {0, 0, 9});
  auto* first = s.Placed("first at 5", {3, 0, 4});
  s.Placed("second at 5", {-3, 0, 4});
  s.Start();
  // The player stands at the origin: (3, 0, 4) and (-3, 0, 4) are both 5 away and beat the one at
  // 9. On equal distance the enemy earlier in the list wins.
  s.level->ShowTargetCrosshair(0);
  EXPECT_EQ(s.level->TargetEnemy(), first);
  EXPECT_TRUE(s.crosshair->isBlinking());
  EXPECT_FALSE(s.crosshair->canFollowPoint());
  first->Kill(PartType::Body, true);  // its death takes the mark away
  // The mark is dropped and does not jump to the next enemy; another call is needed to mark that
  // one.
  EXPECT_EQ(s.level->TargetEnemy(), nullptr);
  EXPECT_FALSE(s.crosshair->isBlinking());
  s.level->ShowTargetCrosshair(0);
  EXPECT_EQ(s.enemy(2)->tag, "second at 5");
  EXPECT_EQ(s.level->TargetEnemy(), s.enemy(2));
}

TEST(LevelTest, TheIdleHintComesAfterItsDurationGoesOnTouchAndComesBack) {
  LevelScene s;
  s.setting.enableUnControlToShowTargetCrosshair = true;
  s.setting.unControlShowTargetCrosshairDuration = 3;
  s.Placed("A", {0, 0, 5});
  s.Start();
  s.Frames(2.9f);
  EXPECT_FALSE(s.level->HasShownTargetCrosshair());
  // The timer has now run 3.05 s, past the duration of 3.
  s.Frames(0.15f);
  EXPECT_TRUE(s.level->HasShownTargetCrosshair());
  s.Press(true);
  s.Frames(1.0f);
  EXPECT_FALSE(s.level->HasShownTargetCrosshair());
  // A held touch keeps the timer at zero, so the full 3 s start again from the release and not
  // from the press.
  EXPECT_FLOAT_EQ(s.level->UnControlTimer(), 0);
  s.Press(false);
  s.Frames(2.9f);
  EXPECT_FALSE(s.level->HasShownTargetCrosshair());
  s.Frames(0.15f);
  EXPECT_TRUE(s.level->HasShownTargetCrosshair());
}

TEST(LevelTest, TheStartHintReachesLevelsUpToItsIndex) {
  for (int index : {0, 1}) {
    LevelScene s;
    s.setting.showTargetCrosshair = true;
    s.setting.showTargetCrosshairLevelIndex = 0;
    s.Placed("A", {0, 0, 5});
    s.Start(index);
    // The limit is inclusive: with a limit of 0, level 0 shows the hint and level 1 does not.
    EXPECT_EQ(s.level->HasShownTargetCrosshair(), index == 0) << index;
  }
}

TEST(LevelTest, GetTransformFindsTheEnclosingLevelOrNone) {
  LevelScene s;
  auto* deep = s.world.CreateGameObject("Deep", s.player->transform());
  // Climbs through several parents, from Deep by way of the player to the object that carries the
  // Level.
  EXPECT_EQ(Level::GetTransform(deep->transform()), s.root->transform());
  auto* outside = s.world.CreateGameObject("Outside");
  EXPECT_EQ(Level::GetTransform(outside->transform()), nullptr);
}

// An enemy may die without passing its death to the record (a kind that does
// not forward it, or one removed from the scene): the mark still goes within
// a frame, and with a death that is heard it goes at once.
TEST(LevelTest, TheMarkGoesWhenItsEnemyDiesHeardOrNot) {
  for (bool heard : {true, false}) {
    SCOPED_TRACE(heard ? "death heard" : "silent death");
    LevelScene s;
    s.setting.showTargetCrosshair = true;
    s.setting.showTargetCrosshairLevelIndex = 0;
    TestEnemy* a = s.Placed("A", {0, 0, 5});
    s.Placed("B", {0, 0, 9});
    s.Start();
    ASSERT_EQ(s.level->TargetEnemy(), a);
    if (heard) {
      a->Kill(PartType::Body, true);
      EXPECT_FALSE(s.level->HasShownTargetCrosshair());
    } else {
      // No OnDie follows, so the level can only notice by checking its marked enemy during the
      // frame.
      a->alive = false;
      s.Frames(0.05f);
      EXPECT_FALSE(s.level->HasShownTargetCrosshair());
    }
    // B is still alive at 9, yet the mark does not pass to it in either case.
    EXPECT_EQ(s.level->TargetEnemy(), nullptr);
    EXPECT_FALSE(s.crosshair->isBlinking());
  }
}

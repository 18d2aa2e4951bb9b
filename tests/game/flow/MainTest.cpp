/*
 * Plays the real game scene headless and compares the stored record, the running level and the
 * weapon objects with what a given save should lead to. A test that plays makes a Profile, the
 * folder that holds the save, and then a GameRun on it, which loads the scene and drives it frame
 * by frame. A save is prepared through the constructor's callback, because the scene reads the
 * store as it starts. What a run stored reaches the next one through the preferences file, which
 * the GameRun destructor writes, so the Profile has to outlive its runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/DataDir.h"
#include "engine/render/MeshRenderer.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "framework/service/SystemService.h"
#include "framework/sound/SoundManager.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/Level.h"
#include "game/flow/LevelTable.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/economy/WeaponSelect.h"
#include "game/flow/Main.h"
#include "game/flow/WeaponNameLabel.h"

namespace fs = std::filesystem;
using game::Main;

namespace {

// The value under this key is JSON text, and its "userData" member is a string that holds JSON
// text again. That is why reading progress takes two parses, one in Record and one in UserData.
constexpr const char* kRecordKey = "Zorvane.HyperCasual.SystemService.SaveData";

// A data folder and store that outlive one run of the game, as a player's do.
struct Profile {
  // The process id keeps test programs that run side by side apart, and the test name does so
  // within one program. The name comes from the running test, so a Profile can only be made inside
  // one.
  fs::path dir = fs::temp_directory_path() / ("zv-main-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Profile() {
    // A folder left by an interrupted run with the same process id would otherwise be read as a
    // player's save.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // Declare the Profile before any GameRun on it: locals die in reverse order, and the run still
  // saves into this folder as it ends.
  ~Profile() { fs::remove_all(dir); }
  std::string prefsPath() const { return (dir / "prefs.db").string(); }
};

// One run of the game scene of the real assets, headless.
class GameRun {
 public:
  // The callback gets the store after it has become the global instance but before the world
  // exists, so what it writes is in place when the scene first looks.
  explicit GameRun(const Profile& profile, std::function<void(engine::Preferences&)> before = {})
      : savedRoot_(engine::Resources::Root()), prefs_(profile.prefsPath()) {
    // The root is switched before the settings and the scene are loaded, so that these come from
    // the source assets.
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
    engine::Physics::LoadSettings();
    engine::SetDataDir(profile.dir.string());
    engine::Preferences::SetInstance(&prefs_);
    if (before) before(prefs_);
    world_ = std::make_unique<engine::World>();
    events_ = std::make_unique<engine::EventSystem>(*world_);
    engine::SceneManager::LoadScene("Game");
    main_ = engine::FindObjectOfType<Main>(*world_);
  }
  ~GameRun() {
    // The event system holds on to the world, so it goes first. The store is saved only after both
    // are gone, which keeps anything written during their teardown, and the global pointer is
    // cleared before prefs_ itself is destroyed.
    events_.reset();
    world_.reset();
    prefs_.Save();
    engine::Preferences::SetInstance(nullptr);
    engine::SetDataDir("");
    engine::Resources::SetRoot(savedRoot_);
  }
  Main* main() const { return main_; }
  // Each frame is 1/60 s, so 60 frames are one second of play and 120 are two.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Frame(1.0f / 60);
  }
  engine::Preferences& prefs() { return prefs_; }
  engine::Json Record() const { return engine::Json::parse(prefs_.GetString(kRecordKey, "{}")); }
  // A record without user data gives a null value instead of a parse error, since empty text is
  // not valid JSON.
  engine::Json UserData() const {
    std::string text = Record().value("userData", std::string());
    return text.empty() ? engine::Json() : engine::Json::parse(text);
  }

 private:
  std::string savedRoot_;
  engine::Preferences prefs_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<engine::EventSystem> events_;
  Main* main_ = nullptr;
};

}  // namespace

TEST(MainTest, AFirstStartDrawsTheGroupsLoadsLevelZeroWithItsEnemiesAndStoresTheRecord) {
  Profile profile;
  engine::Json groups;
  {
    GameRun run(profile);
    ASSERT_NE(run.main(), nullptr);
    engine::LogCounter log;
    run.Frames(120);
    EXPECT_EQ(log.Errors(), 0) << log.Last();
    ASSERT_NE(run.main()->Table(), nullptr);
    EXPECT_EQ(run.main()->Table()->name(), "046HA");
    ASSERT_NE(run.main()->RunningLevel(), nullptr);
    EXPECT_EQ(run.main()->CurrentLevelIndex(), 0);
    EXPECT_EQ(run.main()->LevelsStarted(), 1);
    // Default table: 1/120 s steps, and a 0.2 s warm-up in one frame.
    EXPECT_EQ(run.main()->WarmupSteps(), 24);
    const auto& enemies = run.main()->RunningLevel()->Enemies();
    ASSERT_FALSE(enemies.empty());
    for (const auto& e : enemies) EXPECT_TRUE(e->IsAlive());
    ASSERT_NE(Zorvane::SoundManager::Instance, nullptr);
    EXPECT_EQ(Zorvane::SoundManager::Instance->BgmName(), "Music_Main");  // the music loop runs
    // Kept outside the inner block, so the second run can be compared with it after the first has
    // ended and saved.
    groups = run.Record()["testGroupValues"];
    EXPECT_EQ(groups.size(), 4u);
    EXPECT_EQ(run.UserData()["levelIndex"], 0);
  }
  {
    // This run opens the same file. Groups drawn afresh on each start would most likely differ
    // from the first draw.
    GameRun again(profile);
    again.Frames(5);
    EXPECT_EQ(again.Record()["testGroupValues"], groups);  // drawn once
  }
}

TEST(MainTest, TheOlderStoredLevelIndexWinsWhenItIsFurther) {
  Profile profile;
  // Only the older plain key is set and there is no record, so the 7 has to be taken from that key
  // and then copied into the user data.
  GameRun run(profile, [](engine::Preferences& p) { p.SetInt("levelIndex", 7); });
  run.Frames(5);
  EXPECT_EQ(run.main()->CurrentLevelIndex(), 7);
  EXPECT_EQ(run.UserData()["levelIndex"], 7);
  EXPECT_EQ(run.main()->RunningLevel()->gameObject()->name(), "Dock2");
}

TEST(MainTest, ADamagedRecordIsReportedAndReplacedAndTheGameStillStarts) {
  Profile profile;
  // The counter is made before the run, so an exception logged while the scene is still loading
  // counts as well.
  engine::LogCounter log;
  GameRun run(profile, [](engine::Preferences& p) { p.SetString(kRecordKey, "{\"totalPlayTime\": 3, broken"); });
  run.Frames(5);
  EXPECT_GE(log.Count(engine::LogType::Exception), 1);
  ASSERT_NE(run.main()->RunningLevel(), nullptr);
  // Record parses the stored text again, so this also shows that the broken JSON has been replaced
  // by a readable record.
  EXPECT_TRUE(run.Record().contains("testGroupValues"));
  EXPECT_EQ(run.UserData()["levelIndex"], 0);
}

TEST(MainTest, ClearingTheFurthestLevelMovesBothIndexesAfterTheClearWait) {
  Profile profile;
  GameRun run(profile);
  run.Frames(5);
  run.main()->RunningLevel()->ForceClear();
  // One second of the two has passed. The clear is counted at once, while the index still names
  // the old level.
  run.Frames(60);  // within the 2 s clear wait
  EXPECT_EQ(run.main()->CurrentLevelIndex(), 0);
  EXPECT_EQ(run.main()->LevelsCleared(), 1);
  // Together with the 60 frames before, this makes 150 frames or 2.5 s, which leaves half a second
  // beyond the wait for the next level to start.
  run.Frames(90);
  EXPECT_EQ(run.main()->CurrentLevelIndex(), 1);
  EXPECT_EQ(run.UserData()["levelIndex"], 1);
  EXPECT_EQ(run.main()->LevelsStarted(), 2);
  EXPECT_EQ(run.main()->RunningLevel()->gameObject()->name(), "Rooftop2");
}

TEST(MainTest, LevelMoveRequestsMoveTheIndexAndOnlyForwardOnesSave) {
  struct Case {
    int start, request, index, saved;
    const char* level;
  };
  const Case cases[] = {
      {4, +1, 5, 5, "Street2"},
      {4, -1, 3, 4, "Warehouse2"},
      {0, -1, -1, 0, nullptr},  // wraps to the last name of the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.request));
    // The cases share one folder name, because it is built from the test's name. Each Profile
    // removes the folder at the end of its round, so no case sees the save of the one before.
    Profile profile;
    GameRun run(profile, [&](engine::Preferences& p) { p.SetInt("levelIndex", c.start); });
    run.Frames(3);
    run.main()->RequestLevelMove(c.request);
    run.Frames(3);
    EXPECT_EQ(run.main()->CurrentLevelIndex(), c.index);
    EXPECT_EQ(run.UserData()["levelIndex"], c.saved);
    const std::string& last = run.main()->Table()->levelNames.back();
    // Table names are paths and the object carries only the last part. For a name without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string expected = c.level ? c.level : last.substr(last.rfind('/') + 1);
    EXPECT_EQ(run.main()->RunningLevel()->gameObject()->name(), expected);
  }
}

TEST(MainTest, TheLevelsStageIsTheSharedStageInTheLevelsColourWithItsPropsKept) {
  Profile profile;
  GameRun run(profile);
  run.Frames(3);
  game::Level* level = run.main()->RunningLevel();
  ASSERT_NE(level, nullptr);
  engine::Transform* t = level->transform();
  int stages = 0;
  // Each comparison adds 0 or 1. A level that kept a stage of its own beside the shared one would
  // give 2.
  for (int i = 0; i < t->childCount(); ++i) stages += t->GetChild(i)->gameObject()->name().find("Stage") != std::string::npos;
  EXPECT_EQ(stages, 1);
  engine::Transform* stage = t->Find("Stage");
  ASSERT_NE(stage, nullptr);
  EXPECT_NE(stage->Find("Ground Collider"), nullptr);  // the shared stage's own parts
  auto* renderer = stage->gameObject()->GetComponent<engine::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(engine::Resources::PathOf(renderer->material.get()), "Materials/StageRooftop");  // the level's colour
  EXPECT_NE(t->Find("Props/Crate"), nullptr);
}

TEST(MainTest, AnOldFormatSaveGainsItsWeaponNamesAndIsStoredBeforePlay) {
  Profile profile;
  engine::Json record;
  // One weapon is stored by name and three only by instance id. The ids have to become names,
  // giving 1 + 3 = 4 entries, and the old list must end up empty so that they are not converted
  // again.
  record["userData"] = R"({"unlockedWeaponPrefabPath": ["Knife"],
                           "unlockedWeapons": [{"instanceID": 1}, {"instanceID": 2}, {"instanceID": 3}]})";
  GameRun run(profile, [&](engine::Preferences& p) { p.SetString(kRecordKey, record.dump()); });
  run.Frames(2);
  engine::Json saved = run.UserData();
  EXPECT_EQ(saved["unlockedWeaponPrefabPath"], (engine::Json{"Knife", "Pistol", "UZI", "AK"}));
  EXPECT_TRUE(saved["unlockedWeapons"].empty());
  EXPECT_EQ(run.main()->WeaponList()->Length(), 4);
}

TEST(MainTest, SavedWeaponsLoadAgainOnTheNextRun) {
  // The names as a run that won two rewards stores them.
  Profile profile;
  engine::Json record;
  // The selected index counts from zero, so 2 means "Shotgun". The record stores short names,
  // while the asset loaded for this one is "Weapons/Shotgun_Shotgun".
  record["userData"] = R"({"levelIndex": 3, "reachedRewardIndex": 2, "selectedWeaponIndex": 2,
                           "unlockedWeaponPrefabPath": ["Pistol", "UZI", "Shotgun"]})";
  engine::LogCounter log;
  GameRun run(profile, [&](engine::Preferences& p) { p.SetString(kRecordKey, record.dump()); });
  run.Frames(2);
  EXPECT_FALSE(log.Saw("asset not found")) << log.Last();
  game::WeaponList* list = run.main()->WeaponList();
  ASSERT_EQ(list->Length(), 3);
  // The length alone would not show a failed load, because an entry can be there and still be
  // empty.
  for (const auto& w : list->Weapons) EXPECT_TRUE(w) << "a saved weapon did not load";
  ASSERT_NE(list->GetCurrentPrefab(), nullptr);
  EXPECT_EQ(engine::Resources::PathOf(list->GetCurrentPrefab()), "Weapons/Shotgun_Shotgun");
}

TEST(MainTest, RefreshRatesRoundToTheNearestHalvesToEven) {
  struct Case {
    double hz;
    int fps;
  };
  // Two halves are needed to tell the rules apart: rounding halves up would turn 60.5 into 61,
  // while halves to even gives 60 and still takes 61.5 to 62.
  for (const Case& c : {Case{59.94, 60}, Case{60.5, 60}, Case{61.5, 62}, Case{120, 120}}) {
    EXPECT_EQ(Main::TargetFrameRateFor(c.hz), c.fps) << c.hz;
  }
}

TEST(MainTest, InWeaponSelectModeTheRackSceneLoadsBesideTheGameAndOpensAndCloses) {
  Profile profile;
  engine::Json record;
  // Marked as assigned, the groups are taken as stored instead of drawn, so the test can rely on
  // weapon select mode being on.
  record["testGroupAssigned"] = true;
  record["testGroupValues"] = engine::Json{"LevelTable_046HA", "AdInterval_30", "WeaponSelectLevel_on", "ClearWait_2000"};
  record["userData"] = R"({"levelIndex": 3, "reachedRewardIndex": 2, "selectedWeaponIndex": 1,
                           "unlockedWeaponPrefabPath": ["Pistol", "UZI", "Shotgun"]})";
  engine::LogCounter log;
  GameRun run(profile, [&](engine::Preferences& p) { p.SetString(kRecordKey, record.dump()); });
  run.Frames(10);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  ASSERT_TRUE(run.main()->IsActiveWeaponSelectLevel());
  game::WeaponSelect* select = run.main()->WeaponSelect();
  ASSERT_NE(select, nullptr);
  ASSERT_NE(select->gameObject()->scene(), nullptr);
  EXPECT_EQ(select->gameObject()->scene()->name(), "WeaponSelect");
  EXPECT_TRUE(select->gameObject()->scene()->hasLocalPhysics());
  // The rack has a slot for a weapon not yet won too: eight slots, although the save unlocks
  // three.
  EXPECT_EQ(select->Weapons().size(), 8u);  // one slot per reward
  EXPECT_EQ(select->CurrentWeaponIndex(), 1);
  ASSERT_NE(select->PracticeEnemy(), nullptr);

  auto* ui = engine::FindObjectOfType<game::WeaponSelectUI>(*engine::World::Current());
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->gameObject()->activeSelf()) << "shown with two weapons or more";
  EXPECT_FALSE(run.main()->Table()->levelSetting.enablePurchase);
  ASSERT_NE(ui->OpenButton(), nullptr);
  // The handlers are invoked directly, so the test depends neither on the button's place on the
  // screen nor on pointer input.
  ui->OpenButton()->onClick.Invoke();
  EXPECT_TRUE(select->IsActive());
  // The rack scene has its own physics, so its step count shows whether that scene is being
  // simulated, whatever the game scene does.
  const long stepsBefore = engine::PhysicsScene::Of(select->gameObject()->scene())->stepCount();
  run.Frames(90);
  EXPECT_GT(engine::PhysicsScene::Of(select->gameObject()->scene())->stepCount(), stepsBefore);
  EXPECT_GT(select->SelectedWeapon()->LaunchCount(), 0) << "the centred weapon demonstrates";
  ui->CloseButton()->onClick.Invoke();
  EXPECT_FALSE(select->IsActive());
  run.Frames(10);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  // Opening and closing the rack without choosing leaves the selection as it was, both in the list
  // and in the save.
  EXPECT_EQ(run.main()->WeaponList()->Index(), 1);
  EXPECT_EQ(run.UserData()["selectedWeaponIndex"], 1);
}

TEST(MainTest, TheStartMarkOfTheFirstLevelClearsWhenItsEnemyDiesAndTheAimFollowsAgain) {
  Profile profile;
  GameRun run(profile);
  // Two seconds give the level time to start and put its mark on the enemy.
  run.Frames(120);
  game::Level* level = run.main()->RunningLevel();
  ASSERT_NE(level, nullptr);
  auto* crosshair = engine::FindObjectOfType<game::CrosshairBase>(*engine::World::Current());
  ASSERT_NE(crosshair, nullptr);
  ASSERT_TRUE(level->HasShownTargetCrosshair());  // the table marks an enemy on its first levels
  game::EnemyBase* marked = level->TargetEnemy();
  ASSERT_NE(marked, nullptr);
  EXPECT_TRUE(crosshair->isBlinking());
  EXPECT_FALSE(crosshair->canFollowPoint());

  game::HitInfo hit;
  hit.PartType = game::PartType::Body;
  hit.ByWeapon = true;
  // The damage is meant to be far more than the enemy's health, so that this one hit kills.
  marked->OnReceiveDamage(10000, hit);
  // The death itself removes the mark, before any later frame looks.
  EXPECT_FALSE(level->HasShownTargetCrosshair());
  EXPECT_EQ(level->TargetEnemy(), nullptr);
  EXPECT_FALSE(crosshair->isBlinking());
  EXPECT_TRUE(crosshair->canFollowPoint());
  EXPECT_FLOAT_EQ(crosshair->appearT(), 1);
  // Later updates must not bring the blinking back once the mark is gone.
  run.Frames(10);
  EXPECT_FALSE(crosshair->isBlinking());
}

TEST(MainTest, SwitchingTheWeaponShowsItsNameForAMomentAndTheFirstWeaponDoesNot) {
  Profile profile;
  GameRun run(profile);
  run.Frames(60);
  auto* label = engine::FindObjectOfType<game::WeaponNameLabel>(*engine::World::Current());
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->label.get(), nullptr);
  // A weapon is already in hand after this second, yet the label is hidden: only a switch shows a
  // name.
  EXPECT_FALSE(label->IsShowing());
  EXPECT_FLOAT_EQ(label->label->color.a, 0);

  game::WeaponList* list = run.main()->WeaponList();
  ASSERT_NE(list, nullptr);
  auto* uzi = engine::Resources::Load<game::WeaponBase019>("Weapons/UZI_UZI");
  ASSERT_NE(uzi, nullptr);
  list->Add(uzi);
  // The new weapon is the last entry, so the last index selects it and makes this a real switch.
  list->SetIndex(list->Length() - 1);
  run.Frames(2);
  EXPECT_TRUE(label->IsShowing());
  EXPECT_EQ(label->label->text, "サブマシンガン");  // the shown name; the stored one stays "UZI"
  EXPECT_EQ(uzi->WeaponName(), "UZI");
  EXPECT_FLOAT_EQ(label->label->color.a, 1);
  run.Frames(120);  // 2 s: past the hold and the fade
  EXPECT_FALSE(label->IsShowing());
  EXPECT_FLOAT_EQ(label->label->color.a, 0);
}

/*
 * Plays whole frames with a money system, its counter on a canvas and the coins that fly to it,
 * and checks that the true amount, the shown amount and the stored record each change at the right
 * moment. The true amount and the record change at once, while the display follows coin by coin.
 * The fixture finds coins from a late-update probe, and its Step compares the frame's arrivals
 * with the move of the display, so tests add money through the fixture's Add and advance through
 * Step. Two plain tests at the end cover the easing curves and the counter prefab.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonRecord.h"
#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiScene.h"
#include "framework/service/SystemService.h"
#include "framework/sound/Channel.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundPlayer.h"
#include "game/economy/CoinUI.h"
#include "game/economy/Easing.h"
#include "game/economy/MoneySystem.h"
#include "game/economy/MoneyUI.h"
#include "game/flow/SaveData.h"

namespace moneytest {

namespace fs = std::filesystem;
using engine::Vector2;
using engine::Vector3;
using game::CoinUI;
using game::MoneySystem;
using game::MoneyUI;

// Sees the coins after the routines moved them and before the end of the
// frame destroys the ones that arrived.
class MoneyCoinProbe : public engine::Behaviour {
  ZV_TYPE(MoneyCoinProbe, engine::Behaviour)

 public:
  std::function<void()> onLate;

 protected:
  void LateUpdate() override {
    // Calling an empty std::function throws, so a probe without a callback does nothing.
    if (onLate) onLate();
  }
};

ZV_DEFINE_TYPE(MoneyCoinProbe)
void MoneyCoinProbe::Describe(engine::Fields<MoneyCoinProbe>&) {}

// Copies what is needed from a coin while it lives, because the coin object is destroyed on
// arrival. The handle then compares equal to nullptr, which is how Step notices an arrival, while
// the copied values stay readable for the checks.
struct TrackedCoin {
  engine::Handle<CoinUI> coin;
  int value = 0;
  double bornAt = 0;
  Vector3 lastWorld;
  Vector3 firstLocal;
  int siblingIndexAtBirth = -1;
  engine::Transform* parentAtBirth = nullptr;
  std::vector<float> distancesToIcon;
};

// A counter on a small overlay canvas with its coin template, a money system
// saving through a system service into its own prefs file (a trigger in the
// file counts the writes of the stored record), and a sound manager whose
// effect channels show each play of the counter's sound.
class MoneyTest : public ::testing::Test {
 protected:
  // 50 frames per second, so the 0.1 s between two coins is five frames.
  static constexpr float kDt = 0.02f;
  static constexpr Vector2 kKillPoint{100, -200};

  // The order counts: the prefs file needs its table before the trigger is added, the trigger must
  // be there before anything can save, and the money system starts only once its counter is fully
  // wired.
  void SetUp() override {
    engine::Audio::Open(engine::AudioOutput::None);
    std::string pattern = (fs::temp_directory_path() / "zv-money-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so the pattern is a writable string and holds the
    // real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    prefs = std::make_unique<engine::Preferences>((dir_ / "prefs.db").string());
    CountSavesInTheFile();

    world = std::make_unique<engine::World>();
    service = world->CreateGameObject("Service")->AddComponent<Zorvane::HyperCasual::SystemService>();
    service->SetDataDirectory(dir_.string());
    service->SetPreferences(prefs.get());
    sound = world->CreateGameObject("Sound")->AddComponent<Zorvane::SoundManager>();
    sound->assetRootPath = "Sounds";
    sound->ManualStart();

    canvas = uitest::MakeCanvas(*world, "Canvas");
    engine::GameObject* uiObject =
        uitest::MakeRect(*world, "MoneyUI", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}});
    ui = uiObject->AddComponent<MoneyUI>();
    auto* player = uiObject->AddComponent<Zorvane::SoundPlayer>();
    player->manual = true;
    player->clipNames = {"Coin"};
    ui->_soundPlayer = player;
    engine::GameObject* panel =
        uitest::MakeRect(*world, "Panel", uiObject, {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -60}, {420, 110}});
    ui->panel = panel;
    engine::GameObject* icon =
        uitest::MakeRect(*world, "Coin", panel, {{0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {58, 0}, {80, 80}});
    icon->AddComponent<engine::Image>();
    ui->coinImage = icon->GetComponent<engine::RectTransform>();
    engine::GameObject* amount =
        uitest::MakeRect(*world, "Amount", panel, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {30, 0}, {-160, 0}});
    ui->text = amount->AddComponent<engine::Text>();

    engine::GameObject* coin = world->CreateGameObject("FlyingCoin");
    coin->AddComponent<engine::RectTransform>()->sizeDelta = {40, 40};
    coin->AddComponent<engine::Image>();
    coin->AddComponent<CoinUI>();
    coinTemplate_ = engine::CloneTemplate(coin);
    // The original is destroyed at once; left in the world, Watch would take it for a flying coin.
    engine::DestroyImmediate(coin);
    ui->coinPrefab = coinTemplate_->GetComponent<CoinUI>();

    money = world->CreateGameObject("Money")->AddComponent<MoneySystem>();
    money->ui = ui;
    // The starting amount that the tests build on: 40 more makes 140.
    saveData.moneyAmount = 100;
    money->ManualStart(&saveData, service);

    world->CreateGameObject("Probe")->AddComponent<MoneyCoinProbe>()->onLate = [this] { Watch(); };
    // Kills pay inside a frame; a frame first gives the routines a frame time to read.
    world->Frame(kDt);
  }

  // The world goes first, since its components hold plain pointers to the prefs and to the coin
  // template. The prefs are closed before their directory is removed, and the error code keeps a
  // failed removal from throwing.
  void TearDown() override {
    world.reset();
    coinTemplate_.reset();
    prefs.reset();
    engine::AudioClip::ClearCache();
    engine::Audio::Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Uses its own connection to the prefs file. SQLite refuses a trigger on a table that does not
  // exist, so the prefs must already have made theirs. The key condition leaves writes of other
  // keys uncounted.
  void CountSavesInTheFile() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(prefs->Path().c_str(), &db), SQLITE_OK);
    const std::string sql = std::string(
                                "CREATE TABLE saves (n INTEGER);"
                                "CREATE TRIGGER count_saves AFTER INSERT ON prefs WHEN NEW.key = '") +
                            Zorvane::HyperCasual::SystemService::kSaveDataKey +
                            "' BEGIN INSERT INTO saves VALUES (1); END;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Reads through a separate connection, which sees committed writes only, so a save still waiting
  // in a transaction would not count. A failed open or query leaves -1, which no expected count
  // can match.
  int Saves() const {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open(prefs->Path().c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "SELECT COUNT(*) FROM saves",
          [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            // Any other value would make sqlite3_exec stop with an error.
            return 0;
          },
          &count, nullptr);
    }
    // Also needed after a failed open, because SQLite may hand out a handle even then.
    sqlite3_close(db);
    return count;
  }
  // The game's record as the framework stored it.
  game::SaveData Stored() const {
    // The record is JSON inside JSON: userData is a string that has to be parsed a second time. A
    // missing key falls back to an empty object, so a test sees default values instead of an
    // exception.
    auto record = nlohmann::json::parse(prefs->GetString(Zorvane::HyperCasual::SystemService::kSaveDataKey, "{}"));
    std::optional<game::SaveData> data =
        engine::JsonUtility::FromJson<game::SaveData>(record.value("userData", std::string("{}")));
    return data.value_or(game::SaveData{});
  }

  Vector3 IconWorld() const {
    // Lays out the icon and its parents first, so the position read next fits the current layout.
    ui->coinImage->PlaceChain();
    return ui->coinImage->transform()->position();
  }

  // Runs once per frame from the probe and once more from Add. A coin seen for the first time gets
  // its birth data noted; on each sighting its position and distance to the icon are updated.
  void Watch() {
    std::vector<CoinUI*> alive;
    engine::FindObjectsOfType(*world, alive);
    for (CoinUI* c : alive) {
      auto known = std::find_if(coins.begin(), coins.end(), [&](const TrackedCoin& t) { return t.coin.get() == c; });
      if (known == coins.end()) {
        TrackedCoin t;
        t.coin = c;
        t.value = c->Amount();
        t.bornAt = world->time().time;
        t.firstLocal = c->transform()->localPosition();
        t.siblingIndexAtBirth = c->transform()->GetSiblingIndex();
        t.parentAtBirth = c->transform()->parent();
        coins.push_back(t);
        // push_back may move the list to new memory and invalidate the iterator, so it is set
        // again.
        known = coins.end() - 1;
      }
      known->lastWorld = c->transform()->position();
      known->distancesToIcon.push_back((IconWorld() - known->lastWorld).magnitude());
    }
  }

  // One frame: what arrived, what the counter shows, sounds and pops.
  void Step() {
    std::vector<bool> aliveBefore;
    for (const TrackedCoin& t : coins) aliveBefore.push_back(t.coin != nullptr);
    const int shownBefore = ui->Amount();
    world->Frame(kDt);
    int arrived = 0;
    // coins may have grown during the frame through Watch, so an index past the end of aliveBefore
    // belongs to a coin born in this frame, which counts as alive before.
    for (std::size_t i = 0; i < coins.size(); ++i) {
      // A coin made during this frame may also have arrived in it.
      const bool wasAlive = i >= aliveBefore.size() || aliveBefore[i];
      if (wasAlive && coins[i].coin == nullptr) arrived += coins[i].value;
    }
    if (coinsOnly) {
      // The amount was read at the start of the step, so a Set or Subtract made between two steps
      // does not disturb this check.
      EXPECT_EQ(ui->Amount() - shownBefore, arrived) << "the display moves only by arriving coins";
    }
    if (ui->Amount() != shownBefore) shown.push_back(ui->Amount());
    for (const auto& channel : sound->SeChannels()) {
      if (channel->Busy()) ++sounds;
    }
    // Frees the channels after counting; a sound longer than a frame would otherwise be counted
    // again in the next step.
    sound->StopAllSe();
    // Counts only the change from not popping to popping, so a pop lasting ten frames counts once.
    if (ui->IsPopping() && !wasPopping_) ++pops;
    wasPopping_ = ui->IsPopping();
    maxIconScale = std::max(maxIconScale, ui->coinImage->transform()->localScale().x);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // 60 steps are 1.2 s, while the fourth coin of a shower starts after 0.3 s. The fixed number
  // makes a coin that never lands fail the test instead of hanging it.
  void UntilCoinsAreIn() {
    Steps(60);
    std::vector<CoinUI*> alive;
    engine::FindObjectsOfType(*world, alive);
    ASSERT_TRUE(alive.empty());
  }
  // The list collects coins over the whole test, so callers pass its size from before an Add to
  // get only the new ones, in the order they were first seen.
  std::vector<int> CoinValuesFrom(std::size_t first) const {
    std::vector<int> values;
    for (std::size_t i = first; i < coins.size(); ++i) values.push_back(coins[i].value);
    return values;
  }

  std::unique_ptr<engine::Preferences> prefs;
  std::unique_ptr<engine::World> world;
  Zorvane::HyperCasual::SystemService* service = nullptr;
  Zorvane::SoundManager* sound = nullptr;
  engine::GameObject* canvas = nullptr;
  MoneyUI* ui = nullptr;
  MoneySystem* money = nullptr;
  // The money system keeps working on this very record, so tests can read its changes here; it
  // outlives the world, which TearDown destroys.
  game::SaveData saveData;

  // Adds and notes the shower's first coin, made at once.
  void Add(int amount, Vector2 point = kKillPoint) {
    money->Add(amount, point);
    // Without this the first coin would be seen only after its first frame, with a later birth
    // time and a position already on the move.
    Watch();
  }

  std::vector<TrackedCoin> coins;
  // Cleared by a test in which the display moves without coins.
  bool coinsOnly = true;   // the display moves only when coins arrive
  std::vector<int> shown;  // each new value the counter showed
  int sounds = 0;
  int pops = 0;
  float maxIconScale = 0;

 private:
  fs::path dir_;
  std::unique_ptr<engine::GameObject> coinTemplate_;
  bool wasPopping_ = false;
  // Constructed with the fixture, so the size is in force before SetUp builds the canvas.
  uitest::ScreenSize screen_{540, 960};
};

TEST_F(MoneyTest, FortyComeAsFourCoinsATenthApartAndTheCounterClimbsTenPerArrival) {
  ui->popDuration = 0.04f;  // a whole pop fits between two arrivals
  ASSERT_EQ(ui->Amount(), 100);
  Add(40);
  EXPECT_EQ(money->MoneyAmount, 140) << "the true amount changes at once";
  EXPECT_EQ(ui->Amount(), 100) << "the display waits for the coins";
  UntilCoinsAreIn();

  EXPECT_EQ(CoinValuesFrom(0), (std::vector<int>{10, 10, 10, 10}));
  // A coin born one frame early or late would be off by 0.02 s, far outside the tolerance.
  for (std::size_t i = 1; i < coins.size(); ++i) EXPECT_NEAR(coins[i].bornAt - coins[i - 1].bornAt, 0.1, 1e-4);
  EXPECT_EQ(shown, (std::vector<int>{110, 120, 130, 140}));
  EXPECT_EQ(ui->text->text, "140");
  EXPECT_EQ(sounds, 4) << "one sound per arrival";
  EXPECT_EQ(pops, 4) << "one pop per arrival";
  EXPECT_FALSE(ui->IsPopping());
}

TEST_F(MoneyTest, CoinsCarryTenEachAndTheLastOneTheRest) {
  struct Case {
    int amount;
    std::vector<int> values;
  };
  const Case cases[] = {
      {40, {10, 10, 10, 10}}, {25, {10, 10, 5}}, {5, {5}}, {10, {10}}, {1, {1}}, {0, {}},
  };
  // The cases share one counter that is never reset, so each compares with its own start: 100,
  // 140, 165, 170, 180 and 181.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    const std::size_t first = coins.size();
    const int start = ui->Amount();
    Add(c.amount);
    UntilCoinsAreIn();
    // 25 splits into 10, 10 and a rest of 5; an exact multiple gets no empty last coin, and 0
    // makes no coin at all.
    EXPECT_EQ(CoinValuesFrom(first), c.values);
    EXPECT_EQ(ui->Amount(), start + c.amount);
    EXPECT_EQ(ui->Amount(), money->MoneyAmount);
  }
}

TEST_F(MoneyTest, ACoinStartsOnTheCanvasPointBehindTheRestAndLandsOnTheIcon) {
  const Vector2 point{-150, -300};
  Add(10, point);
  UntilCoinsAreIn();
  ASSERT_EQ(coins.size(), 1u);
  const TrackedCoin& c = coins[0];
  EXPECT_EQ(c.parentAtBirth, canvas->transform()) << "under the counter's parent, the canvas";
  EXPECT_EQ(c.siblingIndexAtBirth, 0) << "drawn behind the rest of the canvas";
  // The pop moves it by at most 0.01 on each axis; the layout must not pull it back to its anchors.
  EXPECT_NEAR(c.firstLocal.x, point.x, 0.011f);
  EXPECT_NEAR(c.firstLocal.y, point.y, 0.011f);
  // The probe's last sighting falls after the final move and before the coin is destroyed, so it
  // shows the landing point.
  EXPECT_LT((c.lastWorld - IconWorld()).magnitude(), 1e-3f) << "it arrives on the icon";
  ASSERT_GE(c.distancesToIcon.size(), 3u);
  for (std::size_t i = 1; i < c.distancesToIcon.size(); ++i) {
    EXPECT_LE(c.distancesToIcon[i], c.distancesToIcon[i - 1] + 0.02f) << "frame " << i;
  }
}

TEST_F(MoneyTest, ArrivalsDuringAPopDoNotRestartItAndTheIconGetsItsScaleBack) {
  // A start scale other than 1 tells a pop that restores the old scale from one that resets it to
  // 1.
  ui->coinImage->transform()->SetLocalScale({2, 2, 2});
  Add(40);  // arrivals 0.1 s apart; a pop lasts 0.2 s
  UntilCoinsAreIn();
  EXPECT_EQ(sounds, 4) << "every arrival still sounds";
  EXPECT_GE(pops, 1);
  EXPECT_LT(pops, 4) << "arrivals during a pop do not start another";
  // Step samples the scale once per frame, so the peak of 2 × 1.25 has to be visible at the end of
  // some frame.
  EXPECT_FLOAT_EQ(maxIconScale, 2.5f) << "1.25 times the scale it started from";
  EXPECT_EQ(ui->coinImage->transform()->localScale(), (Vector3{2, 2, 2}));
}

TEST_F(MoneyTest, AmountsAreClampedAndTheCounterEndsOnTheTrueAmount) {
  struct Case {
    int in, out;
  };
  // The range runs from 0 to 99999999 with both ends included, and the true amount, the record and
  // the counter must all take the clamped value.
  for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{42, 42}, Case{99999999, 99999999}, Case{123456789, 99999999},
                        Case{INT_MIN, 0}, Case{INT_MAX, 99999999}}) {
    EXPECT_EQ(MoneySystem::Clamp(c.in), c.out) << c.in;
    money->Set(c.in);
    EXPECT_EQ(money->MoneyAmount, c.out) << c.in;
    EXPECT_EQ(saveData.moneyAmount, c.out) << c.in;
    EXPECT_EQ(ui->Amount(), c.out) << c.in;
    EXPECT_EQ(ui->text->text, std::to_string(c.out)) << c.in;
  }

  money->Set(30);
  money->Subtract(50);
  EXPECT_EQ(money->MoneyAmount, 0);
  EXPECT_EQ(ui->Amount(), 0) << "only what was there leaves the counter";
  EXPECT_EQ(ui->text->text, "0");

  money->Set(99999990);
  const std::size_t first = coins.size();
  Add(40);
  EXPECT_EQ(money->MoneyAmount, 99999999);
  UntilCoinsAreIn();
  // From 99999990 only 9 fit below the top, so a single coin of 9 flies although 40 were asked
  // for.
  EXPECT_EQ(CoinValuesFrom(first), (std::vector<int>{9})) << "the coins carry the change really made";
  EXPECT_EQ(ui->Amount(), 99999999);

  // 99999999 + INT_MAX does not fit into an int, so the sum has to be clamped without being formed
  // in one.
  Add(INT_MAX);
  EXPECT_EQ(money->MoneyAmount, 99999999) << "no overflow past the top";
  money->Set(5);
  // Subtracting a negative number adds, and -INT_MIN has no int value; the result must still stop
  // at the top.
  money->Subtract(INT_MIN);
  EXPECT_EQ(money->MoneyAmount, 99999999);
}

TEST_F(MoneyTest, EveryChangeSavesTheWholeRecordOnce) {
  EXPECT_EQ(Saves(), 0) << "starting reads the record, it does not write it";
  // Changed directly in the shared record, which writes nothing by itself; the next money change
  // has to carry it to the file.
  saveData.levelIndex = 7;
  money->Set(250);
  EXPECT_EQ(Saves(), 1);
  EXPECT_EQ(Stored().moneyAmount, 250);
  EXPECT_EQ(Stored().levelIndex, 7) << "the whole record travels";

  Add(40);
  EXPECT_EQ(Saves(), 2);
  EXPECT_EQ(Stored().moneyAmount, 290) << "saved before the coins arrive";
  UntilCoinsAreIn();
  EXPECT_EQ(Saves(), 2) << "arrivals only move the display";

  money->Subtract(90);
  EXPECT_EQ(Saves(), 3);
  EXPECT_EQ(Stored().moneyAmount, 200);
  // A clamped value is saved like any other and stored as 0, not as -3.
  money->Set(-3);
  EXPECT_EQ(Saves(), 4);
  EXPECT_EQ(Stored().moneyAmount, 0);
}

TEST_F(MoneyTest, SetShowsTheAmountAtOnceWithoutSoundOrPop) {
  money->Set(500);
  Step();
  EXPECT_EQ(ui->Amount(), 500);
  EXPECT_EQ(ui->text->text, "500");
  EXPECT_EQ(sounds, 0);
  EXPECT_EQ(pops, 0);
  // Called on the counter and not on the money system, so only the display drops to 480, this time
  // with sound and pop.
  ui->Subtract(20);
  Step();
  EXPECT_EQ(ui->text->text, "480");
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(pops, 1);
}

TEST_F(MoneyTest, AHiddenCounterKeepsCounting) {
  ui->Hide();
  // The panel is a child of the counter's object, so switching it off leaves that object active.
  EXPECT_FALSE(ui->panel->activeSelf());
  Add(20);
  UntilCoinsAreIn();
  EXPECT_EQ(ui->Amount(), 120);
  money->Subtract(20);
  EXPECT_EQ(ui->Amount(), 100);
  ui->Show();
  EXPECT_TRUE(ui->panel->activeSelf());
  EXPECT_EQ(ui->text->text, "100");
}

TEST_F(MoneyTest, WithoutACoinTemplateTheValueStillReachesTheCounter) {
  ui->coinPrefab = nullptr;
  // No coins will fly, so Step's comparison with arriving coins would fail as soon as the display
  // moves.
  coinsOnly = false;
  engine::LogCounter log;
  Add(25);
  UntilCoinsAreIn();
  EXPECT_EQ(ui->Amount(), 125);
  EXPECT_EQ(log.Errors(), 0);
  // 25 would have been three coins, so a warning for each would give a count of 3.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1) << "said once, not per coin";
  EXPECT_TRUE(log.Saw("no coin template"));
}

TEST(MoneyEasingTest, ExponentialCurvesMeetTheirEndsExactly) {
  struct Case {
    float t, out, in;
  };
  // At 0.5 the curves give 1 - 2^-5 = 0.96875 and 2^-5 = 0.03125. The bare power leaves 1/1024 at
  // the far ends, so those need a case of their own, which the two exact checks below the loop pin
  // down.
  for (const Case& c : {Case{0, 0, 0}, Case{0.5f, 1 - 1 / 32.0f, 1 / 32.0f}, Case{1, 1, 1}}) {
    EXPECT_FLOAT_EQ(game::Easing::ExpoOut(c.t), c.out) << c.t;
    EXPECT_FLOAT_EQ(game::Easing::ExpoIn(c.t), c.in) << c.t;
  }
  EXPECT_EQ(game::Easing::ExpoOut(1), 1.0f);
  EXPECT_EQ(game::Easing::ExpoIn(0), 0.0f);
}

TEST(MoneyPrefabTest, TheCounterPrefabLoadsAtTheTopOfACanvasAndCountsCoins) {
  uitest::ScreenSize screen(540, 960);
  engine::LogCounter log;
  {
    engine::World world;
    engine::GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
    const engine::GameObject* tpl = engine::Resources::LoadTemplate("UI/MoneyUI");
    ASSERT_NE(tpl, nullptr);
    MoneyUI* ui = engine::Instantiate(tpl->GetComponent<MoneyUI>(), canvas->transform(), false);
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->panel, nullptr);
    ASSERT_NE(ui->text, nullptr);
    ASSERT_NE(ui->coinImage, nullptr);
    ASSERT_NE(ui->coinPrefab, nullptr);
    ASSERT_NE(ui->_soundPlayer, nullptr);
    EXPECT_TRUE(ui->panel->transform()->IsChildOf(ui->transform())) << "references point at the copy";
    EXPECT_NE(ui->coinPrefab->GetComponent<engine::Image>(), nullptr);
    EXPECT_EQ(ui->_soundPlayer->clipNames, (std::vector<std::string>{"Coin"}));
    EXPECT_TRUE(ui->_soundPlayer->manual);
    Vector3 corners[4];
    ui->panel->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    // Index 1 is the top left corner and 2 the top right; their middle lies at half of the 540
    // wide screen.
    EXPECT_NEAR(corners[1].y, 960 - 60, 1e-3f) << "the panel hangs from the top of the screen";
    EXPECT_NEAR((corners[1].x + corners[2].x) / 2, 270, 1e-3f);

    auto* money = world.CreateGameObject("Money")->AddComponent<MoneySystem>();
    money->ui = ui;
    game::SaveData save;
    save.moneyAmount = 7;
    // Without a service nothing can be stored, yet the counter must still start and count.
    money->ManualStart(&save, nullptr);
    EXPECT_EQ(ui->text->text, "7");
    money->Add(25, {0, 0});
    // 60 frames are 1.2 s, enough for the three coins of 10, 10 and 5 to land: 7 + 25 = 32.
    for (int i = 0; i < 60; ++i) world.Frame(0.02f);
    EXPECT_EQ(ui->text->text, "32");
  }
  // Checked after the block has destroyed the world, so errors logged while it is torn down count
  // too.
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

}  // namespace moneytest

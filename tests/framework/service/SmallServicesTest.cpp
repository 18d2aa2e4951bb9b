// The small services: subclass lookup for the keys, the vibration toggle, the
// CPI kit launcher, the build number, and the attribution events of the kit
// (engagement ping, level loop, purchase).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneQuery.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "framework/service/AdKeys.h"
#include "framework/service/SmallServices.h"
#include "tests/framework/service/ServiceFixture.h"

namespace Zorvane {
namespace {

// Exercises the small services through the effects they leave behind: the object made, the state
// of a component, the objects in a world or the lines in the local event log. The probe types
// exist for the subclass lookup and are registered below at global scope. The toggle and launcher
// tests build a bare World, while the build number and attribution tests start a whole service
// through ServiceTest. Attribution tests note how many tokens the start has already sent, act, and
// compare what was added.
struct ProbeBase {
  virtual ~ProbeBase() = default;
  virtual int Which() const { return 0; }
};
struct FirstProbe : ProbeBase {
  int Which() const override { return 1; }
};
// Registered second, so a result of 1 from the lookup shows that the order counted.
struct SecondProbe : ProbeBase {
  int Which() const override { return 2; }
};
// Has no registered subclass on purpose. It must stay concrete, because the lookup then creates
// the base itself.
struct LonelyBase {
  virtual ~LonelyBase() = default;
};

}  // namespace
}  // namespace Zorvane

// The order of these two registrations is what the first test relies on; swapping them would make
// the lookup return SecondProbe.
ZV_REGISTER_DERIVATIVE_NAMED(::Zorvane::ProbeBase, ::Zorvane::FirstProbe, FirstProbe)
ZV_REGISTER_DERIVATIVE_NAMED(::Zorvane::ProbeBase, ::Zorvane::SecondProbe, SecondProbe)

namespace Zorvane::HyperCasual::servicetest {
namespace {

TEST(AdKeysTest, TheFirstDeclaredSubclassIsMadeAndNoneGivesTheBaseWithTheError) {
  EXPECT_EQ(AdKeys::InstantiateDerivative<ProbeBase>()->Which(), 1);

  std::vector<std::string> errors;
  int id = engine::Debug::AddListener([&](const engine::LogMessage& m) {
    if (m.type == engine::LogType::Error) errors.push_back(m.message);
  });
  std::unique_ptr<LonelyBase> lonely = AdKeys::InstantiateDerivative<LonelyBase>();
  // The listener holds a reference to the local errors vector, so it has to be removed before the
  // test returns.
  engine::Debug::RemoveListener(id);
  EXPECT_NE(lonely, nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"LonelyBase の派生クラスが見当たりません。"});
  // This program's own keys come first, before the game's.
  EXPECT_EQ(AdKeys::Instantiate()->AdjustAppToken(), "testapptoken");
}

TEST(VibrationToggleButtonTest, HidesWithoutAVibratorAndFlipsItsStateOnClicks) {
  engine::World world;
  auto make = [&] {
    engine::GameObject* go = world.CreateGameObject("Vibration");
    auto* toggle = go->AddComponent<VibrationToggleButton>();
    toggle->button = go->AddComponent<engine::Button>();
    toggle->icon = go->AddComponent<engine::Image>();
    toggle->onSprite = "UI/VibrationOn.png";
    toggle->offSprite = "UI/VibrationOff.png";
    return toggle;
  };
  VibrationToggleButton* unsupported = make();
  // Asked to start switched on but without a vibrator: the object is hidden and the state reads
  // off regardless of the request.
  unsupported->ManualStart(false, true);
  EXPECT_FALSE(unsupported->gameObject()->activeSelf());
  EXPECT_FALSE(unsupported->IsOn());

  VibrationToggleButton* t = make();
  t->ManualStart(true, true);
  EXPECT_EQ(t->icon->sprite, "UI/VibrationOn.png");
  // Invoking the event directly stands in for a click, so no pointer input or layout is needed.
  t->button->onClick.Invoke();
  EXPECT_FALSE(t->IsOn());
  EXPECT_EQ(t->icon->sprite, "UI/VibrationOff.png");
  t->button->onClick.Invoke();
  EXPECT_TRUE(t->IsOn());
  EXPECT_EQ(t->icon->sprite, "UI/VibrationOn.png");
  EXPECT_TRUE(t->Clicked()) << "stays set until the caller clears it";
  t->ResetClicked();
  EXPECT_FALSE(t->Clicked());
}

TEST(CpiTestKitLauncherTest, MakesOneKitThatOutlivesSceneLoads) {
  engine::World world;
  auto kits = [&] {
    std::vector<CpiTestKit*> found;
    engine::FindObjectsOfType(world, found, true);
    return found.size();
  };
  world.CreateGameObject("Launcher")->AddComponent<CpiTestKitLauncher>();
  // The launcher does its work during a frame, not when it is added, so the count is taken after
  // one.
  world.Frame(0.02f);
  ASSERT_EQ(kits(), 1u);
  std::vector<CpiTestKit*> found;
  engine::FindObjectsOfType(world, found, true);
  // Living in the scene that is kept across loads is what lets the kit survive the unload further
  // down.
  EXPECT_EQ(found[0]->gameObject()->scene()->name(), engine::World::kDontDestroyOnLoadScene);

  // A second scene with its own launcher finds the kit.
  engine::Scene* second = world.CreateScene("Second");
  // Makes the new scene current before the second launcher is created in it.
  world.SetActiveScene(second);
  world.CreateGameObject("Launcher")->AddComponent<CpiTestKitLauncher>();
  world.Frame(0.02f);
  EXPECT_EQ(kits(), 1u);
  world.UnloadScene(second);
  world.Frame(0.02f);
  EXPECT_EQ(kits(), 1u) << "unloading the scene that made it keeps the kit";
}

class BuildVersionTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The resource root is global. It is saved here and restored in TearDown before the base
    // deletes the folder it points into.
    previousRoot = engine::Resources::Root();
    root = dir / "assets";
    fs::create_directories(root / "Zorvane");
    engine::Resources::SetRoot(root.string());
  }
  void TearDown() override {
    engine::Resources::SetRoot(previousRoot);
    ServiceTest::TearDown();
  }
  std::string previousRoot;
  fs::path root;
};

TEST_F(BuildVersionTest, ReadsTheNumberAndFallsBackToZero) {
  struct Case {
    const char* text;  // none: no file
    int expected;
  };
  // Whitespace around the number is accepted, but the text must be a number as a whole: "12a"
  // gives 0, not 12. An empty file and a missing one give 0 too.
  for (const Case& c : {Case{"188\n", 188}, Case{" 7 ", 7}, Case{"12a", 0}, Case{"", 0}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    const fs::path file = root / "Zorvane" / "buildVersion.txt";
    // Clears the file of the previous case, which the case without a file depends on; removing a
    // file that is not there is no error.
    fs::remove(file);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // StartRun reads it.
    if (c.text) std::ofstream(file) << c.text;
    engine::LogCounter log;
    StartRun();
    EXPECT_EQ(service->BuildVersion(), c.expected);
  }
}

TEST_F(ServiceTest, EngagementPingsEveryThirtySecondsOfRealTimeWithTheFrameCap) {
  StartRun();
  auto tokens = [&] { return AttributionTokens(); };
  // The start sends a token of its own, so later counts are relative to this one.
  const std::size_t before = tokens().size();
  engine::Time::SetTimeScale(0.05f);  // slowed game: the ping keeps real time
  Frames(599, 0.05f);           // 29.95 s
  EXPECT_EQ(tokens().size(), before);
  // The 600th frame of 0.05 s completes 30 s. The time scale of 0.05 would have made it 1.5 s had
  // the ping used game time.
  Frames(1, 0.05f);
  ASSERT_EQ(tokens().size(), before + 1);
  EXPECT_EQ(tokens().back(), "eng1");
  // A 2 s frame counts as 0.05 s: 599 of them stay short of the next ping.
  Frames(599, 2.0f);
  // The count begins again after a ping, and with the cap these 599 long frames add 29.95 s
  // instead of 1198 s.
  EXPECT_EQ(tokens().size(), before + 1);
  Frames(1, 2.0f);
  EXPECT_EQ(tokens().size(), before + 2);
}

TEST_F(ServiceTest, LevelEndOfTheLastLevelSendsTheLoopTokenAfterTheEndToken) {
  StartRun();
  auto tokens = [&] { return AttributionTokens(); };
  const std::size_t before = tokens().size();
  kit->OnLevelEnd(false);
  // True marks the last level: the end token is sent as for other levels, followed by the loop
  // token.
  kit->OnLevelEnd(true);
  const std::vector<std::string> all = tokens();
  // Drops the tokens sent before the two calls, leaving theirs in the order sent.
  std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"end1", "end1", "loop1"}));
}

TEST_F(ServiceTest, PurchaseIsQueuedReportedToAttributionAndLogged) {
  StartRun();
  std::vector<std::string> lines;
  int id = engine::Debug::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.message); });
  service->OnPurchase("coins_500", 1.99, "USD", "$1.99");
  engine::Debug::RemoveListener(id);
  auto events = EventsNamed("zv_purchase");
  ASSERT_EQ(events.size(), 1u);
  // The formatted price "$1.99" is not among the event's parameters; it shows up in the log line
  // checked last.
  EXPECT_EQ(ParamNames(events[0]), (std::vector<std::string>{"id", "price", "currency"}));
  EXPECT_EQ(events[0]["params"]["id"], "coins_500");
  EXPECT_DOUBLE_EQ(events[0]["params"]["price"].get<double>(), 1.99);
  EXPECT_EQ(events[0]["params"]["currency"], "USD");
  bool attributed = false;
  // Attribution lines such as the init line have no token, hence the default in value(). The
  // currency is looked up last, after the token has matched.
  for (auto& j : LogLines()) attributed |= j["service"] == "attribution" && j.value("token", "") == "buy1" && j["currency"] == "USD";
  EXPECT_TRUE(attributed);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PurchaseEvent: coins_500 1.99 USD $1.99"), lines.end());
}

}  // namespace
}  // namespace Zorvane::HyperCasual::servicetest

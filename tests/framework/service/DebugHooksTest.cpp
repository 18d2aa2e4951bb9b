// The hidden tap code, the overlays it opens and the vibration switch.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "framework/service/DebugMenu.h"
#include "framework/service/HiddenCommand.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/framework/service/ServiceFixture.h"

namespace Zorvane::HyperCasual::servicetest {
namespace {

using engine::Vector2;

// Centre of a grid cell on a 900 x 1800 screen, column and row from bottom-left.
Vector2 Cell(int column, int row) { return {150.0f + 300.0f * column, 300.0f + 600.0f * row}; }

}  // namespace

// The digit is 1 + column + 3 * row. On 900 x 1800 a cell is 300 x 600, so (300, 600) is column 1,
// row 1 and gives 5, while (299, 599) still gives 1. Points on or beyond the edge count for the
// nearest cell, as (-5, 2000) gives 7.
TEST(HiddenCommandTest, CellsAreNumberedFromTheBottomLeft) {
  struct Case {
    Vector2 at;
    int digit;
  };
  const Case cases[] = {{{0, 0}, 1},        {{899, 0}, 3},     {{0, 1799}, 7},   {{899, 1799}, 9},
                        {{450, 900}, 5},    {{299, 599}, 1},   {{300, 600}, 5},  {{-5, 2000}, 7},
                        {{900, 1800}, 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(HiddenCommand::CellDigit(c.at, 900, 1800), c.digit) << c.at.x << "," << c.at.y;
  }
}

TEST(HiddenCommandTest, RunsItsActionWhenTheLastPressesSpellTheCode) {
  uitest::ScreenSize screen{900, 1800};
  engine::World world;
  auto* hc = world.CreateGameObject("Hidden")->AddComponent<HiddenCommand>();
  hc->code = "1397";
  int matches = 0;
  hc->onMatch = [&] { ++matches; };
  // The presses are 1, 1, 3 and 9. Only as many digits are kept as the code has, here four.
  for (auto c : {Cell(0, 0), Cell(0, 0), Cell(2, 0), Cell(2, 2)}) hc->Press(c);
  EXPECT_EQ(hc->Rolling(), "1139");
  EXPECT_EQ(matches, 0);
  hc->Press(Cell(0, 2));  // the oldest digit drops out: 1397
  EXPECT_EQ(matches, 1);
  // A further press pushes the match out of the window, so the action does not run a second time.
  hc->Press(Cell(0, 0));
  EXPECT_EQ(hc->Rolling(), "3971");
  EXPECT_EQ(matches, 1);

  hc->code.clear();  // an empty code never matches, not even before any press
  for (int i = 0; i < 12; ++i) hc->Press(Cell(1, 1));
  EXPECT_EQ(matches, 1);
}

// Adds an overlay canvas and a hidden command to the service fixture. Build must come before
// ManualStart, so that the service starts with both already attached.
class ServiceOverlayTest : public ServiceTest {
 protected:
  void Build() {
    NewRun();
    canvasObject = uitest::MakeCanvas(*world, "Overlay", 100);
    service->canvas = canvasObject->GetComponent<engine::Canvas>();
    service->canvasTransform = canvasObject->transform();
    hidden = world->CreateGameObject("Hidden")->AddComponent<HiddenCommand>();
    // The three cells of the bottom row, from left to right.
    hidden->code = "123";
    service->hiddenCommand = hidden;
  }
  uitest::ScreenSize screen{900, 1800};
  engine::GameObject* canvasObject = nullptr;
  HiddenCommand* hidden = nullptr;
};

TEST_F(ServiceOverlayTest, TapCodeOpensTheDebugMenuAndTheOverlayCanvasFollows) {
  Build();
  engine::EventSystem events(*world);
  service->ManualStart(kit, TwoTests());
  Frames(2);
  EXPECT_FALSE(service->canvas->enabled()) << "nothing shows";

  uitest::Tap(*world, 3, Cell(0, 0), Cell(0, 0));
  uitest::Tap(*world, 3, Cell(1, 0), Cell(1, 0));
  // The menu is not built until the code is complete.
  EXPECT_EQ(service->DebugMenu(), nullptr);
  uitest::Tap(*world, 3, Cell(2, 0), Cell(2, 0));
  ASSERT_NE(service->DebugMenu(), nullptr);
  EXPECT_TRUE(service->DebugMenu()->Visible());
  // The canvas follows what is visible on the next frame, not within the call that opens or hides
  // something.
  Frames(1);
  EXPECT_TRUE(service->canvas->enabled());

  auto* menu = dynamic_cast<DebugMenu*>(service->DebugMenu());
  ASSERT_NE(menu, nullptr);
  const std::string info = menu->InfoText();
  EXPECT_NE(info.find("900 x 1800 250dpi\n"), std::string::npos) << info;
  EXPECT_NE(info.find("1: \n"), std::string::npos) << info;
  EXPECT_NE(info.find("2: LevelTable_046HA\n"), std::string::npos) << info;
  EXPECT_NE(info.find("5: \n"), std::string::npos) << info;

  menu->Hide();
  Frames(1);
  EXPECT_FALSE(service->canvas->enabled());
}

TEST_F(ServiceOverlayTest, FpsViewAndLevelButtonsShowHideAndClick) {
  Build();
  engine::EventSystem events(*world);
  service->ManualStart(kit, TwoTests());
  int prev = 0, next = 0;
  service->OnPrevLevelButton = [&] { ++prev; };
  service->OnNextLevelButton = [&] { ++next; };
  Frames(2);

  service->SetEnableFpsView(true);
  ASSERT_NE(service->GetFpsView(), nullptr);
  // A single frame of 1/60 s is enough to show 60.0 for both rates, so the view starts from the
  // measured frame and does not climb from zero.
  Frames(1, 1.0f / 60);
  EXPECT_TRUE(service->canvas->enabled());
  const std::string shown = service->GetFpsView()->text->text;
  // Only the beginning is compared; the lines after the resolution are left open here.
  EXPECT_EQ(shown.rfind("AVG: 60.0\nSPK: 60.0\n900x1800(250)\n", 0), 0u) << shown;
  service->SetEnableFpsView(false);
  Frames(1);
  EXPECT_FALSE(service->canvas->enabled());

  service->SetEnableLevelMoveDebug(true);
  Frames(1);
  // The buttons sit at the middle of the left and right edges.
  uitest::Tap(*world, 4, {110, 900}, {110, 900});
  uitest::Tap(*world, 4, {790, 900}, {790, 900});
  uitest::Tap(*world, 4, {790, 900}, {790, 900});
  EXPECT_EQ(prev, 1);
  EXPECT_EQ(next, 2);
  service->SetEnableLevelMoveDebug(false);
  // The same spot that counted before must now do nothing, which shows that hiding the buttons
  // also stops their clicks.
  uitest::Tap(*world, 4, {110, 900}, {110, 900});
  EXPECT_EQ(prev, 1);
}

TEST(FpsViewTest, TextHasTheFixedFormatAndTheDensityInItsShortestForm) {
  struct Case {
    float dpi;
    const char* shown;
  };
  for (const Case& c : {Case{250, "(250)"}, Case{333.33334f, "(333.33334)"}, Case{1090.909f, "(1090.909)"},
                        Case{0.5f, "(0.5)"}}) {
    // Rates and the time value are rounded to one decimal: 59.96 becomes 60.0, 30.04 becomes 30.0
    // and 12.345 becomes 12.3. The density keeps just the digits its float needs.
    const std::string text = FpsView::Format(59.96f, 30.04f, 1080, 1920, c.dpi, 12.345f, 4, true);
    EXPECT_EQ(text, std::string("AVG: 60.0\nSPK: 30.0\n1080x1920") + c.shown + "\nadT: 12.3\naa4 cs1");
  }
  EXPECT_EQ(FpsView::Format(60, 60, 900, 1800, 250, 0, 1, false), "AVG: 60.0\nSPK: 60.0\n900x1800(250)\nadT: 0.0\naa1 cs0");
}

TEST(FpsViewTest, SlowFramesLowerTheSpikeRateMoreThanTheAverage) {
  engine::World world;
  auto* view = world.CreateGameObject("Fps")->AddComponent<FpsView>();
  for (int i = 0; i < 600; ++i) view->Step(1.0f / 60);
  EXPECT_NEAR(1.0f / view->FrameTime(), 60.0f, 0.1f);
  // The second average is taken over frame times raised to spikePower, so the root has to be
  // undone before it is turned into a rate.
  EXPECT_NEAR(1.0f / std::pow(view->FrameTimePowered(), 1.0f / view->spikePower), 60.0f, 0.1f);
  // Each twentieth frame takes 0.1 s. The plain mean is (19/60 + 0.1) / 20, about 0.0208 s or 48
  // frames a second, which lies within the bounds below. Raising to a power gives the long frames
  // far more weight, so the spike rate falls much lower.
  for (int i = 0; i < 600; ++i) view->Step(i % 20 == 0 ? 0.1f : 1.0f / 60);
  float avg = 1.0f / view->FrameTime();
  float spike = 1.0f / std::pow(view->FrameTimePowered(), 1.0f / view->spikePower);
  EXPECT_LT(avg, 60.0f);
  EXPECT_GT(avg, 40.0f);
  EXPECT_LT(spike, 25.0f);
}

TEST_F(ServiceTest, StoredRenderingChoiceIsAppliedAtStart) {
  // Stored before StartRun, because the choice is read while the service starts.
  prefs->SetString(SystemService::kSaveDataKey,
                   R"({"testGroupAssigned":true,"urpDpi":200,"msaa":2,"shadowCascadeEnabled":true})");
  // The active render settings are shared by the whole process, so the old values are kept and put
  // back at the end.
  const int savedMsaa = engine::RenderSettings::Active().msaaSamples;
  const int savedCascades = engine::RenderSettings::Active().shadowCascades;
  StartRun();
  EXPECT_EQ(engine::RenderSettings::Active().msaaSamples, 2);
  // The stored switch maps to two cascades when on and to one when off.
  EXPECT_EQ(engine::RenderSettings::Active().shadowCascades, 2);
  EXPECT_EQ(service->ScreenDpi(), 200.0f);
  // A count the pipeline does not take is applied as 1.
  service->ApplyResolution(200, 8, false);
  EXPECT_EQ(engine::RenderSettings::Active().msaaSamples, 1);
  EXPECT_EQ(engine::RenderSettings::Active().shadowCascades, 1);
  engine::RenderSettings::Active().msaaSamples = savedMsaa;
  engine::RenderSettings::Active().shadowCascades = savedCascades;
}

TEST_F(ServiceTest, VibrationFollowsTheStoredSwitchAndTheMotorsPace) {
  StartRun();
  std::vector<long> pulses;
  bool failing = false;
  ::Zorvane::Vibrator& v = ::Zorvane::Vibrator::Instance();
  EXPECT_FALSE(service->HasVibrator()) << "no motor on a desktop";
  // The motor and the error callback capture locals of this test by reference, while the vibrator
  // is a shared instance. Both must be cleared before the test returns.
  v.SetMotor([&](long ms) {
    if (failing) throw std::runtime_error("motor gone");
    pulses.push_back(ms);
  });
  std::string reported;
  v.OnError = [&](const std::string& e) { reported = e; };
  EXPECT_TRUE(service->HasVibrator());

  service->VibrateStrong();
  service->VibrateWeak();  // within 0.125 s of the last: dropped
  EXPECT_EQ(pulses, std::vector<long>{125});

  service->SetEnableVibration(false);
  EXPECT_EQ(engine::Json::parse(Stored())["vibrationEnabled"], false);
  // Half a second takes the next call well past the 0.125 s limit, so only the switch can be what
  // stops it.
  Frames(10, 0.05f);
  service->VibrateWeak();
  EXPECT_EQ(pulses.size(), 1u);

  service->SetEnableVibration(true);
  failing = true;
  engine::LogCounter log;
  // The motor's exception does not reach the caller: its message goes to OnError and one exception
  // is logged.
  service->VibrateWeak();
  EXPECT_EQ(reported, "motor gone");
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
  v.SetMotor({});
  v.OnError = {};
}

}  // namespace Zorvane::HyperCasual::servicetest

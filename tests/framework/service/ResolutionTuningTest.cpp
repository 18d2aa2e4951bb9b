// Resolution and quality tuning: what ApplyResolution renders and picks, the
// up and down steps, and the tuning step's choice from the frame rate.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/RenderSettings.h"
#include "ServiceFixture.h"

namespace Zorvane::HyperCasual::servicetest {
namespace {

using engine::Json;
using engine::RenderSettings;
using engine::Screen;

// Plays runs of the service on a chosen screen size with three pipeline assets, then checks what
// it wrote to the active RenderSettings, its saved data and the log. Screen and
// RenderSettings::Active() are shared by the whole process, so SetUp copies their values and
// TearDown puts them back. A test sets the screen and draw where it needs to, calls Run with an
// optional stored state, then calls the resolution methods directly. The service reads draw
// through a callback, which makes its weighted random choice repeatable. The fixture owns the
// assets and hands the service plain pointers, so the service has to be gone before they are.
class ResolutionTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    oldW = Screen::width(), oldH = Screen::height(), oldDpi = Screen::dpi(), oldHz = Screen::refreshRate();
    RenderSettings& a = RenderSettings::Active();
    // The order here must match the indices TearDown reads: shadow map, MSAA, cascades, and below
    // it distance, then render scale.
    saved = {a.shadowMapSize, a.msaaSamples, a.shadowCascades};
    savedFloats = {a.shadowDistance, a.renderScale};
    // Ascending sizes, so the index in the SetReso line is 0 for 1024, 1 for 2048 and 2 for 4096.
    for (int size : {1024, 2048, 4096}) {
      auto asset = std::make_unique<RenderSettings>();
      asset->shadowMapSize = size;
      assets.push_back(std::move(asset));
    }
    SetScreen(1080, 2400, 400);
  }
  void TearDown() override {
    // The base ends the run first, so the service is destroyed before the shared values are
    // restored and before the assets are freed with the fixture.
    ServiceTest::TearDown();
    Screen::SetSize(oldW, oldH);
    Screen::SetDpi(oldDpi);
    Screen::SetRefreshRate(oldHz);
    RenderSettings& a = RenderSettings::Active();
    a.shadowMapSize = saved[0], a.msaaSamples = saved[1], a.shadowCascades = saved[2];
    a.shadowDistance = savedFloats[0], a.renderScale = savedFloats[1];
  }
  static void SetScreen(int w, int h, float dpi) {
    Screen::SetSize(w, h);
    Screen::SetDpi(dpi);
    Screen::SetRefreshRate(60);
  }
  // A run whose service has the three pipeline assets and a fixed draw.
  SystemService* Run(std::string stored = "", bool withAssets = true) {
    // Written before the start, which reads it. An empty string leaves the prefs alone, so a
    // second Run() continues from what the previous run saved.
    if (!stored.empty()) prefs->SetString(SystemService::kSaveDataKey, stored);
    NewRun();
    if (withAssets) {
      for (auto& a : assets) service->resolutionSettings.urpAssets.emplace_back(a.get());
    }
    // Captures the fixture rather than a value: a test may change draw after Run and the next
    // choice sees it.
    service->SetRandomSource([this] { return draw; });
    service->ManualStart(kit, ActiveEntries{});
    Frames(2);
    return service;
  }
  RenderSettings* Asset(int size) const {
    for (auto& a : assets) {
      if (a->shadowMapSize == size) return a.get();
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<RenderSettings>> assets;
  float draw = 0.5f;
  int oldW = 0, oldH = 0, oldHz = 0;
  float oldDpi = 0;
  std::vector<int> saved;
  std::vector<float> savedFloats;
};

TEST_F(ResolutionTest, ApplyResolutionRendersRaisesCapsAndPicksTheShadowMap) {
  struct Case {
    const char* name;
    int w, h;
    float dpi;
    int msaa;
    std::string log;  // the start of the SetReso line
    float returned;
    int shadow;
    // Position of the picked asset in urpAssets, or -1 when no map is as large as the longer side;
    // the largest map is then used, without an error.
    int index;
  };
  const std::vector<Case> cases{
      {"portrait 250", 1080, 2400, 250, 1, "SetReso: 676x1500 physicalDpi=400 settingDpi=250 1080x2400 scale=0.625",
       250, 2048, 1},
      {"short side raised", 1080, 2400, 150, 2, "SetReso: 480x1068 ", 177.77779f, 2048, 1},
      {"landscape raised", 2400, 1080, 150, 4, "SetReso: 1068x480 ", 177.77779f, 2048, 1},
      {"above physical: capped and rounded up to 4", 1081, 2401, 500, 1,
       "SetReso: 1084x2404 physicalDpi=400 settingDpi=500 1081x2401 scale=1", 400, 4096, 2},
      {"MSAA 3 applied as 1", 1080, 2400, 250, 3, "SetReso: 676x1500 ", 250, 2048, 1},
      {"MSAA 8 applied as 1", 1080, 2400, 250, 8, "SetReso: 676x1500 ", 250, 2048, 1},
      {"longer side beyond every map", 1080, 2400, 833.3334f, 1, "SetReso: 1080x2400 ", 400, 4096, -1},
  };
  // Worked cases: 250 of 400 dpi scales 1080 to 675, rounded up to 676. At 150 dpi the short side
  // would be 405, so it is raised to 480, giving 400 * 480 / 1080 = 177.78 dpi and a longer side
  // of 1066.7, rounded up to 1068. The map is picked from the uncapped request: 833.3334 dpi asks
  // for 5000 pixels, more than 4096, although 2400 are rendered.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreen(c.w, c.h, 400);
    Run();
    // Made after Run, because the start applies a resolution too and its SetReso line would
    // otherwise count.
    engine::LogCounter log;
    float returned = service->ApplyResolution(c.dpi, c.msaa, false);
    EXPECT_FLOAT_EQ(returned, c.returned);
    // 2 and 4 samples pass through; any other count is expected to become 1.
    const int msaa = (c.msaa == 2 || c.msaa == 4) ? c.msaa : 1;
    EXPECT_TRUE(log.Saw(c.log)) << log.Last();
    EXPECT_TRUE(log.Saw(" shadow=" + std::to_string(c.shadow) + " msaa=" + std::to_string(msaa) +
                        " index=" + std::to_string(c.index) + " cascadeS=False"))
        << log.Last();
    EXPECT_EQ(service->ActiveUrpAsset(), Asset(c.shadow));
    RenderSettings& active = RenderSettings::Active();
    EXPECT_EQ(active.shadowMapSize, c.shadow);
    EXPECT_EQ(active.msaaSamples, msaa);
    EXPECT_EQ(active.shadowCascades, 1);
    EXPECT_EQ(active.shadowDistance, 64.0f);
    // Rounding up can exceed the screen, as 1084 does for 1081, yet the scale must not pass 1.
    EXPECT_LE(active.renderScale, 1.0f);
    EXPECT_EQ(log.Errors(), 0);
  }
}

TEST_F(ResolutionTest, RenderScaleFollowsTheRenderedWidth) {
  Run();
  service->ApplyResolution(250, 1, false);
  // The scale comes from the rounded width, 676 / 1080 = 0.6259, not from the density ratio 0.625.
  EXPECT_FLOAT_EQ(RenderSettings::Active().renderScale, 676.0f / 1080.0f);
  service->ApplyResolution(400, 1, false);
  EXPECT_EQ(RenderSettings::Active().renderScale, 1.0f);
}

TEST_F(ResolutionTest, CascadesSetTwoCascadesAndTheirShadowDistanceAndOverridesWin) {
  Run();
  service->ApplyResolution(250, 4, true);
  RenderSettings& active = RenderSettings::Active();
  EXPECT_EQ(active.shadowCascades, 2);
  EXPECT_EQ(active.shadowDistance, 256.0f);
  // The choice is written to the picked asset as well as to the active settings; both have to
  // agree.
  EXPECT_EQ(Asset(2048)->shadowCascades, 2);
  EXPECT_EQ(Asset(2048)->msaaSamples, 4);

  // The override reaches the active set at once (the stored choice has no cascades).
  service->SetShadowDistanceOverride(30);
  EXPECT_EQ(active.shadowDistance, 30.0f);
  EXPECT_EQ(Asset(2048)->shadowDistance, 30.0f);
  service->ApplyResolution(150, 1, false);
  EXPECT_EQ(active.shadowDistance, 30.0f) << "kept through a new choice";
  // Without an override the distance follows the cascades again: 64 with them off, against 256
  // with two.
  service->ClearShadowDistanceOverride();
  EXPECT_EQ(service->ShadowDistanceOverride(), 0.0f);
  EXPECT_EQ(active.shadowDistance, 64.0f);
}

TEST_F(ResolutionTest, NoPipelineAssetsIsLoggedAndTheActiveSettingsAreUsed) {
  // Listens before Run, since the missing assets are reported during the start. The 1500 is the
  // longer side at 250 dpi, 2400 * 250 / 400.
  engine::LogCounter log;
  Run("", false);
  EXPECT_TRUE(log.Saw("解像度がありえない: 1500"));
  EXPECT_EQ(service->ScreenDpi(), 250.0f) << "the start goes on";
  EXPECT_EQ(service->ActiveUrpAsset(), nullptr);
  service->ApplyResolution(250, 2, true);
  EXPECT_EQ(RenderSettings::Active().msaaSamples, 2);
  EXPECT_EQ(RenderSettings::Active().shadowCascades, 2);
  EXPECT_TRUE(log.Saw("index=-1 cascadeS=True"));
}

TEST_F(ResolutionTest, RaisedDensityIsStoredAtStart) {
  Run(R"({"testGroupAssigned":true,"urpDpi":150,"msaa":1})");
  // The stored 150 would render a short side under 480, so the start raises it and saves the
  // raised value in place of the old one.
  EXPECT_FLOAT_EQ(service->ScreenDpi(), 177.77779f);
  EXPECT_FLOAT_EQ(Json::parse(Stored())["urpDpi"].get<float>(), 177.77779f);
}

// Quality is given up in the order cascades, MSAA, density, and regained in the reverse order. A
// density step is a factor of 1.1, so 330 goes down to 300, while 390 would go up to 429 and is
// capped at the physical 400. MSAA halves on the way down and doubles on the way up, between 1 and
// 4.
TEST_F(ResolutionTest, StepsDownRemoveCascadesFirstAndStepsUpRaiseDensityFirst) {
  struct Case {
    const char* name;
    bool up;
    bool mayCascade;
    float dpi;
    int msaa;
    bool cascade;
    float wantDpi;
    int wantMsaa;
    bool wantCascade;
  };
  const std::vector<Case> cases{
      {"down: cascades only", false, true, 300, 4, true, 300, 4, false},
      {"down: MSAA 4 halved", false, true, 300, 4, false, 300, 2, false},
      {"down: MSAA 2 halved", false, true, 300, 2, false, 300, 1, false},
      {"down: density last", false, true, 330, 1, false, 300, 1, false},
      {"up: density first", true, true, 300, 1, false, 330, 1, false},
      {"up: density capped at physical", true, true, 390, 1, false, 400, 1, false},
      {"up: MSAA at full density", true, true, 400, 1, false, 400, 2, false},
      {"up: cascades last when allowed", true, true, 400, 4, false, 400, 4, true},
      {"up: nothing left", true, false, 400, 4, false, 400, 4, false},
      {"up: nothing left with cascades", true, true, 400, 4, true, 400, 4, true},
  };
  Run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service->resolutionSettings.shadowCascadeEnabled = c.mayCascade;
    // Copies, because the step functions change their arguments in place and the cases are const.
    float dpi = c.dpi;
    int msaa = c.msaa;
    bool cascade = c.cascade;
    if (c.up) {
      service->UpResolution(dpi, msaa, cascade);
    } else {
      service->DownResolution(dpi, msaa, cascade);
    }
    EXPECT_FLOAT_EQ(dpi, c.wantDpi);
    EXPECT_EQ(msaa, c.wantMsaa);
    EXPECT_EQ(cascade, c.wantCascade);
  }
}

TEST_F(ResolutionTest, ScoresWeighMsaaDensityAndCascades) {
  Run();
  EXPECT_FLOAT_EQ(service->CalcDpiScore(250, 1, false), 250);
  // 256 samples weigh 2 and cascades 1.05, so the score is 525 for a density of 250.
  EXPECT_FLOAT_EQ(service->CalcDpiScore(250, 256, true), 250 * 2 * 1.05f);
  // Half the target frame rate at a sixteenth of the physical density scores a quarter.
  EXPECT_FLOAT_EQ(service->CalcResoScore(30, 400 / 16.0f, 1, false, 60), 0.5f * 0.5f);
  EXPECT_EQ(SystemService::RoundUp4(675), 676);
  EXPECT_EQ(SystemService::RoundUp4(676), 676);
}

// A steady 60 fps at the screen's 60 Hz: better quality costs nothing yet.
TEST_F(ResolutionTest, FullFrameRateStepsUpAndRemembersTheStep) {
  // Candidates are ordered down, current, up, so a draw close to 1 lands on the step up.
  draw = 0.999f;
  Run();
  engine::LogCounter log;
  service->TryChangeResolution(1000.0 / 60.0, false);
  EXPECT_TRUE(log.Saw("TryApplyResolution: fps=60.00 dpi: 250 -> 275 aa: 1 -> 1 shadow: False -> False")) << log.Last();
  const auto& d = service->Data();
  EXPECT_FLOAT_EQ(d.urpDpi, 275);
  EXPECT_FLOAT_EQ(d.prevFps, 60);
  // The prev fields keep the quality the 60 fps were measured at, not the new one; the next
  // measurement is compared with them to learn what the step cost.
  EXPECT_EQ(d.prevUrpDpi, 250);
  EXPECT_EQ(d.prevMsaa, 1);
  Json stored = Json::parse(Stored());
  EXPECT_FLOAT_EQ(stored["urpDpi"].get<float>(), 275);
  EXPECT_FLOAT_EQ(stored["prevFps"].get<float>(), 60);

  // The choice is applied again at the next start.
  engine::LogCounter restart;
  Run();
  EXPECT_FLOAT_EQ(service->ScreenDpi(), 275);
  EXPECT_TRUE(restart.Saw("settingDpi=275 "));
}

TEST_F(ResolutionTest, LearnedCostOfQualityStepsDown) {
  // The last step up from 250 to 275 cost 10 fps.
  Run(R"({"testGroupAssigned":true,"urpDpi":275,"msaa":1,"prevFps":60,"prevUrpDpi":250,"prevMsaa":1})");
  service->TryChangeResolution(20.0, false);  // 50 fps
  // 10 fps lost over 25 points of score is a slope of -0.4, of which half is taken: -0.2. A
  // negative slope predicts a better rate at lower quality, so the step goes to 275 / 1.1 = 250.
  EXPECT_FLOAT_EQ(service->Data().dFpsPerReso, 0.5f * (50 - 60) / 25.0f);
  EXPECT_FLOAT_EQ(service->ScreenDpi(), 250);
}

TEST_F(ResolutionTest, AFrameRateAboveThePreviousIsNotTakenAsCheaperQuality) {
  // Quality went up and the frame rate too: the slope is used as 0, so the
  // step still favours quality.
  draw = 0.999f;
  Run(R"({"testGroupAssigned":true,"urpDpi":275,"msaa":1,"prevFps":40,"prevUrpDpi":250,"prevMsaa":1})");
  service->TryChangeResolution(1000.0 / 60.0, false);
  // The saved slope may be positive, here half of 20 / 25; it is the prediction that treats it as
  // 0.
  EXPECT_GT(service->Data().dFpsPerReso, 0.0f);
  EXPECT_FLOAT_EQ(service->ScreenDpi(), 302.5f);
}

TEST_F(ResolutionTest, DownOnlyNeverStepsUp) {
  draw = 0.999f;
  Run();
  // With down only, the candidates end at the current quality, so the same high draw keeps 250.
  service->TryChangeResolution(1000.0 / 60.0, true);
  EXPECT_EQ(service->ScreenDpi(), 250.0f);
  EXPECT_FLOAT_EQ(service->Data().prevFps, 60) << "the measurement is still kept";
}

TEST_F(ResolutionTest, AtTheTopTheStepIsDownOnly) {
  draw = 0.999f;
  Run(R"({"testGroupAssigned":true,"urpDpi":400,"msaa":4})");
  engine::LogCounter log;
  // Density and MSAA are at their limits, which leaves down and current as candidates. The draw
  // picks current, and keeping the quality writes no TryApplyResolution line.
  service->TryChangeResolution(1000.0 / 60.0, false);
  EXPECT_FALSE(log.Saw("TryApplyResolution"));
  EXPECT_EQ(service->ScreenDpi(), 400.0f);
  EXPECT_EQ(service->MsaaSamples(), 4);
}

TEST_F(ResolutionTest, ZeroWeightsDrawEvenly) {
  struct Case {
    bool downOnly;
    float draw;
    float wantDpi;
  };
  // 0.0001 fps: every weight underflows to 0.
  const std::vector<Case> cases{{false, 0.32f, 250 / 1.1f}, {false, 0.34f, 250}, {false, 0.66f, 250},
                                {false, 0.67f, 275},        {true, 0.49f, 250 / 1.1f}, {true, 0.51f, 250},
                                {true, 0.999f, 250}};
  // Three candidates split the draw at 1/3 and 2/3, two split it at 1/2. Each case stores its own
  // state again, so an earlier pick does not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "downOnly " << c.downOnly << " draw " << c.draw);
    draw = c.draw;
    // No learned cost, so every candidate is predicted at the measured rate.
    Run(R"({"testGroupAssigned":true,"urpDpi":250,"msaa":1,"prevFps":0.0001,"prevUrpDpi":250,"prevMsaa":1})");
    service->TryChangeResolution(1e7, c.downOnly);
    EXPECT_FLOAT_EQ(service->ScreenDpi(), c.wantDpi);
  }
}

TEST_F(ResolutionTest, ANegativePredictedFrameRateWeighsNothing) {
  // A steep learned cost predicts the step up far below 0 fps; raised to the
  // even power 64 it would outweigh the step down it predicts far above.
  Run(R"({"testGroupAssigned":true,"urpDpi":275,"msaa":1,"prevFps":60,"prevUrpDpi":275,"prevMsaa":1,)"
      R"("dFpsPerReso":-10000})");
  // The step up is predicted at 60 - 27.5 * 10000 = -274940 fps and the step down at 60 + 25 *
  // 10000 = 250060. With the sign lost in the power, the step up would weigh about 430 times more
  // and take the draw of 0.5.
  service->TryChangeResolution(1000.0 / 60.0, false);
  EXPECT_FLOAT_EQ(service->ScreenDpi(), 250.0f);
}

TEST_F(ResolutionTest, NoFrameTimeDoesNothing) {
  Run();
  // A frame time of zero or less gives no usable frame rate, so the call must return before it
  // logs or records a measurement.
  for (double t : {0.0, -5.0}) {
    engine::LogCounter log;
    service->TryChangeResolution(t, false);
    EXPECT_FALSE(log.Saw("TryChangeResolution"));
    EXPECT_EQ(service->Data().prevFps, 0.0f);
  }
}

}  // namespace
}  // namespace Zorvane::HyperCasual::servicetest

// Interstitial pacing by the unpaused play timer, the store review once per
// install, the sound fade around an advertisement and the no-connection window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/services/AdNetwork.h"
#include "engine/platform/services/Reachability.h"
#include "engine/platform/services/ReviewService.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiBuild.h"
#include "framework/service/AdKeys.h"
#include "framework/service/AdService.h"
#include "framework/service/ISoundManagerHost.h"
#include "framework/service/NoConnectionWindow.h"
#include "framework/sound/SoundManager.h"
#include "tests/framework/service/ServiceFixture.h"

namespace Zorvane::HyperCasual::servicetest {
namespace {

class UnitKeys : public AdKeys {
 public:
  std::optional<std::string> MaxInterstitialAdUnitId() const override { return "00000000000000a1"; }
};

// Records what the service asks of the sound manager.
class FakeSound : public ISoundManagerHost {
 public:
  void ManualStart() override {}
  void ManualUpdate(float) override {}
  void StopAllSe() override { calls.push_back("StopAllSe"); }
  // Stays at -6 whatever fades are requested, so a fade back to the earlier level must show up as
  // a target of -6.
  float MasterVolume() const override { return -6; }
  float SilenceThresholdDb() const override { return -80; }
  void FadeMasterVolume(float target, float duration) override {
    // Keeps the first three characters of the duration: 0.5 becomes "0.500000" and then "0.5",
    // which gives entries such as "Fade -80 0.5".
    calls.push_back("Fade " + std::to_string(static_cast<int>(target)) + " " + std::to_string(duration).substr(0, 3));
  }
  std::vector<std::string> calls;
};

class AdPacingTest : public ServiceTest {
 protected:
  // The offline switch is static and outlives the fixture, so it is put back for the next test.
  void TearDown() override {
    engine::Reachability::SetOffline(false);
    ServiceTest::TearDown();
  }
  // A run with an interstitial unit, an overlay canvas and a network that
  // always fills in half a second.
  SystemService* StartAdRun(float fillRate = 1, float noConnectionTolerance = -1) {
    NewRun();
    service->SetAdKeys(std::make_unique<UnitKeys>());
    service->SetSoundManager(&sound);
    service->canvasTransform = engine::MakeOverlayCanvas("Overlay", 50)->transform();
    service->noConnectionTorrelanceSeconds = noConnectionTolerance;
    service->ManualStart(kit, ActiveEntries{});
    // Equal minimum and maximum latency remove the random spread, and zero failure and stuck rates
    // leave fillRate as the one setting that decides whether an advertisement loads. A rate of 0
    // gives a run in which none does.
    engine::AdNetworkSettings& s = service->GetAdService()->Network()->settings;
    s.minLatency = s.maxLatency = 0.5f;
    s.fillRate = fillRate;
    s.failureRate = 0;
    s.stuckRate = 0;
    Frames(2);
    EXPECT_TRUE(service->Started());
    return service;
  }
  // Gives up after 200 frames. A failed ASSERT here leaves only this helper; the calling test
  // carries on with the failure recorded.
  void WaitUntilReady() {
    for (int i = 0; i < 200 && !service->InterstitialReady(); ++i) Frames(1);
    ASSERT_TRUE(service->InterstitialReady());
  }
  // Runs a level-end interstitial step, pressing what a player would press
  // (after `pressAfter` seconds of each overlay); false if it never ends.
  bool RunLevelEnd(float interval, float pressAfter = 0.5f) {
    auto h = service->StartRoutine(service->CoTryShowInterstitial(interval, std::nullopt));
    float shown = 0;
    // At most 2000 frames of 0.05 s, or 100 s of game time, so a routine that hangs fails the test
    // instead of blocking it.
    for (int i = 0; i < 2000 && h.IsRunning(); ++i) {
      Frames(1, 0.05f);
      engine::Button* b = service->PressableOverlayButtonForDebug();
      // Counts the time a button has been pressable without a break and drops to 0 when there is
      // none. With the default of 0.5 s the press comes after about ten frames.
      shown = b ? shown + 0.05f : 0;
      if (b && shown >= pressAfter) b->onClick.Invoke();
    }
    return !h.IsRunning();
  }
  bool Logged(const std::vector<std::string>& lines, const std::string& text) const {
    for (const std::string& l : lines) {
      if (l == text) return true;
    }
    return false;
  }

  FakeSound sound;
};

TEST_F(AdPacingTest, WillShowInterstitialComparesTheIntervalWithThePlayTimer) {
  StartAdRun();
  service->ResetInterstitialTimer();
  service->Step(29.9f);
  EXPECT_FALSE(service->WillShowInterstitial(30, 0));
  // The second argument makes up the missing 0.1 s: 29.9 alone is short of 30. The limit itself
  // counts as reached, as the step of exactly 30 below shows.
  EXPECT_TRUE(service->WillShowInterstitial(30, 0.1f));
  service->ResetInterstitialTimer();
  service->Step(30);
  EXPECT_TRUE(service->WillShowInterstitial(30, 0));
  service->GetAdService()->SetPlayingForDebug(true);
  // Without this reset the 30 s from the step above would still be on the timer and the check
  // would pass for the wrong reason.
  service->ResetInterstitialTimer();
  service->Step(30);
  EXPECT_FALSE(service->WillShowInterstitial(30, 0)) << "no play time while an advertisement plays";
}

TEST_F(AdPacingTest, ShownInterstitialResetsTheTimerAndFadesTheSoundOutAndBack) {
  StartAdRun();
  WaitUntilReady();
  service->ResetInterstitialTimer();
  service->Step(29);
  ASSERT_TRUE(RunLevelEnd(30));
  EXPECT_EQ(service->GetAdService()->InterstitialsShown(), 0) << "below the interval";
  // Lifts the timer from a little over 29 s to above 30, so the same call now shows the card.
  service->Step(1.5f);
  // Leaves only the calls of the second level end for the exact comparison below.
  sound.calls.clear();
  ASSERT_TRUE(RunLevelEnd(30));
  EXPECT_TRUE(service->LastInterstitialShown());
  EXPECT_EQ(service->GetAdService()->InterstitialsShown(), 1);
  EXPECT_LT(service->InterstitialTimer(), 0.2f) << "reset when the card closed";
  // The order matters: effects stop, the volume fades to the silence threshold of -80, and after
  // the card it returns to the -6 read from MasterVolume.
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopAllSe", "Fade -80 0.5", "Fade -6 0.5"}));
  EXPECT_EQ(EventsNamed("zv_store_review").size(), 0u);
}

TEST_F(AdPacingTest, SoundRequestsAreDroppedWhileTheAdvertisementPlays) {
  // Set up by hand because StartAdRun would install the fake, and this test needs a real
  // SoundManager whose volume moves and which answers PlaySe.
  NewRun();
  auto* sm = service->gameObject()->AddComponent<SoundManager>();
  sm->assetRootPath = "Sounds";
  sm->masterVolume = -6;
  service->SetSoundManager(sm);
  service->SetAdKeys(std::make_unique<UnitKeys>());
  service->ManualStart(kit, ActiveEntries{});
  // A network that always fills and never sticks, so the run is the same every time.
  engine::AdNetworkSettings& net = service->GetAdService()->Network()->settings;
  net.minLatency = net.maxLatency = 0.5f;
  net.fillRate = 1;
  net.failureRate = 0;
  net.stuckRate = 0;
  Frames(2);
  WaitUntilReady();
  service->Step(31);
  auto h = service->StartRoutine(service->CoTryShowInterstitial(30, std::nullopt));
  Frames(15, 0.05f);  // the 0.5 s fade is over
  ASSERT_TRUE(service->AdPlaying());
  EXPECT_LE(sm->MasterVolume(), sm->SilenceThresholdDb());
  EXPECT_EQ(sm->PlaySe("Button"), SoundManager::kNoChannel);
  for (int i = 0; i < 400 && h.IsRunning(); ++i) {
    Frames(1, 0.05f);
    if (engine::Button* b = service->PressableOverlayButtonForDebug()) b->onClick.Invoke();
  }
  ASSERT_FALSE(h.IsRunning());
  // 0.75 s of frames, enough for the 0.5 s fade back to finish before the level is compared.
  Frames(15, 0.05f);
  EXPECT_FLOAT_EQ(sm->MasterVolume(), -6) << "faded back to the level it had";
}

TEST_F(AdPacingTest, NotLoadedInterstitialQueuesItsEventAndLeavesTheTimerRunning) {
  StartAdRun(0);
  service->Step(45);
  const float timer = service->InterstitialTimer();
  ASSERT_TRUE(RunLevelEnd(30));
  EXPECT_FALSE(service->LastInterstitialShown());
  // Exact equality: a level end without a loaded advertisement neither resets the timer nor uses
  // it up, so the next one is still past the interval.
  EXPECT_EQ(service->InterstitialTimer(), timer);
  EXPECT_EQ(EventsNamed("zv_interstitial_not_ready").size(), 1u);
  EXPECT_FALSE(service->GetAdService()->Network()->CardShowing());
}

TEST_F(AdPacingTest, ReviewTakesTheInterstitialsPlaceOncePerInstall) {
  StartAdRun();
  WaitUntilReady();
  service->Step(1200);  // the review time, and far past the interval
  std::vector<std::string> lines;
  // The listener writes into the local list by reference, so it has to be removed before that list
  // goes away.
  int id = engine::Debug::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.message); });
  const float timer = service->InterstitialTimer();
  ASSERT_TRUE(RunLevelEnd(30));
  EXPECT_EQ(service->GetAdService()->InterstitialsShown(), 0) << "no interstitial in the review's level end";
  EXPECT_FALSE(service->LastInterstitialShown());
  EXPECT_GE(service->InterstitialTimer(), timer);
  EXPECT_EQ(service->ReviewsRequested(), 1);
  EXPECT_TRUE(service->Data().reviewRequested);
  // Looks at the stored record as well as the memory copy, since the second run below relies on
  // what was saved.
  EXPECT_TRUE(engine::Json::parse(Stored())["reviewRequested"].get<bool>());
  EXPECT_TRUE(Logged(lines, "CoAndroidReview: RequestReviewFlow()"));
  EXPECT_TRUE(Logged(lines, "CoAndroidReview: LauncheReviewFlow()"));
  EXPECT_TRUE(Logged(lines, "CoAndroidReview end : RanToCompletion"));
  bool storeReviewLine = false;
  // Matches only the start and end of the line because the frames run since the step can add a
  // little to 1200.
  for (const std::string& l : lines) storeReviewLine |= l.rfind("StoreReview: 120", 0) == 0 && l.ends_with(" >= 1200");
  EXPECT_TRUE(storeReviewLine);
  engine::Debug::RemoveListener(id);

  // The next level end shows the interstitial.
  ASSERT_TRUE(RunLevelEnd(30));
  EXPECT_TRUE(service->LastInterstitialShown());
  EXPECT_EQ(EventsNamed("zv_store_review").size(), 1u);

  // A second run on the same record never asks again.
  StartAdRun();
  WaitUntilReady();
  service->Step(31);
  ASSERT_TRUE(RunLevelEnd(30));
  // The request count belongs to the run and is 0 here, while the one event from the first run
  // remains the only one.
  EXPECT_EQ(service->ReviewsRequested(), 0);
  EXPECT_TRUE(service->LastInterstitialShown());
  EXPECT_EQ(EventsNamed("zv_store_review").size(), 1u);
}

TEST_F(AdPacingTest, ReviewBelowItsTimeIsNotAskedAndAnOfflineRequestStillCounts) {
  StartAdRun();
  service->reviewRequestTimeInSeconds = 100;
  service->Step(99);
  // An interval of 1000 s keeps interstitials out of this test, as the play time stays near 100 s.
  ASSERT_TRUE(RunLevelEnd(1000));
  EXPECT_FALSE(service->Data().reviewRequested);
  EXPECT_EQ(service->Review(), nullptr) << "no review flow was started";

  // Offline, the review flow fails; the prompt is not asked again.
  engine::Reachability::SetOffline(true);
  // Brings the play time from 99 to at least 101 s, past the review time of 100.
  service->Step(2);
  engine::LogCounter log;
  ASSERT_TRUE(RunLevelEnd(1000));
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  EXPECT_EQ(service->LastError(), "RequestReviewFlow Error: NetworkError");
  // The flag is set although the flow failed, so an install gets one attempt, not one success.
  EXPECT_TRUE(service->Data().reviewRequested);
  EXPECT_FALSE(service->Review()->DialogShowing());
}

TEST_F(AdPacingTest, NoConnectionWindowHoldsTheLevelEndUntilClosedOrTheConnectionReturns) {
  for (bool closeByHand : {true, false}) {
    SCOPED_TRACE(closeByHand ? "closed by the player" : "connection back");
    // Goes offline before the run starts so that no advertisement can load at any point; the last
    // checks depend on that.
    engine::Reachability::SetOffline(true);
    StartAdRun(1, 3);
    NoConnectionWindow* window = service->GetNoConnectionWindow();
    ASSERT_NE(window, nullptr);
    // About 2 s offline is under the tolerance of 3 but past the interval of 1, so the level end
    // goes through without the window. The second step brings it to about 4 s.
    service->Step(2);
    ASSERT_TRUE(RunLevelEnd(1)) << "below the tolerance the window does not show";
    EXPECT_FALSE(window->Visible());

    service->Step(2);
    // Started directly, since RunLevelEnd would press the close button itself and hide whether the
    // routine waits.
    auto h = service->StartRoutine(service->CoTryShowInterstitial(1, std::nullopt));
    Frames(5);
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(h.IsRunning()) << "waits for the window";
    EXPECT_EQ(service->PressableOverlayButtonForDebug(), window->closeButton.get());
    if (closeByHand) {
      window->closeButton->onClick.Invoke();
    } else {
      // Nothing is pressed on this path; the returning connection alone has to hide the window and
      // let the routine end within two frames.
      engine::Reachability::SetOffline(false);
    }
    Frames(2);
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(service->LastInterstitialShown()) << "nothing loaded while offline: no ad is sent";
    EXPECT_FALSE(service->GetAdService()->Network()->CardShowing());
    EXPECT_GE(EventsNamed("zv_interstitial_not_ready").size(), 1u);
  }
}

}  // namespace
}  // namespace Zorvane::HyperCasual::servicetest

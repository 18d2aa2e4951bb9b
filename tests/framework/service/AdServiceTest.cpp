// The ad service on the local network: load states and their thresholds,
// retries with back-off, the readiness poll, showing, the emergency button,
// rewarded grants, clicks and revenue, the country check.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/services/AdNetwork.h"
#include "engine/platform/services/Reachability.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiBuild.h"
#include "framework/service/AdKeys.h"
#include "framework/service/AdService.h"
#include "framework/service/Analytics.h"
#include "framework/service/EventLog.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual {
namespace {

// Supplies the ad unit identifiers to the service. The fields are public so that a test can change
// them before Start. With banner left unset, only a test that assigns it gets a banner.
class UnitKeys : public AdKeys {
 public:
  std::optional<std::string> inter = "00000000000000a1", reward = "00000000000000b2", banner;
  std::optional<std::string> MaxInterstitialAdUnitId() const override { return inter; }
  std::optional<std::string> MaxRewardedAdUnitId() const override { return reward; }
  std::optional<std::string> MaxBannerAdUnitId() const override { return banner; }
};

// Drives the real service and its network on a simulated clock. The world owns the system, service
// and canvas objects, so the raw pointers below hold only until those objects are destroyed. Log
// lines and queued analytics events are the evidence most helpers search.
class AdServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback captures this fixture, so TearDown has to remove it before the fixture goes
    // away.
    listener = engine::Debug::AddListener([this](const engine::LogMessage& m) { logs.push_back(m.message); });
    // The service logs what it shows; keep that out of the user's data folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-ads-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
    // string and is read back afterwards as the folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    logDir = pattern;
    LocalEventLog::SetDirectory(logDir);
  }
  void TearDown() override {
    engine::Debug::RemoveListener(listener);
    // The offline switch and the log directory are static state that outlives the fixture, so both
    // are put back for the tests that follow.
    engine::Reachability::SetOffline(false);
    LocalEventLog::SetDirectory("");
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of
    // TearDown.
    std::filesystem::remove_all(logDir, ec);
  }

  // Starts the service; `tune` sets the network before its first draw.
  void Start(const std::function<void(engine::AdNetworkSettings&)>& tune = {}) {
    engine::GameObject* go = world.CreateGameObject("Ads");
    system = go->AddComponent<SystemService>();
    ads = go->AddComponent<AdService>();
    canvas = engine::MakeOverlayCanvas("Overlay", 50);
    ads->EnsureEmergencyButton(canvas->transform());
    // StartRoutine runs the routine up to its first wait before it returns, so the network already
    // exists on the next line and can be configured before any frame passes.
    ads->StartRoutine(ads->CoStart(*system, analytics, keys));
    ASSERT_NE(ads->Network(), nullptr);
    engine::AdNetworkSettings& s = ads->Network()->settings;
    s.initializeSeconds = 0;
    // Equal bounds take the randomness out of latency: each load takes 0.5 s unless tune says
    // otherwise.
    s.minLatency = s.maxLatency = 0.5f;
    s.fillRate = 1;
    s.failureRate = 0;
    s.stuckRate = 0;
    // The hook comes last so that a test's values win over the defaults above.
    if (tune) tune(s);
    // Only the world advances here, not ManualUpdate, so the load timers still hold their starting
    // values when Start returns. Five frames give the start routine 0.1 s to finish.
    for (int i = 0; i < 5 && !ads->Ready(); ++i) world.Frame(0.02f);
    ASSERT_TRUE(ads->Ready());
  }
  // One frame: the network's clock (from the world) and the service's update.
  void Step(float dt) {
    // The network moves first, so a result it delivers in this frame is already there when the
    // service updates.
    world.Frame(dt);
    ads->ManualUpdate(dt);
  }
  void Run(float seconds, float dt = 0.05f) {
    // The sum of float steps may run one step over, so the tests leave a margin around each
    // deadline instead of stopping exactly on it.
    for (float t = 0; t < seconds; t += dt) Step(dt);
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> out;
    for (const Event& e : analytics.Queue()) out.push_back(e.Name().value_or(""));
    return out;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& e : EventNames()) n += e == name;
    return n;
  }
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : logs) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  // Runs a show routine until it ends (or the time runs out).
  bool RunUntilDone(engine::RoutineHandle h, float seconds) {
    // Returns true if the routine ended in time; the time limit keeps a routine that never ends
    // from hanging the test.
    for (float t = 0; t < seconds && h.IsRunning(); t += 0.05f) Step(0.05f);
    return !h.IsRunning();
  }

  engine::World world;
  UnitKeys keys;
  Analytics analytics{nullptr};
  SystemService* system = nullptr;
  AdService* ads = nullptr;
  engine::Canvas* canvas = nullptr;
  std::vector<std::string> logs;
  int listener = 0;
  std::string logDir;
};

TEST_F(AdServiceTest, LoadStatesMoveFromQueuedToLoadingToReadyAtThePoll) {
  Start();
  // Interstitial queued at start, rewarded idle until asked for.
  EXPECT_FLOAT_EQ(ads->InterstitialLoadTimer(), AdService::kQueued);
  // A timer at or below minus kThreshold means idle, while exactly 0 means a load is in flight.
  EXPECT_LE(ads->RewardedLoadTimer(), -AdService::kThreshold);
  Step(0.02f);
  EXPECT_EQ(ads->InterstitialLoadTimer(), 0.0f) << "loading";
  EXPECT_FALSE(ads->InterstitialReady());
  // Loaded after 0.5 s, but the service learns it only at the 1 s poll.
  Run(0.6f);
  EXPECT_TRUE(ads->Network()->IsInterstitialReady(*keys.inter));
  EXPECT_FALSE(ads->InterstitialReady());
  // About 1.12 s have now passed since Start, which takes the service over its 1 s poll.
  Run(0.5f);
  EXPECT_TRUE(ads->InterstitialReady());
  EXPECT_EQ(ads->InterstitialLoadTimer(), AdService::kReady);
  EXPECT_FALSE(ads->RewardedReady()) << "no rewarded load without a request";

  ads->LoadRewarded();
  EXPECT_FLOAT_EQ(ads->RewardedLoadTimer(), AdService::kQueued);
  Step(0.02f);
  EXPECT_EQ(ads->RewardedLoadTimer(), 0.0f);
  ads->LoadRewarded();
  EXPECT_EQ(ads->RewardedLoadTimer(), 0.0f) << "a request while loading changes nothing";
  // The single log line shows that the second request was dropped before it reached the network.
  EXPECT_EQ(LinesStartingWith("LoadRewarded").size(), 1u);
  Run(1.2f);
  ASSERT_TRUE(ads->RewardedReady());
  ads->LoadRewarded();
  EXPECT_EQ(ads->RewardedLoadTimer(), AdService::kReady) << "a request while ready changes nothing";
}

TEST_F(AdServiceTest, FailedLoadsBackOffToSixtyFourSecondsAndASuccessResetsTheCount) {
  Start([](engine::AdNetworkSettings& s) {
    s.failureRate = 1;
    // With no latency, the back-off waits are all that takes time. Attempts then fall at about 0,
    // 2, 6, 14, 30, 62 and 126 s.
    s.minLatency = s.maxLatency = 0;
  });
  // The sum is 189 s, one second short of the eighth attempt at 190 s, so exactly seven failures
  // are logged. A step of 0.25 s is exact in binary and adds no drift.
  Run(2 + 4 + 8 + 16 + 32 + 64 + 64 - 1, 0.25f);
  const std::vector<std::string> expected{
      "Interstitial Load Failed: 1 t=2",  "Interstitial Load Failed: 2 t=4",  "Interstitial Load Failed: 3 t=8",
      "Interstitial Load Failed: 4 t=16", "Interstitial Load Failed: 5 t=32", "Interstitial Load Failed: 6 t=64",
      "Interstitial Load Failed: 7 t=64"};
  EXPECT_EQ(LinesStartingWith("Interstitial Load Failed"), expected);

  ads->Network()->settings.failureRate = 0;
  // At most one full 64 s wait is left; the two extra seconds cover the load and the poll.
  Run(64 + 2, 0.25f);
  EXPECT_TRUE(ads->InterstitialReady());
  EXPECT_EQ(ads->InterstitialLoadFailCount(), 0);
}

TEST_F(AdServiceTest, OfflineLoadsFailAtOnceAndRetryEveryTwoSecondsUntilTheConnectionIsBack) {
  // Set before Start, so that the very first load already finds no connection.
  engine::Reachability::SetOffline(true);
  Start();
  Run(7.1f);
  const std::vector<std::string> fails = LinesStartingWith("Interstitial Load Failed");
  ASSERT_EQ(fails.size(), 4u);  // at 0, 2, 4 and 6 s
  // The count stays at 1 on each attempt, so being offline does not lengthen the wait the way a
  // failed load does.
  for (const std::string& f : fails) EXPECT_EQ(f, "Interstitial Load Failed: 1 t=2");
  engine::Reachability::SetOffline(false);
  // The next retry is due at about 8 s, one second from here; then come 0.5 s of latency and up to
  // 1 s until the poll.
  Run(3.5f);
  EXPECT_TRUE(ads->InterstitialReady());
}

TEST_F(AdServiceTest, APendingRewardedLoadHoldsInterstitialLoadingBack) {
  Start([](engine::AdNetworkSettings& s) { s.failureRate = 1; });
  // Asked for before the first step, so the rewarded load goes first and the interstitial never
  // leaves kQueued.
  ads->LoadRewarded();
  Run(3);  // both failed once: rewarded waits 2 s, and holds the interstitial's countdown
  const float interstitial = ads->InterstitialLoadTimer();
  ASSERT_GT(ads->RewardedLoadTimer(), 0);
  // A value strictly between 0 and kThreshold is a retry countdown, neither a load in flight nor
  // an idle slot.
  ASSERT_LT(ads->RewardedLoadTimer(), AdService::kThreshold);
  Step(0.25f);
  EXPECT_EQ(ads->InterstitialLoadTimer(), interstitial);
  EXPECT_FLOAT_EQ(interstitial, AdService::kQueued) << "never started";
}

TEST_F(AdServiceTest, NotReadyInterstitialQueuesItsEventAndShowsNothing) {
  Start([](engine::AdNetworkSettings& s) { s.fillRate = 0; });
  auto h = ads->StartRoutine(ads->CoShowInterstitial(std::nullopt));
  // The routine ends within StartRoutine itself, because with nothing loaded there is nothing to
  // wait for.
  EXPECT_FALSE(h.IsRunning());
  EXPECT_FALSE(ads->Playing());
  EXPECT_FALSE(ads->LastAdShown());
  EXPECT_EQ(Count("zv_interstitial_not_ready"), 1);
  EXPECT_FALSE(ads->Network()->CardShowing());
  EXPECT_EQ(ads->InterstitialsNotReady(), 1);
}

TEST_F(AdServiceTest, InterstitialCardCountsDownClosesReloadsAndReportsRevenueAndOneClick) {
  Start();
  Run(1.2f);
  ASSERT_TRUE(ads->InterstitialReady());
  // The checks below need no frame in between: the routine puts the card up before its first wait,
  // and the revenue is reported with the display, not with the close.
  auto h = ads->StartRoutine(ads->CoShowInterstitial(std::string("level_end")));
  EXPECT_TRUE(ads->Playing());
  EXPECT_TRUE(ads->Network()->CardShowing());
  EXPECT_EQ(Count("zv_revenue"), 1);
  EXPECT_EQ(analytics.Queue().back().Parameters[0].StringValue, "interstitial");
  EXPECT_EQ(ads->Network()->CloseButton(), nullptr) << "no close button during the countdown";
  EXPECT_NE(ads->Network()->CardText().find("Close in 5"), std::string::npos) << ads->Network()->CardText();

  // Two taps on the creative: one click event.
  ads->Network()->interstitial.onClicked({});
  ads->Network()->interstitial.onClicked({});
  EXPECT_EQ(Count("zv_ad_click"), 1);

  Run(5.1f);
  engine::Button* close = ads->Network()->CloseButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(ads->PressableButtonForDebug(), close) << "the card covers the emergency button";
  // The close callback updates the service's state at once; the routine itself notices and ends in
  // a later step.
  close->onClick.Invoke();
  EXPECT_FALSE(ads->Playing());
  EXPECT_TRUE(ads->LastAdShown());
  EXPECT_FLOAT_EQ(ads->InterstitialLoadTimer(), AdService::kQueued) << "reloads at once";
  EXPECT_TRUE(RunUntilDone(h, 1));
}

TEST_F(AdServiceTest, StuckAdvertisementBringsTheEmergencyButtonWhichEndsTheWait) {
  Start([](engine::AdNetworkSettings& s) {
    // The card closes by itself after 0.5 s and the service is not told, so it goes on believing
    // that the advertisement plays.
    s.stuckRate = 1;
    s.autoCloseAfter = 0.5f;
  });
  Run(1.2f);
  ASSERT_TRUE(ads->InterstitialReady());
  auto h = ads->StartRoutine(ads->CoShowInterstitial(std::nullopt));
  Run(4.8f);
  EXPECT_FALSE(ads->AnyVisible()) << "not before emergencyNextButtonWaitTime";
  // The button is still hidden at 4.8 s and must show by 6.3 s, so the wait time has to lie
  // between the two.
  Run(1.5f);
  EXPECT_FALSE(ads->Network()->CardShowing()) << "the card went away without a word";
  EXPECT_TRUE(ads->Playing());
  ASSERT_TRUE(ads->AnyVisible());
  EXPECT_EQ(ads->PressableButtonForDebug(), ads->emergencyNextButton.get());
  ads->emergencyNextButton->onClick.Invoke();
  EXPECT_FALSE(ads->Playing());
  EXPECT_TRUE(ads->LastAdShown());
  EXPECT_FALSE(ads->AnyVisible());
  EXPECT_TRUE(RunUntilDone(h, 0.2f));
  // The spent advertisement is not taken for a ready one: a fresh load comes.
  Run(1.5f);
  EXPECT_TRUE(ads->InterstitialReady());
}

TEST_F(AdServiceTest, RewardedGrantsOnlyAtTheEndAndStaysIdleAfterAGrant) {
  struct Case {
    const char* name;
    // 15.2 s lies past the end of the card and 6 s well before it.
    float closeAt;  // seconds into the card
    bool granted;
  };
  for (const Case& c : {Case{"watched to the end", 15.2f, true}, Case{"left early", 6.0f, false}}) {
    SCOPED_TRACE(c.name);
    Start();
    ads->LoadRewarded();
    Run(1.6f);
    ASSERT_TRUE(ads->RewardedReady());
    auto h = ads->StartRoutine(ads->CoShowRewarded());
    // The second round expects 1 as well, since each round builds a new service whose count starts
    // again.
    EXPECT_EQ(ads->RewardedShown(), 1);
    Run(c.closeAt);
    // The grant is recorded when the card reaches its end, before anyone closes it; closing
    // neither adds nor removes it.
    EXPECT_EQ(ads->LastRewardedReceived(), c.granted);
    EXPECT_EQ(ads->Network()->CloseButton() != nullptr, c.granted) << "complete only at the end";
    // CloseButton stays null until the card is complete, while VisibleCloseButton also returns the
    // one that allows leaving early.
    engine::Button* close = ads->Network()->VisibleCloseButton();
    ASSERT_NE(close, nullptr);
    close->onClick.Invoke();
    EXPECT_EQ(ads->LastRewardedReceived(), c.granted);
    if (c.granted) {
      EXPECT_LE(ads->RewardedLoadTimer(), -AdService::kThreshold) << "idle until asked again";
    } else {
      EXPECT_FLOAT_EQ(ads->RewardedLoadTimer(), AdService::kQueued) << "reloads at once";
    }
    EXPECT_TRUE(RunUntilDone(h, 1));
    EXPECT_TRUE(ads->LastAdShown());
    engine::Destroy(ads->gameObject());
    engine::Destroy(canvas->gameObject());
    world.Frame(0.01f);  // the service is gone after this frame
  }
}

TEST_F(AdServiceTest, DisplayFailureQueuesTheErrorEventAndReloads) {
  Start([](engine::AdNetworkSettings& s) { s.fillRate = 0; });
  // The network refuses to show what it has not loaded.
  ads->Network()->ShowInterstitial(*keys.inter, "");
  ads->Network()->ShowRewarded(*keys.reward);
  std::vector<std::string> args;
  for (const Event& e : analytics.Queue()) {
    if (e.Name() == "zv_error") args.push_back(e.Parameters.at(0).StringValue);
  }
  // The order follows the two calls above.
  EXPECT_EQ(args, (std::vector<std::string>{"AddService.InterstitialDisplayFailed", "AddService.RewardedDisplayFailed"}));
  EXPECT_FALSE(ads->Playing());
  EXPECT_FLOAT_EQ(ads->InterstitialLoadTimer(), AdService::kQueued);
  // The rewarded slot was idle before, so the failure itself queued this load.
  EXPECT_FLOAT_EQ(ads->RewardedLoadTimer(), AdService::kQueued);
}

TEST_F(AdServiceTest, CountryCodeDecidesIsInChina) {
  struct Case {
    const char* code;
    bool china;
  };
  // Two-letter, three-letter and full-name forms count, whatever the case; HK and an empty code do
  // not.
  for (const Case& c : {Case{"CN", true}, Case{"chn", true}, Case{"China", true}, Case{"JP", false},
                        Case{"HK", false}, Case{"", false}}) {
    SCOPED_TRACE(c.code);
    Start([&](engine::AdNetworkSettings& s) { s.countryCode = c.code; });
    EXPECT_EQ(ads->IsInChina(), c.china);
    engine::Destroy(ads->gameObject());
    engine::Destroy(canvas->gameObject());
    world.Frame(0.01f);  // the service is gone after this frame
  }
}

TEST_F(AdServiceTest, MissingUnitIdentifierTurnsThatFormatOffSilently) {
  keys.inter = std::nullopt;
  // An empty identifier must act like an absent one. Both are set before Start, which hands the
  // keys to the service.
  keys.reward = "";
  Start();
  Run(3);
  EXPECT_FALSE(ads->InterstitialReady());
  ads->LoadRewarded();
  Run(3);
  EXPECT_FALSE(ads->RewardedReady());
  auto h = ads->StartRoutine(ads->CoShowInterstitial(std::nullopt));
  EXPECT_FALSE(h.IsRunning());
  // A format that is switched off reports nothing, unlike a configured one that merely has no
  // advertisement loaded.
  EXPECT_EQ(Count("zv_interstitial_not_ready"), 0);
}

TEST_F(AdServiceTest, BannerShowsAtTheBottomPaysEachImpressionAndHidesOnRequest) {
  keys.banner = "00000000000000c3";
  Start([](engine::AdNetworkSettings& s) { s.bannerRefresh = 10; });
  Run(0.7f);
  EXPECT_TRUE(ads->Network()->BannerShowing());
  // Impressions come at about 0.5 s and 10.5 s, so 10.7 s in there are two, each with its own
  // revenue event.
  Run(10);
  EXPECT_EQ(ads->BannerShown(), 2);
  EXPECT_EQ(Count("zv_revenue"), 2);
  ads->Network()->onBannerClicked({});
  ads->Network()->onBannerClicked({});
  EXPECT_EQ(Count("zv_ad_click"), 1) << "one click an impression";
  Run(10);
  ads->Network()->onBannerClicked({});
  EXPECT_EQ(Count("zv_ad_click"), 2) << "a new impression may be clicked again";
  ads->HideBanner();
  Step(0.02f);
  EXPECT_FALSE(ads->Network()->BannerShowing());
}

// Plays 40 loads twice from one seed and compares the results as a string, with R for a ready load
// and the first letter of the error for a failed one.
TEST(AdNetworkTest, SameSeedGivesTheSameLoadOutcomes) {
  auto outcomes = [] {
    engine::World world;
    engine::Random::InitState(77);
    engine::AdNetwork n;
    n.settings.fillRate = 0.5f;
    n.settings.minLatency = 0.1f;
    n.settings.maxLatency = 2;
    std::string seen;
    n.interstitial.onLoadFailed = [&](const std::string&, const std::string& e) { seen += e.substr(0, 1); };
    n.Initialize();
    n.Update(0.01f);
    for (int i = 0; i < 40; ++i) {
      n.LoadInterstitial("u");
      // 50 updates of 0.05 s make 2.5 s, longer than the 2 s maximum latency, so each load is
      // settled before it is read.
      for (int f = 0; f < 50; ++f) n.Update(0.05f);
      seen += n.IsInterstitialReady("u") ? "R" : "";
      if (n.IsInterstitialReady("u")) {
        // Showing uses up the loaded advertisement, so that the next round has to draw a new
        // outcome.
        n.ShowInterstitial("u", "");
        n.settings.autoCloseAfter = 0;
        for (int f = 0; f < 200 && n.CardShowing(); ++f) n.Update(0.05f);
      }
    }
    return seen;
  };
  const std::string a = outcomes();
  EXPECT_EQ(a, outcomes());
  EXPECT_NE(a.find('R'), std::string::npos);
  EXPECT_NE(a.find('N'), std::string::npos) << "a fill rate of 0.5 gives some no-fills: " << a;
}

}  // namespace
}  // namespace Zorvane::HyperCasual

/*
 * Steps the analytics kit through simulated frames and compares the signals its wrapper has
 * recorded, in order. Level calls add their signals directly, while engagement pings come from
 * time gathered frame by frame. That time ignores the time scale but limits how much one long
 * frame can add. The wrapper is also tested alone for the size of its history.
 */
#include "framework/service/BrowserAnalytics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace Zorvane::HyperCasual {
namespace {

using Signals = std::vector<std::string>;

class WebglCpiTestKitTest : public ::testing::Test {
 protected:
  WebglCpiTestKitTest() { kit = world.CreateGameObject("Kit")->AddComponent<WebglCpiTestKit>(); }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }
  engine::World world;
  WebglCpiTestKit* kit = nullptr;
};

TEST_F(WebglCpiTestKitTest, LevelEndOfTheLastLevelSendsEndThenLoop) {
  kit->OnLevelStart();
  // The argument tells whether this was the last level; only true adds level_loop, after
  // level_end.
  kit->OnLevelEnd(false);
  kit->OnLevelStart();
  kit->OnLevelEnd(true);
  EXPECT_EQ(kit->Wrapper().Sent(), (Signals{"level_start", "level_end", "level_start", "level_end", "level_loop"}));
}

TEST(WebglCpiTestKitEngagementTest, FollowsRealTimeWithLongFramesCapped) {
  struct Case {
    const char* what;
    int frames;
    float dt;
    std::size_t pings;
  };
  // 30 s of 1/60 s frames ping once; 2 s frames count 0.05 s each, so 599
  // of them (29.95 s) do not ping yet and 601 do.
  for (const Case& c : {Case{"just short of 30 s", 1799, 1.0f / 60.0f, 0}, Case{"30 s", 1801, 1.0f / 60.0f, 1},
                        Case{"65 s", 3901, 1.0f / 60.0f, 2}, Case{"599 long frames", 599, 2.0f, 0},
                        Case{"601 long frames", 601, 2.0f, 1}}) {
    SCOPED_TRACE(c.what);
    engine::World w;
    auto* k = w.CreateGameObject("Kit")->AddComponent<WebglCpiTestKit>();
    for (int i = 0; i < c.frames; ++i) w.Frame(c.dt);
    EXPECT_EQ(k->Wrapper().Sent(), Signals(c.pings, "engagement"));
  }
}

TEST_F(WebglCpiTestKitTest, EngagementRunsWhileTheGameIsPaused) {
  world.Frame(1.0f / 60.0f);
  engine::Time::SetTimeScale(0.0f);
  // With the frame before the pause this makes 1801, just past 30 s.
  Frames(1800, 1.0f / 60.0f);
  // The time scale is static, so it is restored for later tests.
  engine::Time::SetTimeScale(1.0f);
  EXPECT_EQ(kit->Wrapper().Sent(), Signals{"engagement"});
}

TEST_F(WebglCpiTestKitTest, IntervalComesFromTheAsset) {
  kit->engagementEventInterval = 1.0f;
  // 121 frames last just over 2 s, enough for two pings at 1 s.
  Frames(121, 1.0f / 60.0f);
  EXPECT_EQ(kit->Wrapper().Sent(), (Signals{"engagement", "engagement"}));
}

TEST(BrowserAnalyticsWrapperTest, KeepsOnlyTheLatestSignals) {
  BrowserAnalyticsWrapper w;
  for (int i = 0; i < 40; ++i) w.OnLevelStart();
  w.OnLevelEnd();
  ASSERT_EQ(w.Sent().size(), BrowserAnalyticsWrapper::kKeptSignals);
  // New signals go to the back and the oldest fall off the front.
  EXPECT_EQ(w.Sent().back(), "level_end");
  EXPECT_EQ(w.Sent().front(), "level_start");
}

}  // namespace
}  // namespace Zorvane::HyperCasual

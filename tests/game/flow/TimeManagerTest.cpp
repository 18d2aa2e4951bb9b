/*
 * Checks the hit stop of TimeManager, the one-shot EventCounter and the listener list of
 * HitEventSystem. The hit-stop tests call Pause, step the manager by hand and read the global time
 * scale after each update. The other two register lambdas that record each call, then compare the
 * records with what was expected.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/flow/HitEvents.h"
#include "game/flow/TimeManager.h"

using namespace engine;
using game::EventCounter;
using game::HitEventSystem;
using game::TimeManager;

namespace {

// The world owns the manager, so tm is valid only as long as the fixture. No test here runs a
// world frame: time moves on for the manager only through ManualUpdate.
class TimeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm = world.CreateGameObject("time")->AddComponent<TimeManager>();
    tm->ManualStart();
  }
  // The time scale after each of n updates of 1/60 s.
  std::vector<float> Scales(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      // The step is the same at any time scale, so a pause is counted in real time: 0.1 s takes
      // six updates even when the game runs at a tenth of its speed.
      tm->ManualUpdate(1.0f / 60);
      out.push_back(Time::timeScale());
    }
    return out;
  }
  World world;
  TimeManager* tm = nullptr;
};

}  // namespace

TEST_F(TimeManagerTest, AHitStopSlowsForItsDurationThenRestoresNormalSpeed) {
  tm->Pause(0.1f, 0, 0.1f);
  std::vector<float> s = Scales(8);
  // Six updates count the 0.1 s at the slow scale; the seventh ends it.
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(s[i], 0.1f) << i;
  EXPECT_NEAR(tm->PauseTime(), 0, 1e-6);
  EXPECT_FLOAT_EQ(s[6], 1.0f);
  EXPECT_FALSE(tm->IsPaused());
  EXPECT_FLOAT_EQ(s[7], 1.0f);
}

TEST_F(TimeManagerTest, TheDelayRunsAtNormalSpeedIncludingTheFrameThatEndsIt) {
  // The arguments are duration, delay and slow scale, in that order.
  tm->Pause(0.1f, 0.05f, 0.1f);
  std::vector<float> s = Scales(5);
  // 0.05 s of delay is three updates of 1/60 s; the fourth slows.
  EXPECT_EQ(s, (std::vector<float>{1, 1, 1, 0.1f, 0.1f}));
}

TEST_F(TimeManagerTest, AZeroDurationSlowsAndRestoresInTheSameUpdate) {
  // The scale is static state outside the fixture, so the test sets its own starting value.
  Time::SetTimeScale(1);
  tm->Pause(0, 0, 0.2f);
  tm->ManualUpdate(1.0f / 60);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(tm->IsPaused());
}

TEST_F(TimeManagerTest, ASecondPauseRestartsTheDelayAndTheSlowMotion) {
  tm->Pause(0.1f, 0, 0.1f);
  // Four updates use about 0.067 s of the 0.1 s, so the first pause is still running when the
  // second arrives.
  Scales(4);
  tm->Pause(0.1f, 1.0f / 60, 0.3f);
  // The time already counted is dropped by the call itself, before any update.
  EXPECT_FLOAT_EQ(tm->PauseTime(), 0);
  std::vector<float> s = Scales(3);
  // The old slow scale stays through the new delay frame; then the new one.
  EXPECT_FLOAT_EQ(s[0], 0.1f);
  EXPECT_FLOAT_EQ(s[1], 0.3f);
  EXPECT_FLOAT_EQ(s[2], 0.3f);
}

TEST(EventCounterTest, FiresOnTheCountThTriggerOnly) {
  struct Case {
    int eventCount;
    std::vector<int> firedAt;
  };
  // Six triggers follow in each case. A count of 3 fires at the third and not again at the sixth;
  // zero and negative counts never fire.
  const Case cases[] = {{3, {3}}, {1, {1}}, {0, {}}, {-2, {}}};
  for (const Case& c : cases) {
    World w;
    auto* counter = w.CreateGameObject("c")->AddComponent<EventCounter>();
    counter->eventCount = c.eventCount;
    std::vector<int> fired;
    // The listener reads the counter while it is being called, so the count must already include
    // the trigger that set it off.
    counter->onEventCountReached.AddListener([&] { fired.push_back(counter->CurrentEventCount()); });
    for (int i = 0; i < 6; ++i) counter->Trigger();
    EXPECT_EQ(fired, c.firedAt) << c.eventCount;
  }
}

TEST(HitEventSystemTest, TellsEveryListenerWhereAHitLanded) {
  std::vector<Vector3> a, b;
  // The returned number is the handle for removal. The lambdas refer to local vectors while the
  // listener list is static, so both must be removed before this test returns.
  int ia = HitEventSystem::AddOnHit([&](Vector3 p) { a.push_back(p); });
  int ib = HitEventSystem::AddOnHit([&](Vector3 p) { b.push_back(p); });
  HitEventSystem::TriggerHit({1, 2, 3});
  HitEventSystem::RemoveOnHit(ia);
  HitEventSystem::TriggerHit({4, 5, 6});
  HitEventSystem::RemoveOnHit(ib);
  HitEventSystem::TriggerHit({7, 8, 9});  // nobody listens: nothing happens
  EXPECT_EQ(a, (std::vector<Vector3>{{1, 2, 3}}));
  EXPECT_EQ(b, (std::vector<Vector3>{{1, 2, 3}, {4, 5, 6}}));
  // The list is shared by the whole process, so a listener left behind by another test would fail
  // this too.
  EXPECT_EQ(HitEventSystem::ListenerCount(), 0);
}

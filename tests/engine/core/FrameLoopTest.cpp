#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/Recorder.h"

using namespace engine;
using zvtest::Events;

namespace {

// Counts its calls and, once, starts a routine of each wait kind it is asked for.
class StepCounter : public Behaviour {
  ZV_TYPE(StepCounter, Behaviour)

 public:
  int fixed = 0;
  int frames = 0;
  std::vector<float> fixedDeltas;

 protected:
  void FixedUpdate() override {
    ++fixed;
    fixedDeltas.push_back(Time::deltaTime());
  }
  void Update() override { ++frames; }
};
ZV_DEFINE_TYPE(StepCounter)
void StepCounter::Describe(Fields<StepCounter>&) {}

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::ClearEvents(); }
  World world;
};

}  // namespace

TEST_F(FrameLoopTest, OneFrameRunsStepsThenEventsUpdateRoutinesAnimationLateDestroyRender) {
  GameObject* go = world.CreateGameObject("a");
  auto* r = go->AddComponent<zvtest::Recorder>();
  r->tag = "b";
  r->logFrames = true;
  world.AddPhaseHook(FramePhase::FixedStep, [] { Events().push_back("physics"); });
  world.AddPhaseHook(FramePhase::PointerEvents, [] { Events().push_back("events"); });
  world.AddPhaseHook(FramePhase::Animation, [] { Events().push_back("animation"); });
  world.AddPhaseHook(FramePhase::EndOfFrame, [] { Events().push_back("end"); });
  world.AddPhaseHook(FramePhase::Render, [] { Events().push_back("render"); });
  r->StartRoutine([]() -> Routine {
    for (;;) {
      co_await NextFrame();
      Events().push_back("routine");
    }
  }());
  GameObject* doomed = world.CreateGameObject("doomed");
  auto* d = doomed->AddComponent<zvtest::Recorder>();
  d->tag = "x";
  d->logFrames = true;  // a destroyed object still gets this frame's calls
  Destroy(doomed);
  zvtest::ClearEvents();
  Time::SetFixedDeltaTime(0.01f);
  world.Frame(0.02f);
  EXPECT_EQ(Events(), (std::vector<std::string>{"b.Start", "x.Start", "b.FixedUpdate", "x.FixedUpdate", "physics",
                                                "b.FixedUpdate", "x.FixedUpdate", "physics", "events", "b.Update",
                                                "x.Update", "routine", "animation", "b.LateUpdate", "x.LateUpdate",
                                                "x.OnDisable", "x.OnDestroy", "end", "render"}));
}

TEST_F(FrameLoopTest, TimeScaleChangesHowManyStepsRunNotTheirLength) {
  struct Case {
    float timeScale;
    float fixedDelta;
    int frames;
    float frameTime;
    int expectedSteps;
  };
  const Case cases[] = {
      {1.0f, 1.0f / 60, 60, 1.0f / 60, 60},  {0.1f, 1.0f / 60, 60, 1.0f / 60, 6},
      {0.5f, 1.0f / 120, 120, 1.0f / 60, 120}, {1.0f, 1.0f / 120, 60, 1.0f / 60, 120},
      {0.0f, 1.0f / 60, 30, 1.0f / 60, 0},    {2.0f, 1.0f / 60, 30, 1.0f / 60, 60},
  };
  for (const Case& c : cases) {
    World w;
    GameObject* go = w.CreateGameObject("c");
    auto* counter = go->AddComponent<StepCounter>();
    Time::SetFixedDeltaTime(c.fixedDelta);
    Time::SetTimeScale(c.timeScale);
    for (int i = 0; i < c.frames; ++i) w.Frame(c.frameTime);
    EXPECT_EQ(counter->fixed, c.expectedSteps) << "time scale " << c.timeScale << ", step " << c.fixedDelta;
    EXPECT_EQ(counter->frames, c.frames);
    for (float dt : counter->fixedDeltas) ASSERT_FLOAT_EQ(dt, c.fixedDelta);
    EXPECT_NEAR(w.time().time, c.frames * c.frameTime * c.timeScale, 1e-4);
  }
}

TEST_F(FrameLoopTest, FrameTimeIsCappedAndCaptureRateFixesIt) {
  Time::SetFixedDeltaTime(0.02f);
  world.Frame(5.0f);  // a long stall counts as a third of a second
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 3.0f);
  EXPECT_EQ(world.time().fixedStepCount, 16);
  Time::SetCaptureFramerate(50);
  Time::SetTimeScale(0.5f);
  world.Frame(0.2f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.02f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
}

TEST_F(FrameLoopTest, BadTimeSettingsAreRefused) {
  LogCounter log;
  Time::SetFixedDeltaTime(0.0f);
  Time::SetFixedDeltaTime(std::nanf(""));
  Time::SetTimeScale(-1.0f);
  EXPECT_EQ(log.Count(LogType::Error), 3);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  world.Frame(0.1f);  // and the loop still runs its steps
  EXPECT_EQ(world.time().fixedStepCount, 5);
}

TEST_F(FrameLoopTest, ObjectCreatedDuringUpdateStartsBeforeItsFirstUpdate) {
  class Spawner : public Behaviour {
   public:
    GameObject* spawned = nullptr;
    void Update() override {
      if (!spawned) {
        spawned = World::Current()->CreateGameObject("late");
        auto* r = spawned->AddComponent<zvtest::Recorder>();
        r->tag = "late";
        r->logFrames = true;
      }
    }
  };
  GameObject* go = world.CreateGameObject("s");
  go->AddComponent<Spawner>();
  Time::SetFixedDeltaTime(1.0f);  // no steps in these frames
  world.Frame(0.02f);
  world.Frame(0.02f);
  // Created in the first frame's Update: started before its first late call.
  EXPECT_EQ(zvtest::EventsWith("late."),
            (std::vector<std::string>{"late.Start", "late.LateUpdate", "late.Update", "late.LateUpdate"}));
}

TEST_F(FrameLoopTest, ATinyStepRunsAtMostTheCapPerFrameAndDropsTheRestWithOneWarning) {
  LogCounter log;
  GameObject* go = world.CreateGameObject("c");
  auto* counter = go->AddComponent<StepCounter>();
  Time::SetFixedDeltaTime(1.0f / 2147483647.0f);  // a table's largest step rate
  for (int i = 0; i < 3; ++i) world.Frame(1.0f / 60);
  EXPECT_EQ(counter->fixed, 3 * Time::kMaxFixedStepsPerFrame);
  EXPECT_EQ(counter->frames, 3);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("the rest of the time is dropped"));
  // With a normal step again, nothing was carried over.
  Time::SetFixedDeltaTime(1.0f / 60);
  world.Frame(1.0f / 60);
  EXPECT_EQ(counter->fixed, 3 * Time::kMaxFixedStepsPerFrame + 1);
}

TEST_F(FrameLoopTest, AStopRequestEndsTheStepsOfTheFrameUnderWay) {
  // A step that asks to stop (as a signal does while a long frame runs).
  class Stopper : public Behaviour {
   public:
    int steps = 0;

   protected:
    void FixedUpdate() override {
      if (++steps == 3) Time::RequestStop();
    }
  };
  auto* stopper = world.CreateGameObject("s")->AddComponent(std::make_unique<Stopper>());
  Time::SetFixedDeltaTime(1.0f / 120);
  world.Frame(0.25f);  // 30 steps due
  Time::ClearStopRequest();
  EXPECT_EQ(static_cast<Stopper*>(stopper)->steps, 3);
}

TEST_F(FrameLoopTest, BehavioursWithoutPerFrameCallsOfTheirOwnDoNotHideTheirNeighboursCalls) {
  // Behaviours with none of the three calls sit between counters, and some go
  // while others come, so the world's record of which calls each behaviour
  // lacks must move with it when the list is compacted.
  class Quiet : public Behaviour {};
  Time::SetFixedDeltaTime(0.01f);
  std::vector<GameObject*> quiet;
  std::vector<StepCounter*> counters;
  for (int i = 0; i < 3; ++i) {
    quiet.push_back(world.CreateGameObject("quiet"));
    quiet.back()->AddComponent(std::unique_ptr<Component>(new Quiet()));
    counters.push_back(world.CreateGameObject("counter")->AddComponent<StepCounter>());
  }
  for (int f = 0; f < 2; ++f) world.Frame(0.01f);
  Destroy(quiet[0]);
  world.Frame(0.01f);  // compacts at its end
  StepCounter* late = world.CreateGameObject("late")->AddComponent<StepCounter>();
  world.CreateGameObject("quiet")->AddComponent(std::unique_ptr<Component>(new Quiet()));
  for (int f = 0; f < 3; ++f) world.Frame(0.01f);
  for (StepCounter* c : counters) {
    EXPECT_EQ(c->fixed, 6);
    EXPECT_EQ(c->frames, 6);
  }
  EXPECT_EQ(late->fixed, 3);
  EXPECT_EQ(late->frames, 3);
}

TEST_F(FrameLoopTest, LongRunsOfBehavioursWithoutFrameCallsHideNoCounterAroundThem) {
  // The loops skip quiet behaviours several at a time: counters right after,
  // inside and at the end of runs of every length near that stride still run.
  class Quiet : public Behaviour {};
  Time::SetFixedDeltaTime(0.01f);
  const int runs[] = {0, 1, 7, 8, 9, 15, 16, 17, 24, 3};
  std::vector<StepCounter*> counters;
  for (int run : runs) {
    for (int i = 0; i < run; ++i) {
      world.CreateGameObject("quiet")->AddComponent(std::unique_ptr<Component>(new Quiet()));
    }
    counters.push_back(world.CreateGameObject("counter")->AddComponent<StepCounter>());
  }
  for (int f = 0; f < 3; ++f) world.Frame(0.01f);
  for (std::size_t k = 0; k < counters.size(); ++k) {
    SCOPED_TRACE("after a run of " + std::to_string(runs[k]));
    EXPECT_EQ(counters[k]->fixed, 3);
    EXPECT_EQ(counters[k]->frames, 3);
  }
}

/*
 * Runs coroutines on a component and steps a world frame by frame to pin down when each kind of
 * wait resumes and what ends a routine. Starting a routine runs it at once up to its first wait;
 * after that it moves on only inside World::Frame. Tests therefore check state right after the
 * start, then again after counted frames. Routines report through references to the test's locals
 * or through log lines.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/Recorder.h"

using namespace engine;

namespace {

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = world.CreateGameObject("owner")->AddComponent<zvtest::Recorder>();
    Time::SetFixedDeltaTime(0.02f);
  }
  // Frames until the flag turns true (or limit); the frame number it did.
  int FramesUntil(const bool& flag, float dt, int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      world.Frame(dt);
      if (flag) return i;
    }
    return -1;
  }
  World world;
  zvtest::Recorder* owner = nullptr;
};

// The flag is held by reference and written when the wait ends, so it must outlive the routine.
Routine SetAfter(bool& flag, float seconds) {
  co_await WaitForSeconds(seconds);
  flag = true;
}

}  // namespace

TEST_F(RoutineTest, ScaledSecondsResumeOnTheFirstFrameAtOrAfterTheDeadline) {
  struct Case {
    float seconds, dt, timeScale;
    int frame;
  };
  // The frame is the first at which scaled time reaches the wait. For 0.25 s at 0.1 s a frame,
  // time goes 0.1, 0.2, 0.3, hence frame 3; at half scale each frame adds 0.05 s, so 1 s takes 20.
  const Case cases[] = {
      {0.0f, 0.1f, 1.0f, 1},   // a zero wait still waits one frame
      {0.1f, 0.1f, 1.0f, 1},   {0.25f, 0.1f, 1.0f, 3}, {1.0f, 0.1f, 0.5f, 20},
      {0.05f, 0.1f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    World w;
    auto* o = w.CreateGameObject("o")->AddComponent<zvtest::Recorder>();
    Time::SetTimeScale(c.timeScale);
    bool done = false;
    o->StartRoutine(SetAfter(done, c.seconds));
    // Even the zero wait must suspend, so nothing is set before the first frame.
    EXPECT_FALSE(done);
    int frame = -1;
    for (int i = 1; i <= 100 && frame < 0; ++i) {
      w.Frame(c.dt);
      if (done) frame = i;
    }
    EXPECT_EQ(frame, c.frame) << c.seconds << " s at scale " << c.timeScale;
  }
}

TEST_F(RoutineTest, RealSecondsIgnoreTheTimeScale) {
  Time::SetTimeScale(0.0f);
  bool done = false;
  // State goes in as parameters, not captures: a coroutine keeps its parameters in its own frame,
  // while captures live in the lambda object, a temporary that is gone before the routine resumes.
  owner->StartRoutine([](bool& d) -> Routine {
    co_await WaitForSecondsRealtime(0.3f);
    d = true;
  }(done));
  EXPECT_EQ(FramesUntil(done, 0.1f), 3);
}

TEST_F(RoutineTest, FixedStepWaitResumesRightAfterTheNextStep) {
  std::vector<std::string> log;
  owner->StartRoutine([](std::vector<std::string>& l) -> Routine {
    co_await WaitForFixedUpdate();
    l.push_back(std::string("after step ") + (Time::inFixedTimeStep() ? "in step" : "outside"));
  }(log));
  // The fixture sets a 0.02 s fixed step, so two frames of 0.01 s add up to exactly one step.
  world.Frame(0.01f);  // half a step: nothing yet
  EXPECT_TRUE(log.empty());
  world.Frame(0.01f);
  EXPECT_EQ(log, (std::vector<std::string>{"after step in step"}));
  EXPECT_EQ(world.time().fixedStepCount, 1);
}

TEST_F(RoutineTest, ConditionIsCheckedOncePerFrameFromTheNextFrame) {
  int checks = 0;
  bool open = true, done = false;
  owner->StartRoutine([](int& n, bool& o, bool& d) -> Routine {
    // Capturing by reference is fine here, since the parameters stay in the suspended coroutine's
    // frame for as long as the condition can be called.
    co_await WaitUntil([&] {
      ++n;
      return o;
    });
    d = true;
  }(checks, open, done));
  EXPECT_EQ(checks, 0);
  world.Frame(0.02f);
  EXPECT_TRUE(done);
  EXPECT_EQ(checks, 1);

  int whileChecks = 0;
  bool hold = true, released = false;
  owner->StartRoutine([](int& n, bool& h, bool& r) -> Routine {
    co_await WaitWhile([&] {
      ++n;
      return h;
    });
    r = true;
  }(whileChecks, hold, released));
  world.Frame(0.02f);
  world.Frame(0.02f);
  EXPECT_FALSE(released);
  // One check per frame while the wait holds, and none at the start, or this would be 3.
  EXPECT_EQ(whileChecks, 2);
  hold = false;
  world.Frame(0.02f);
  EXPECT_TRUE(released);
}

TEST_F(RoutineTest, NestedRoutineRunsInsideItsCallerAndAnotherCanBeAwaited) {
  std::vector<std::string> log;
  auto inner = [](std::vector<std::string>& l) -> Routine {
    l.push_back("inner start");
    co_await NextFrame();
    l.push_back("inner end");
  };
  owner->StartRoutine([](std::vector<std::string>& l, auto innerFn) -> Routine {
    l.push_back("outer start");
    co_await innerFn(l);
    l.push_back("outer after inner");
  }(log, inner));
  // No frame has run yet: awaiting the inner routine starts it straight away, and its first wait
  // suspends both.
  EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start"}));
  world.Frame(0.02f);
  // The caller resumes in the same frame in which the inner routine ends, with no extra frame
  // between.
  EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer after inner"}));

  bool slowDone = false, waiterDone = false;
  RoutineHandle slow = owner->StartRoutine(SetAfter(slowDone, 0.1f));
  owner->StartRoutine([](RoutineHandle h, bool& d) -> Routine {
    co_await h;
    d = true;
  }(slow, waiterDone));
  EXPECT_TRUE(slow.IsRunning());
  // The 0.1 s wait needs about five frames of 0.02 s; ten leave room for the waiter to notice the
  // end later.
  for (int i = 0; i < 10 && !waiterDone; ++i) world.Frame(0.02f);
  EXPECT_TRUE(slowDone);
  EXPECT_TRUE(waiterDone);
  EXPECT_FALSE(slow.IsRunning());
}

TEST_F(RoutineTest, AsyncOperationWaitEndsWhenItCompletes) {
  AsyncOperation op;
  bool done = false;
  // The routine holds its own copy of the operation, while the test completes the original, so
  // copies must share their completion state.
  owner->StartRoutine([](AsyncOperation o, bool& d) -> Routine {
    co_await o;
    d = true;
  }(op, done));
  world.Frame(0.02f);
  EXPECT_FALSE(done);
  op.Complete();
  world.Frame(0.02f);
  EXPECT_TRUE(done);
}

TEST_F(RoutineTest, RoutinesStopWithTheirObjectDestroyedOrDeactivatedButNotDisabled) {
  struct Case {
    const char* what;
    void (*act)(zvtest::Recorder*);
    bool keepsRunning;
    int ticks;
  };
  // Ticks are counted over three frames, with the action after the first. Disabling changes
  // nothing and gives 3, deactivating stops at 1, and destroying lets the second frame tick before
  // its end, giving 2.
  const Case cases[] = {
      {"disabled", [](zvtest::Recorder* r) { r->SetEnabled(false); }, true, 3},
      {"deactivated", [](zvtest::Recorder* r) { r->gameObject()->SetActive(false); }, false, 1},
      // Destruction waits for the end of the frame, so the routine ticks once more.
      {"destroyed", [](zvtest::Recorder* r) { Destroy(r->gameObject()); }, false, 2},
      {"component destroyed", [](zvtest::Recorder* r) { Destroy(r); }, false, 2},
  };
  for (const Case& c : cases) {
    World w;
    auto* r = w.CreateGameObject("o")->AddComponent<zvtest::Recorder>();
    int ticks = 0;
    // The pointer is moved into the coroutine, which becomes its sole owner, so the weak pointer
    // expires exactly when the coroutine's frame is freed.
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> watch = guard;
    RoutineHandle h = r->StartRoutine([](int& t, std::shared_ptr<int> keep) -> Routine {
      (void)keep;
      for (;;) {
        co_await NextFrame();
        ++t;
      }
    }(ticks, std::move(guard)));
    w.Frame(0.02f);
    c.act(r);
    w.Frame(0.02f);
    w.Frame(0.02f);
    EXPECT_EQ(h.IsRunning(), c.keepsRunning) << c.what;
    EXPECT_EQ(ticks, c.ticks) << c.what;
    // A stopped routine's frame is freed, with its locals.
    EXPECT_EQ(watch.expired(), !c.keepsRunning) << c.what;
  }
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectFailsWithALogLine) {
  owner->gameObject()->SetActive(false);
  // Created after the deactivation, so that the count covers just the failed start.
  LogCounter log;
  bool done = false;
  RoutineHandle h = owner->StartRoutine(SetAfter(done, 0));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(log.Count(LogType::Error), 1);
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineAndIsLogged) {
  LogCounter log;
  bool after = false;
  RoutineHandle h = owner->StartRoutine([](bool& a) -> Routine {
    co_await NextFrame();
    throw std::runtime_error("boom");
    a = true;
  }(after));
  world.Frame(0.02f);
  // The second frame shows that the ended routine is not resumed and that the exception is logged
  // once. Neither frame may let the exception out, or the test itself would fail.
  world.Frame(0.02f);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_FALSE(after);
  EXPECT_EQ(log.Count(LogType::Exception), 1);
  EXPECT_TRUE(log.Saw("boom"));
}

TEST_F(RoutineTest, StoppingItselfFromInsideEndsAtItsNextWait) {
  int steps = 0;
  RoutineHandle h;
  h = owner->StartRoutine([](int& s, zvtest::Recorder* o) -> Routine {
    ++s;
    // The routine is still executing during this call, so its frame cannot be freed yet; s and o
    // are used afterwards. The stop takes hold at the wait below, which leaves steps at 2.
    o->StopAllRoutines();
    ++s;  // the current stretch finishes
    co_await NextFrame();
    ++s;
  }(steps, owner));
  world.Frame(0.02f);
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(h.IsRunning());
}

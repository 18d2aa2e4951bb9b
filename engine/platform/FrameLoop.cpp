#include "engine/platform/FrameLoop.h"

#include <chrono>
#include <thread>
#include <utility>

#include "engine/core/JsonValue.h"
#include "engine/core/RunReport.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {

namespace {
using Clock = std::chrono::steady_clock;

// The time spent inside the frames, without the pacing around them; the
// report's "frameSeconds" (the browser and desktop figures compare by it).
struct WorkClock {
  double seconds = 0;
  bool Run(const std::function<bool()>& frame) {
    auto start = Clock::now();
    bool more = frame();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return more;
  }
  void Publish() const { RunReport::Set("frameSeconds", seconds); }
};
}  // namespace

#ifdef __EMSCRIPTEN__

namespace {
struct LoopState {
  std::function<bool()> frame;
  std::function<void()> done;
  WorkClock work;
};

void OneFrame(void* arg) {
  auto* state = static_cast<LoopState*>(arg);
  if (state->work.Run(state->frame)) return;
  emscripten_cancel_main_loop();
  state->work.Publish();
  state->done();
  // The page learns that the game stopped (its report is written by now).
  EM_ASM({
    if (typeof Module.onGameStopped === "function") Module.onGameStopped();
  });
}
}  // namespace

void RunFrameLoop(std::function<bool()> frame, std::function<void()> done, double) {
  static LoopState* state = nullptr;  // one loop a page
  delete state;
  state = new LoopState{std::move(frame), std::move(done)};
  EM_ASM({
    if (typeof Module.onGameLoopStarted === "function") Module.onGameLoopStarted();
  });
  // 0 frames a second: the browser's animation frame; true: do not return.
  emscripten_set_main_loop_arg(OneFrame, state, 0, true);
}

#else

void RunFrameLoop(std::function<bool()> frame, std::function<void()> done, double minFrameSeconds) {
  const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minFrameSeconds));
  WorkClock work;
  for (;;) {
    auto start = Clock::now();
    if (!work.Run(frame)) break;
    if (minFrameSeconds > 0) std::this_thread::sleep_until(start + pace);
  }
  work.Publish();
  done();
}

#endif

}  // namespace engine

#include "engine/platform/FrameLoop.h"

#include <chrono>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

namespace {
struct LoopState {
  std::function<bool()> frame;
  std::function<void()> done;
};

void OneFrame(void* arg) {
  auto* state = static_cast<LoopState*>(arg);
  if (state->frame()) return;
  emscripten_cancel_main_loop();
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
  using Clock = std::chrono::steady_clock;
  const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minFrameSeconds));
  for (;;) {
    auto start = Clock::now();
    if (!frame()) break;
    if (minFrameSeconds > 0) std::this_thread::sleep_until(start + pace);
  }
  done();
}

#endif

}  // namespace engine

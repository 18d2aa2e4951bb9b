// The demo scene: a frame rendered offscreen (llvmpipe here) and the same frame headless.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/Headline.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Screen.h"
#include "engine/platform/Window.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/World.h"

using namespace engine;

const char* HeadlineBenchmark() { return "BM_DemoFrameRendered"; }
const char* HeadlineCounter() { return ""; }

namespace {

void OpenDemo() {
  Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  RenderSettings::LoadSettings();
  SceneManager::LoadScene("Demo");
}

void BM_DemoFrameRendered(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window::Options o;
  o.hidden = true;
  o.vsync = false;
  auto window = Window::Open(o);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  World world;
  OpenDemo();
  auto renderer = Renderer::Create(world);
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  world.Frame(1.0f / 60);
  for (auto _ : state) {
    world.Frame(1.0f / 60);
    window->SwapBuffers();  // waits for the frame to finish
  }
  state.counters["drawCalls"] = renderer->stats().drawCalls;
  state.counters["triangles"] = renderer->stats().triangles;
  renderer.reset();
}
BENCHMARK(BM_DemoFrameRendered)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DemoFrameHeadless(benchmark::State& state) {
  Screen::SetSize(540, 960);
  World world;
  OpenDemo();
  world.Frame(1.0f / 60);
  for (auto _ : state) world.Frame(1.0f / 60);
}
BENCHMARK(BM_DemoFrameHeadless)->Unit(benchmark::kMillisecond);

}  // namespace

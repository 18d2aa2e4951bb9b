// The demo scene: a frame rendered offscreen (llvmpipe here) and the same frame headless.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/Headline.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Screen.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

using namespace engine;

// Times whole frames of the demo scene and of single stage sceneries. The rendered cases open a
// hidden window first, then build the world and its content, then create the renderer on that
// world; a failure at any of these checks skips the case with an error. The headless case needs
// just a world and a screen size. Each case runs one frame before its timed loop, so first-frame
// work stays out of the figures.
const char* HeadlineBenchmark() { return "BM_DemoFrameRendered"; }
const char* HeadlineCounter() { return ""; }

namespace {

// Both callers construct their World before calling this, and the settings are loaded before the
// scene.
void OpenDemo() {
  Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  RenderSettings::LoadSettings();
  SceneManager::LoadScene("Demo");
}

void BM_DemoFrameRendered(benchmark::State& state) {
  // The final 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window::Options o;
  o.hidden = true;
  // With vsync on, the swap could wait for the display: at 60 Hz a 4 ms frame would read as about
  // 16.7 ms.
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
  // Released while the world and the window it was created with still exist.
  renderer.reset();
}
BENCHMARK(BM_DemoFrameRendered)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DemoFrameHeadless(benchmark::State& state) {
  // There is no window here to give a size, so one is set by hand.
  Screen::SetSize(540, 960);
  World world;
  OpenDemo();
  world.Frame(1.0f / 60);
  for (auto _ : state) world.Frame(1.0f / 60);
}
BENCHMARK(BM_DemoFrameHeadless)->Unit(benchmark::kMillisecond);

// A stage scenery as a level shows it: the player's camera at eye height
// looking down the play area under the sun. Index 0 is the plain shared
// floor the levels stood on before the sceneries.
const char* const kStages[] = {"Objects/Stage", "Objects/Rooftop", "Objects/Warehouse", "Objects/Street",
                               "Objects/Dock", "Objects/Park"};

void BM_StageFrameRendered(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window::Options o;
  o.hidden = true;
  o.vsync = false;
  auto window = Window::Open(o);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  RenderSettings::LoadSettings();
  LayerMask::LoadSettings();  // the sceneries name the game's layers
  World world;
  // The benchmark argument is the index into kStages.
  const GameObject* stage = Resources::LoadTemplate(kStages[state.range(0)]);
  if (!stage) {
    state.SkipWithError("no stage template");
    return;
  }
  Instantiate(stage);
  auto* eye = world.CreateGameObject("Camera");
  eye->transform()->SetPosition({0, 1.7f, 0});
  eye->transform()->SetRotation(Quaternion::Euler(6, 0, 0));
  eye->AddComponent<Camera>()->fieldOfView = 55;
  auto* sun = world.CreateGameObject("Sun");
  sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
  sun->AddComponent<Light>();
  auto renderer = Renderer::Create(world);
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  // The benchmark's name carries just the index, so the label tells which scenery a row belongs
  // to.
  state.SetLabel(kStages[state.range(0)]);
  world.Frame(1.0f / 60);
  for (auto _ : state) {
    world.Frame(1.0f / 60);
    window->SwapBuffers();
  }
  state.counters["drawCalls"] = renderer->stats().drawCalls;
  state.counters["triangles"] = renderer->stats().triangles;
  renderer.reset();
}
// The range 0 to 5 matches the six entries of kStages; change both together, as the index is not
// checked.
BENCHMARK(BM_StageFrameRendered)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// The whole game, headless, playing itself through ten levels: how many
// simulated seconds pass per wall-clock second. Last line: "speed: X".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/HeadlessGame.h"
#include "bench/Headline.h"
#include "engine/assets/Resources.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Preferences.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"
#include "game/flow/AutoPlayer.h"
#include "game/flow/Main.h"

// Runs one autoplay session and divides the world's clock by the wall clock. The benchmark loads
// the scene, adds an AutoPlayer and steps 1/60 s frames until Main reports ten levels or the frame
// limit is reached. The result goes to the counters and to gSpeed, which PrintSpeed reads at
// process exit.
const char* HeadlineBenchmark() { return "BM_AutoplayTenLevels"; }
const char* HeadlineCounter() { return "speed"; }

namespace {

// Negative until a run finishes, which keeps PrintSpeed from printing a figure if the benchmark
// was filtered out.
double gSpeed = -1;
void PrintSpeed() {
  if (gSpeed > 0) std::printf("speed: %.1f\n", gSpeed);
  std::fflush(stdout);
}

void BM_AutoplayTenLevels(benchmark::State& state) {
  // A function-local static registers the exit handler once, however often the benchmark function
  // is called.
  static const bool registered = std::atexit(PrintSpeed) == 0;
  (void)registered;
  for (auto _ : state) {
    bench::HeadlessGame game(ZV_SOURCE_ASSETS_DIR, "zv-bench-game");
    double simulated = 0;
    int cleared = 0;
    auto start = std::chrono::steady_clock::now();
    {
      engine::World world;
      engine::EventSystem events(world);
      engine::SceneManager::LoadScene("Game");
      world.CreateGameObject("AutoPlayer")->AddComponent<game::AutoPlayer>();
      // If no Main is found, the loop runs no frames and cleared stays 0.
      game::Main* main = engine::FindObjectOfType<game::Main>(world);
      // At most 20 simulated minutes.
      for (int frame = 0; frame < 60 * 60 * 20 && main && main->LevelsCleared() < 10; ++frame) {
        world.Frame(1.0f / 60);
      }
      // Read before the scope destroys the world; the wall time is taken after it, and so includes
      // teardown.
      simulated = world.time().time;
      cleared = main ? main->LevelsCleared() : 0;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    gSpeed = simulated / wall;
    state.counters["levels"] = cleared;
    state.counters["simulated_s"] = simulated;
    state.counters["speed"] = gSpeed;
  }
}
BENCHMARK(BM_AutoplayTenLevels)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// 200 enemies placed on one spot in the first level of the game: the cost of
// a fixed step while the heap pushes itself apart, and the memory it takes.
// Last line: "step_ms: X" (mean wall time of one fixed step, level and physics).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bench/HeadlessGame.h"
#include "bench/Headline.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Preferences.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"
#include "game/flow/Main.h"
#include "tests/support/OverlayAssets.h"

// Builds a throwaway level from a real one, runs it headless and times it. The level table and the
// level file are read as JSON, edited and written to an overlay of the assets, and the game then
// loads from that overlay. One frame runs before the clock starts, then 60 frames are timed and
// divided by the fixed steps they held. The result goes to the benchmark's counters and, through
// gStepMs, to a line printed at process exit.
const char* HeadlineBenchmark() { return "BM_PileOfEnemies"; }
const char* HeadlineCounter() { return "step_ms"; }

namespace {

// Negative means no figure yet, and PrintStep then prints no line.
double gStepMs = -1;
void PrintStep() {
  if (gStepMs > 0) std::printf("step_ms: %.1f\n", gStepMs);
  std::fflush(stdout);
}

nlohmann::json ReadJson(const std::string& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

// The high-water mark covers the whole process, so memory used before this benchmark counts too.
// Gives 0 when the file or the line is absent.
long PeakRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void BM_PileOfEnemies(benchmark::State& state) {
  // A function-local static registers the printer once, however often the library calls this
  // function.
  static const bool registered = std::atexit(PrintStep) == 0;
  (void)registered;
  const int enemies = static_cast<int>(state.range(0));
  zvtest::OverlayAssets overlay("pile");
  nlohmann::json table = ReadJson(std::string(ZV_SOURCE_ASSETS_DIR) + "/LevelTables/046HA.json");
  table["levelNames"] = {"Pile"};
  overlay.Write("LevelTables/046HA.json", table.dump());
  nlohmann::json level = ReadJson(std::string(ZV_SOURCE_ASSETS_DIR) + "/Levels/046HA/Rooftop1.json");
  nlohmann::json kids = nlohmann::json::array();
  // Children made from a prefab are dropped and the rest of the level is kept.
  for (auto& k : level["root"]["children"]) {
    if (!k.contains("prefab")) kids.push_back(k);
  }
  for (int i = 0; i < enemies; ++i) {
    kids.push_back({{"prefab", "Enemies/EnemyRed"}, {"name", "Red" + std::to_string(i)},
                    {"position", {0, 0, 9}}, {"rotation", {0, 180, 0}}});
  }
  level["root"]["children"] = kids;
  overlay.Write("Levels/Pile.json", level.dump());

  engine::Debug::SetConsoleLevel(engine::LogType::Error);
  for (auto _ : state) {
    // Declared outside the inner block, so the world and its event system are destroyed before the
    // game object.
    bench::HeadlessGame game(overlay.root(), "zv-bench-pile");
    long long steps = 0;
    double seconds = 0;
    {
      engine::World world;
      engine::EventSystem events(world);
      engine::SceneManager::LoadScene("Game");
      world.Frame(1.0f / 60);  // loads the level and runs its warm-up
      const long long before = world.time().fixedStepCount;
      auto start = std::chrono::steady_clock::now();
      for (int frame = 0; frame < 60; ++frame) world.Frame(1.0f / 60);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      steps = world.time().fixedStepCount - before;
    }
    state.SetIterationTime(seconds);
    // 0.6 s over 120 steps gives 5.0 ms. With no steps the value is -1, which avoids a division by
    // zero.
    gStepMs = steps > 0 ? seconds * 1000.0 / static_cast<double>(steps) : -1;
    state.counters["step_ms"] = gStepMs;
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["peak_rss_mb"] = static_cast<double>(PeakRssKb()) / 1024.0;
  }
  // The overlay goes away with this function, so the resource root is pointed back at the source
  // assets.
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
}
BENCHMARK(BM_PileOfEnemies)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

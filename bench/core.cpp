// Engine core: copying templates, the frame loop with many behaviours,
// routines, JSON records and stored preferences.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/Headline.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonRecord.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

// Times separate engine paths, each benchmark building its own state. MakeRig makes a template of
// chained Spinners that the copying and frame benchmarks instantiate into a World, while the
// routine benchmark borrows a single Spinner as the owner of its coroutines. The JSON and
// preference benchmarks need no World. One-time setup stays outside the measured loops, so the
// figures cover the repeated operation.
const char* HeadlineBenchmark() { return "BM_FrameWithBehaviours/1000"; }
const char* HeadlineCounter() { return ""; }

namespace {

class Spinner : public Behaviour {
  ZV_TYPE(Spinner, Behaviour)

 public:
  float speed = 90;
  Handle<Transform> target;

 protected:
  // Scaled by frame time: at speed 90, a 1/60 s frame turns it by 1.5.
  void Update() override { transform()->Rotate({0, speed * Time::deltaTime(), 0}); }
  void FixedUpdate() override {
    // The target is null for the last part of a rig and for the lone routine owner.
    if (target) target->SetLocalPosition(target->localPosition() + Vector3(0, 0.001f, 0));
  }
};
ZV_DEFINE_TYPE(Spinner)
void Spinner::Describe(Fields<Spinner>& f) { f.Field("speed", &Spinner::speed).Field("target", &Spinner::target); }

// A body-sized template: a root and twelve parts, each part referring to the next.
std::unique_ptr<GameObject> MakeRig() {
  auto root = std::make_unique<GameObject>("Rig");
  Transform* parent = root->transform();
  std::vector<Spinner*> parts;
  for (int i = 0; i < 12; ++i) {
    auto part = std::make_unique<GameObject>("Part" + std::to_string(i));
    parts.push_back(static_cast<Spinner*>(part->AddComponentUnstarted(std::make_unique<Spinner>())));
    GameObject* raw = part.get();
    parent->AdoptChild(std::move(part));
    parent = raw->transform();
  }
  // A second pass, since a part's successor does not exist yet while the first loop is building
  // it. Parts 0 to 10 get a target and part 11 is left without one.
  for (int i = 0; i + 1 < 12; ++i) parts[i]->target = parts[i + 1]->transform();
  return root;
}

void BM_InstantiateRig(benchmark::State& state) {
  World world;
  auto rig = MakeRig();
  for (auto _ : state) {
    GameObject* copy = Instantiate(rig.get());
    benchmark::DoNotOptimize(copy);
    // Removing the copy is untimed, and keeps the world from growing between iterations.
    state.PauseTiming();
    DestroyImmediate(copy);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_InstantiateRig);

void BM_FrameWithBehaviours(benchmark::State& state) {
  World world;
  Time::SetFixedDeltaTime(1.0f / 120);
  auto rig = MakeRig();
  // Twelve Spinners per copy, rounded down: 1000 gives 83 copies, so 996 behaviours.
  for (int i = 0; i < state.range(0) / 12; ++i) Instantiate(rig.get());
  // An unmeasured frame absorbs any first-frame work on the new copies.
  world.Frame(1.0f / 60);
  for (auto _ : state) world.Frame(1.0f / 60);
  state.counters["behaviours"] = static_cast<double>(world.BehaviourCount());
}
BENCHMARK(BM_FrameWithBehaviours)->Arg(120)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Holds n by reference across suspensions and never returns by itself, so the counter must outlive
// the last resume.
Routine Ticker(int& n) {
  for (;;) {
    co_await NextFrame();
    ++n;
  }
}

void BM_RoutinesWaitingAFrame(benchmark::State& state) {
  World world;
  auto* owner = world.CreateGameObject("o")->AddComponent<Spinner>();
  int ticks = 0;
  for (int i = 0; i < state.range(0); ++i) owner->StartRoutine(Ticker(ticks));
  for (auto _ : state) world.Frame(1.0f / 60);
  state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_RoutinesWaitingAFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

struct SaveLike {
  int levelIndex = 12;
  std::vector<std::string> weapons{"Pistol", "UZI", "AK", "Shotgun", "Sniper", "RPG"};
  std::vector<int> prices{0, 100, 200, 400, 800, 1600};
  float volume = 0.8f;
  std::string name = "player";
  static void Describe(Fields<SaveLike>& f) {
    f.Field("levelIndex", &SaveLike::levelIndex).Field("weapons", &SaveLike::weapons);
    f.Field("prices", &SaveLike::prices).Field("volume", &SaveLike::volume).Field("name", &SaveLike::name);
  }
};

void BM_JsonRecordRoundTrip(benchmark::State& state) {
  SaveLike s;
  for (auto _ : state) {
    std::string text = JsonUtility::ToJson(s);
    SaveLike back;
    JsonUtility::FromJsonOverwrite(text, back);
    benchmark::DoNotOptimize(back.levelIndex);
  }
}
BENCHMARK(BM_JsonRecordRoundTrip);

void BM_PreferencesCommittedWrite(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("zv-bench-prefs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // The inner scope destroys the store before its directory is deleted.
    Preferences prefs((dir / "prefs.db").string());
    int i = 0;
    // The value changes each time, so no write repeats the stored one.
    for (auto _ : state) prefs.SetInt("counter", ++i);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferencesCommittedWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

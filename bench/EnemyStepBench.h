#pragma once
// The whole step of the game's own enemies: 64 instances of the enemy
// templates under assets/Enemies (the plain EnemyRed and EnemyBlue, the
// reactive ReactiveRed and ReactiveBlue, sixteen of each) standing on a lab
// floor, started as a level starts them (falling allowed, a camera to look
// at) and driven as the level drives them, one physics thread.
//
// One timed iteration is one world frame of 1/60 s with a fixed step of
// 1/60 s, so exactly one physics step: each enemy's fixed-step call (pose
// copy, lift and ground PIDs, the parts' own steps, foot sensors, healing),
// the physics step (simulation, write-back, contacts), each enemy's frame
// call (lift recovery, pose copy, neck turning, eyes), the face components,
// the animators and routines. The figure is that time divided by the
// enemies' rigid bodies (bodies = rigid bodies below the 64 enemies; the
// floor is not counted): microseconds per body-step.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeadlessGame.h"
#include "bench/Median.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/EnemyData.h"
#include "game/flow/LevelSetting.h"

namespace bench {

// Microseconds per body-step of the last enemy-step run; below 0 when none ran.
inline double& EnemyStepMicros() {
  static double us = -1;
  return us;
}
// The physics step's part of it.
inline double& EnemyStepPhysicsMicros() {
  static double us = -1;
  return us;
}

namespace enemy_step {

constexpr int kEnemies = 64;
constexpr int kColumns = 8;
constexpr float kStep = 1.0f / 60;
constexpr int kWarmupFrames = 60;
constexpr std::array<const char*, 4> kTemplates{"Enemies/EnemyRed", "Enemies/EnemyBlue", "Enemies/ReactiveRed",
                                                "Enemies/ReactiveBlue"};
// A standing hip is well above this; a fallen one is below.
constexpr float kStandingHip = 0.5f;

// Drives the enemies in the level's order: their fixed-step calls then the
// physics step each fixed step, their frame calls each frame.
// Keeps the time spent in the physics step apart, so the figure can be split
// into the physics layer's share and the game's.
class Driver : public engine::Behaviour {
 public:
  std::vector<game::EnemyBase*> enemies;
  double physicsSeconds = 0;

 protected:
  void FixedUpdate() override {
    const float dt = engine::Time::fixedDeltaTime();
    for (game::EnemyBase* e : enemies) e->ManualFixedUpdate(dt, false, {});
    const auto start = std::chrono::steady_clock::now();
    engine::PhysicsScene::Main()->Simulate(dt);
    physicsSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void Update() override {
    const float dt = engine::Time::deltaTime();
    for (game::EnemyBase* e : enemies) e->ManualUpdate(dt);
  }
};

class EnemyLab {
 public:
  EnemyLab() : game_(ZV_SOURCE_ASSETS_DIR, "zv-bench-enemy-step") {
    engine::Time::SetFixedDeltaTime(kStep);
    engine::PhysicsScene::Main()->SetThreadCount(1);
    engine::GameObject* floor = world_.CreateGameObject("Floor");
    floor->SetLayer(engine::LayerMask::NameToLayer("Stage"));
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
    engine::GameObject* eye = world_.CreateGameObject("Main Camera");
    eye->transform()->SetPosition({0, 1.7f, -9});
    camera_ = eye->AddComponent<game::CameraController016>();
    setting_.isEnemyFallDown = true;  // foot sensors and neck turning on, as in the falling levels
    for (int i = 0; i < kEnemies; ++i) Place(i);
    driver_ = static_cast<Driver*>(
        world_.CreateGameObject("Lab")->AddComponent(std::unique_ptr<engine::Component>(new Driver())));
    driver_->enemies = enemies_;
  }

  bool ok() const { return static_cast<int>(enemies_.size()) == kEnemies && bodies_ > 0; }
  int bodies() const { return bodies_; }
  double& physicsSeconds() { return driver_->physicsSeconds; }
  void Frame() { world_.Frame(kStep); }
  void WarmUp() {
    for (int i = 0; i < kWarmupFrames; ++i) Frame();
  }
  // Enemies whose physics hip stands at a standing height.
  int Standing() const {
    int n = 0;
    for (engine::Rigidbody* hip : hips_) n += hip->position().y > kStandingHip;
    return n;
  }

 private:
  void Place(int index) {
    const char* path = kTemplates[static_cast<std::size_t>(index) % kTemplates.size()];
    const engine::GameObject* original = engine::Resources::LoadTemplate(path);
    if (!original) {
      engine::Debug::LogError(std::string("the enemy step bench has no template ") + path);
      return;
    }
    const float x = (static_cast<float>(index % kColumns) - (kColumns - 1) * 0.5f) * 1.4f;
    const float z = static_cast<float>(index / kColumns) * 1.6f;
    engine::GameObject* copy =
        engine::Instantiate(original, {x, 0, z}, engine::Quaternion::Euler(0, 180, 0));
    auto* enemy = copy ? copy->GetComponent<game::EnemyBase>() : nullptr;
    if (!enemy) {
      engine::Debug::LogError(std::string("the enemy step bench's ") + path + " has no enemy");
      return;
    }
    game::EnemyData data;
    data.MainCamera = camera_;
    data.LevelSetting = &setting_;
    enemy->ManualStart(data);
    std::vector<engine::Rigidbody*> rbs;
    copy->GetComponentsInChildren(rbs);
    bodies_ += static_cast<int>(rbs.size());
    if (!rbs.empty()) hips_.push_back(rbs.front());
    enemies_.push_back(enemy);
  }

  HeadlessGame game_;
  engine::World world_;
  game::CameraControllerBase* camera_ = nullptr;
  game::LevelSetting setting_;
  std::vector<game::EnemyBase*> enemies_;
  std::vector<engine::Rigidbody*> hips_;
  Driver* driver_ = nullptr;
  int bodies_ = 0;
};

inline void BM_EnemyStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  EnemyLab lab;
  if (!lab.ok()) {
    state.SkipWithError("the enemy templates did not load");
    return;
  }
  lab.WarmUp();
  const int standing = lab.Standing();
  // Frames are timed in blocks; the figure is the median block (see Median.h).
  constexpr int kBlockFrames = 10;
  std::vector<double> blockMicros, blockPhysicsMicros;
  lab.physicsSeconds() = 0;
  auto blockStart = Clock::now();
  double blockPhysicsStart = 0;
  int inBlock = 0;
  for (auto _ : state) {
    lab.Frame();
    if (++inBlock < kBlockFrames) continue;
    const auto now = Clock::now();
    const double bodySteps = static_cast<double>(kBlockFrames) * lab.bodies();
    blockMicros.push_back(std::chrono::duration<double>(now - blockStart).count() * 1e6 / bodySteps);
    blockPhysicsMicros.push_back((lab.physicsSeconds() - blockPhysicsStart) * 1e6 / bodySteps);
    blockStart = now;
    blockPhysicsStart = lab.physicsSeconds();
    inBlock = 0;
  }
  EnemyStepMicros() = Median(blockMicros);
  state.counters["bodies"] = lab.bodies();
  state.counters["standing"] = standing;
  state.counters["standing_after"] = lab.Standing();
  state.counters["us_per_body"] = EnemyStepMicros();
  // Of that, the physics step's (simulation, write-back, contact messages).
  EnemyStepPhysicsMicros() = Median(blockPhysicsMicros);
  state.counters["blocks"] = static_cast<double>(blockMicros.size());
  state.counters["physics_us"] = EnemyStepPhysicsMicros();
}
BENCHMARK(BM_EnemyStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace enemy_step
}  // namespace bench

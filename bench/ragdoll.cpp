// What the bodies themselves cost each step: N figures of the shared
// eleven-bone rig standing on the ground, driven as their enemies drive them
// (a frame call and a physics step call per step), once with the plain body
// and parts and once with the reactive ones (lift recovery, part recovery,
// the projectile search around the head, the legs' ground rays, neck turning).
// The physics itself is not stepped in BM_Body, so the figure is the bodies'
// own share; BM_BodyAndPhysics adds the simulation. The headline is the
// reactive bodies' time per step for 32 figures.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "bench/Headline.h"
#include "bench/RagdollRig.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdollPart.h"
#include "game/ragdoll/ReactiveRagdollPart.h"

const char* HeadlineBenchmark() { return "BM_Body<game::ActiveRagdoll017>/32"; }
const char* HeadlineCounter() { return ""; }

namespace {

using engine::Vector3;
constexpr float kStep = 1.0f / 120.0f;

// Hears of hits and looks; does nothing.
class QuietEnemy : public game::EnemyBase {};

template <class Body, class Part>
class Figures {
 public:
  explicit Figures(int n) {
    ground_ = world_.CreateGameObject("Ground");
    ground_->transform()->SetPosition({0, -0.5f, 0});
    ground_->AddComponent<engine::BoxCollider>()->SetSize({bench::kGroundSize, 1, bench::kGroundSize});
    for (int i = 0; i < n; ++i) Build(i, n);
    physics_->Simulate(kStep);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      bodies_[i]->ManualStart(enemies_[i], false, false);
      bodies_[i]->SetLookDirection(true, {0, 1.6f, -8});
    }
  }

  void Drive() {
    for (Body* b : bodies_) {
      b->ManualUpdate(kStep, true);
      b->ManualFixedUpdate(kStep, true);
    }
  }
  void Simulate() { physics_->Simulate(kStep); }

 private:
  void Build(int index, int n) {
    const Vector3 origin = bench::FigureOrigin(index, n) + Vector3(0, 0.9f, 0);
    engine::GameObject* root = world_.CreateGameObject("Enemy" + std::to_string(index));
    root->transform()->SetPosition(origin);
    auto* enemy = static_cast<QuietEnemy*>(root->AddComponent(std::unique_ptr<engine::Component>(new QuietEnemy())));
    Body* body = root->AddComponent<Body>();
    auto* animatedRoot = world_.CreateGameObject("Animated", root->transform());
    auto* physicsRoot = world_.CreateGameObject("Physics", root->transform());
    std::array<Part*, bench::kBones> animated{}, physical{};
    for (int k = 0; k < bench::kBones; ++k) {
      const bench::Bone& bone = bench::kRig[static_cast<std::size_t>(k)];
      const std::size_t parent = static_cast<std::size_t>(bone.parent);
      engine::GameObject* a = world_.CreateGameObject(bone.name, bone.parent < 0 ? animatedRoot->transform() : animated[parent]->transform());
      a->transform()->SetPosition(origin + bone.center);
      animated[static_cast<std::size_t>(k)] = a->AddComponent<Part>();
      engine::GameObject* p = world_.CreateGameObject(bone.name, bone.parent < 0 ? physicsRoot->transform() : physical[parent]->transform());
      p->SetActive(false);  // the joint reads the pose when enabled
      p->transform()->SetPosition(origin + bone.center);
      auto* capsule = p->AddComponent<engine::CapsuleCollider>();
      capsule->SetRadius(bone.radius);
      capsule->SetHeight(bone.height);
      capsule->SetDirection(bone.direction);
      auto* rb = p->AddComponent<engine::Rigidbody>();
      rb->SetMass(bone.mass);
      rb->SetUseGravity(false);  // standing still is the steady case the bench wants
      auto* part = p->AddComponent<Part>();
      part->partType = k == 2 ? game::PartType::Head : (k == 8 || k == 10 ? game::PartType::RightLeg : game::PartType::Body);
      if (bone.parent >= 0) {
        auto* j = p->AddComponent<engine::ConfigurableJoint>();
        j->SetConnectedBody(physical[parent]->gameObject()->template GetComponent<engine::Rigidbody>());
        j->SetAnchor(bone.anchor);
        j->SetXMotion(engine::ConfigurableJointMotion::Locked);
        j->SetYMotion(engine::ConfigurableJointMotion::Locked);
        j->SetZMotion(engine::ConfigurableJointMotion::Locked);
        j->SetSlerpDrive({bench::kSpring, bench::kDamper, bench::kMaxTorque});
        if constexpr (requires { part->joint; }) part->joint = j;
      }
      p->SetActive(true);
      physical[static_cast<std::size_t>(k)] = part;
    }
    if constexpr (requires { body->animatedRagdollRoot; }) {
      body->animatedRagdollRoot = animated[0];
      body->physicsRagdollRoot = physical[0];
      body->head = physical[2];
      body->neck = animated[2];
      body->legs = {physical[8], physical[10]};
    } else {
      body->animatedRagdollParts.assign(animated.begin(), animated.end());
      body->physicsRagdollParts.assign(physical.begin(), physical.end());
    }
    bodies_.push_back(body);
    enemies_.push_back(enemy);
  }

  engine::World world_;
  engine::PhysicsScene* physics_ = engine::PhysicsScene::Main();
  engine::GameObject* ground_ = nullptr;
  std::vector<Body*> bodies_;
  std::vector<QuietEnemy*> enemies_;
};

template <class Body, class Part = game::ActiveRagdollPart023>
void BM_Body(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Figures<Body, Part> figures(n);
  for (auto _ : state) figures.Drive();
  // Seconds per body-step.
  state.counters["perBody"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Body, class Part = game::ActiveRagdollPart023>
void BM_BodyAndPhysics(benchmark::State& state) {
  Figures<Body, Part> figures(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    figures.Drive();
    figures.Simulate();
  }
}

}  // namespace

BENCHMARK(BM_Body<game::ActiveRagdoll, game::ActiveRagdollPart>)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Body<game::ActiveRagdoll017>)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyAndPhysics<game::ActiveRagdoll, game::ActiveRagdollPart>)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyAndPhysics<game::ActiveRagdoll017>)->Arg(32)->Unit(benchmark::kMillisecond);

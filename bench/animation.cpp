// Animation: a world of animated rigs evaluated in the frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Headline.h"
#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

// The "/64" is the argument registered with Arg(64) below; the two must change together.
const char* HeadlineBenchmark() { return "BM_AnimatorsFrame/64"; }
const char* HeadlineCounter() { return ""; }

namespace {

constexpr int kBones = 12;

// Path of bone i from the rig's root, the root's own name left out: BonePath(2) is "B0/B1/B2". It
// has to match the chain of objects that BM_AnimatorsFrame creates.
std::string BonePath(int i) {
  std::string p;
  for (int k = 0; k <= i; ++k) p += (k ? "/B" : "B") + std::to_string(k);
  return p;
}

// Every bone turns and moves over three keys.
std::unique_ptr<AnimationClip> MakeClip(const char* name, float swing) {
  auto clip = std::make_unique<AnimationClip>();
  clip->SetName(name);
  clip->length = 2;
  clip->loop = true;
  for (int i = 0; i < kBones; ++i) {
    BoneCurve c;
    c.path = BonePath(i);
    // The last key equals the first, here and in the positions, so the looping clip wraps without
    // a jump.
    c.rotationKeys = {{0, Quaternion::Euler(0, 0, 0)}, {1, Quaternion::Euler(swing, 0, swing)}, {2, Quaternion::identity()}};
    c.positionKeys = {{0, {0, 0.1f, 0}}, {1, {0, 0.12f, 0}}, {2, {0, 0.1f, 0}}};
    clip->curves.push_back(std::move(c));
  }
  return clip;
}

// Times whole world frames with one rig per unit of the argument. The first rig blends two clips
// while the others stay in Idle.
void BM_AnimatorsFrame(benchmark::State& state) {
  World world;
  auto idle = MakeClip("Idle", 10);
  auto dying = MakeClip("Dying", 60);
  AnimatorController ctrl;
  ctrl.SetName("Bench");
  ctrl.parameters = {{"IsDying", AnimatorControllerParameterType::Trigger}};
  // The states hold plain pointers; the unique_ptrs above keep the clips alive while frames run.
  ctrl.states = {{"Idle", idle.get(), 1, ""}, {"Dying", dying.get(), 1, ""}};
  AnimatorStateTransition toDying;
  toDying.from = "Idle";
  toDying.to = "Dying";
  toDying.duration = 1e9f;  // stays cross-fading for the whole run
  toDying.conditions = {{"IsDying", AnimatorConditionMode::If, 0}};
  ctrl.transitions = {toDying};

  std::vector<Animator*> animators;
  for (int n = 0; n < state.range(0); ++n) {
    GameObject* root = world.CreateGameObject("Rig" + std::to_string(n));
    Transform* parent = root->transform();
    // Each bone becomes the parent of the next, giving one chain 12 deep.
    for (int i = 0; i < kBones; ++i) parent = world.CreateGameObject("B" + std::to_string(i), parent)->transform();
    auto* a = root->AddComponent<Animator>();
    a->controller = &ctrl;
    animators.push_back(a);
  }
  animators[0]->SetTrigger("IsDying");
  // An untimed frame lets the animator act on the trigger, so the check below can see the
  // cross-fade before timing starts.
  world.Frame(1.0f / 60);
  if (!animators[0]->IsInTransition()) state.SkipWithError("the first animator is not cross-fading");
  for (auto _ : state) world.Frame(1.0f / 60);
  // 64 rigs of 12 bones report 768.
  state.counters["bones"] = static_cast<double>(state.range(0) * kBones);
}
BENCHMARK(BM_AnimatorsFrame)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

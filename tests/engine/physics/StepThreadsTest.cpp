#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Access.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/PhysicsScenes.h"

using namespace engine;
using engine::physics_detail::StepThreads;

namespace {

// Every contact message of the scene, in the order they were sent, with what they carried.
class MessageOrder : public Behaviour {
  ZV_TYPE(MessageOrder, Behaviour)

 public:
  std::vector<std::string>* out = nullptr;
  void OnCollisionEnter(const Collision& c) override { Add("enter", c); }
  void OnCollisionStay(const Collision& c) override { Add("stay", c); }
  void OnCollisionExit(const Collision& c) override { Add("exit", c); }

 private:
  static std::string Bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return std::to_string(b);
  }
  void Add(const char* what, const Collision& c) {
    std::string line = gameObject()->name() + " " + what + " " + (c.gameObject ? c.gameObject->name() : "?") + " " +
                       std::to_string(c.contactCount()) + " " + Bits(c.impulse.x) + " " + Bits(c.impulse.y) + " " +
                       Bits(c.impulse.z);
    for (const ContactPoint& p : c.contacts) line += " " + Bits(p.point.x) + " " + Bits(p.separation);
    out->push_back(line);
  }
};

ZV_DEFINE_TYPE(MessageOrder)
void MessageOrder::Describe(Fields<MessageOrder>&) {}

constexpr float kStep = 1.0f / 120;

struct Steps {
  std::vector<std::uint64_t> hashes;  // after each step
  std::vector<std::string> messages;
};

// Jointed chains standing close enough to fall onto each other, a heap of boxes, a body of two
// boxes, a fast swept ball and a kinematic bar sweeping through all of it: islands merge and split,
// manifolds come and go, and one kinematic body touches many islands at once.
Steps Simulate(int threads, int steps) {
  World world;
  PhysicsScene& physics = *PhysicsScene::Main();
  physics.SetThreadCount(threads);
  EXPECT_EQ(physics.threadCount(), StepThreads::Available() ? threads : 1);
  Steps run;
  auto listen = [&run](GameObject* go) { go->AddComponent<MessageOrder>()->out = &run.messages; };

  GameObject* ground = world.CreateGameObject("ground");
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({60, 1, 60});
  listen(ground);

  // A kinematic lift, rising, under the last chains: its islands reach past one solver batch.
  GameObject* lift = world.CreateGameObject("lift");
  lift->transform()->SetPosition({19, -0.1f, 0});
  lift->AddComponent<BoxCollider>()->SetSize({14, 0.2f, 2});
  auto* liftBody = lift->AddComponent<Rigidbody>();
  liftBody->SetKinematic(true);
  listen(lift);

  for (int chain = 0; chain < 24; ++chain) {
    // Pairs of chains stand 0.25 m apart and lean toward each other; the pairs stand 3 m apart.
    // The first sixteen stand on the ground, the rest on the lift.
    const float x = chain < 16 ? 3.0f * static_cast<float>(chain / 2) - 10 : 1.5f * static_cast<float>(chain - 16) + 13.5f;
    const Vector3 base{x, 0, 0.25f * static_cast<float>(chain % 2)};
    const float lean = chain % 2 ? -0.25f : 0.25f;
    Rigidbody* above = nullptr;
    for (int link = 0; link < 5; ++link) {
      // Every other pair hangs each link under the one below, as a ragdoll's bones hang: poses are
      // then read and written through the parent's.
      Transform* under = chain % 4 < 2 && above ? above->transform() : nullptr;
      GameObject* go = world.CreateGameObject("c" + std::to_string(chain) + "." + std::to_string(link), under);
      go->SetActive(false);
      go->transform()->SetPosition(base + Vector3{0, 0.25f + 0.45f * static_cast<float>(link), lean * static_cast<float>(link)});
      auto* capsule = go->AddComponent<CapsuleCollider>();
      capsule->SetRadius(0.1f);
      capsule->SetHeight(0.45f);
      auto* body = go->AddComponent<Rigidbody>();
      body->SetMass(4);
      if (above) {
        zvtest::AddLimbJoint(go, above, {0, -0.225f, 0}, {-30, 40, 25, 20}, {200, 10, 1e4f});
      }
      go->SetActive(true);
      if (link % 2 == 0) listen(go);
      above = body;
    }
  }
  for (int i = 0; i < 27; ++i) {
    GameObject* box = world.CreateGameObject("box" + std::to_string(i));
    box->transform()->SetPosition({6.0f + 0.52f * static_cast<float>(i % 3), 0.26f + 0.52f * static_cast<float>(i / 9),
                                   0.52f * static_cast<float>((i / 3) % 3)});
    box->transform()->SetRotation(Quaternion::Euler(0, 7.0f * static_cast<float>(i), 0));
    box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    box->AddComponent<Rigidbody>()->SetMass(2);
    listen(box);
  }
  // One body, two shapes: its pairs go through Bullet's compound test, which makes and frees
  // manifolds of its own as the parts come near other bodies and part again.
  GameObject* dumbbell = world.CreateGameObject("dumbbell");
  dumbbell->transform()->SetPosition({7, 2.5f, 0.5f});
  dumbbell->AddComponent<Rigidbody>()->SetMass(5);
  for (float side : {-0.4f, 0.4f}) {
    GameObject* end = world.CreateGameObject("bell", dumbbell->transform());
    end->transform()->SetLocalPosition({side, 0, 0});
    end->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
  }
  listen(dumbbell);
  GameObject* ball = world.CreateGameObject("ball");
  ball->transform()->SetPosition({-14, 0.3f, 0.1f});
  ball->AddComponent<SphereCollider>()->SetRadius(0.15f);
  auto* ballBody = ball->AddComponent<Rigidbody>();
  ballBody->SetCollisionDetectionMode(CollisionDetectionMode::Continuous);
  listen(ball);
  GameObject* bar = world.CreateGameObject("bar");
  bar->transform()->SetPosition({-13, 0.4f, 0.1f});
  bar->AddComponent<BoxCollider>()->SetSize({0.3f, 0.6f, 3});
  auto* barBody = bar->AddComponent<Rigidbody>();
  barBody->SetKinematic(true);
  listen(bar);

  for (int i = 0; i < steps; ++i) {
    if (i == 20) ballBody->SetVelocity({60, 0, 0});
    barBody->MovePosition({-13 + 12 * kStep * static_cast<float>(i), 0.4f, 0.1f});
    liftBody->MovePosition({19, -0.1f + 0.3f * kStep * static_cast<float>(i), 0});
    physics.Simulate(kStep);
    run.hashes.push_back(physics.PoseHash());
  }
  return run;
}

// How many distinct objects the bar and the boxes met, to show the scene does what it says.
std::set<std::string> MetBy(const std::vector<std::string>& messages, const std::string& who) {
  std::set<std::string> met;
  for (const std::string& m : messages) {
    if (m.rfind(who + " enter ", 0) == 0) met.insert(m.substr(who.size() + 7, m.find(' ', who.size() + 7) - who.size() - 7));
  }
  return met;
}

TEST(StepThreadsTest, AnyThreadCountStepsToTheSamePosesAndMessages) {
  constexpr int kSteps = 240;
  const Steps one = Simulate(1, kSteps);
  // The scene has what the threads must agree on: the bar meets chains of several islands, the
  // chains of a pair fall onto each other, the boxes touch each other.
  const std::set<std::string> barMet = MetBy(one.messages, "bar");
  EXPECT_GE(std::count_if(barMet.begin(), barMet.end(), [](const std::string& s) { return s[0] == 'c'; }), 4);
  const std::set<std::string> chainMet = MetBy(one.messages, "c0.4");
  EXPECT_TRUE(std::any_of(chainMet.begin(), chainMet.end(), [](const std::string& s) { return s.rfind("c1.", 0) == 0; }));
  const std::set<std::string> boxMet = MetBy(one.messages, "box0");
  EXPECT_TRUE(std::any_of(boxMet.begin(), boxMet.end(), [](const std::string& s) { return s.rfind("box", 0) == 0; }));
  EXPECT_GE(MetBy(one.messages, "lift").size(), 8u);
  ASSERT_EQ(one.hashes.size(), static_cast<std::size_t>(kSteps));
  EXPECT_NE(one.hashes.front(), one.hashes.back());

  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Steps many = Simulate(threads, kSteps);
    ASSERT_EQ(many.hashes.size(), one.hashes.size());
    const auto apart = std::mismatch(one.hashes.begin(), one.hashes.end(), many.hashes.begin());
    EXPECT_EQ(apart.first, one.hashes.end()) << "poses differ from step " << (apart.first - one.hashes.begin());
    ASSERT_EQ(many.messages.size(), one.messages.size());
    for (std::size_t i = 0; i < one.messages.size(); ++i) {
      ASSERT_EQ(many.messages[i], one.messages[i]) << "message " << i;
    }
  }
}

TEST(StepThreadsTest, ChunksCoverEveryIndexOnceWithinTheGrainAndSlots) {
  struct Case {
    int threads, n, grain;
  };
  const Case cases[] = {{1, 1000, 16}, {2, 1000, 16}, {8, 1000, 1}, {8, 7, 64}, {8, 0, 4}, {3, 4097, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.n) + " items, grain " +
                 std::to_string(c.grain));
    StepThreads threads(c.threads);
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.n));
    std::atomic<bool> chunkTooLong = false, slotOutside = false;
    std::atomic<int> chunks = 0;
    threads.For(c.n, c.grain, [&](int begin, int end, int slot) {
      // One thread takes everything in one go; more take chunks of at most the grain.
      if (threads.count() > 1 && end - begin > c.grain) chunkTooLong = true;
      ++chunks;
      if (slot < 0 || slot >= threads.count()) slotOutside = true;
      for (int i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
    });
    EXPECT_FALSE(chunkTooLong);
    EXPECT_FALSE(slotOutside);
    if (threads.count() == 1 && c.n > 0) {
      EXPECT_EQ(chunks, 1);
    } else if (c.n > c.grain) {
      EXPECT_GE(chunks, (c.n + c.grain - 1) / c.grain);
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& s) { return s == 1; }));
  }
}

// Blocks given by the caller: each item once, every chunk inside one block and within the grain,
// empty blocks included.
TEST(StepThreadsTest, GivenBlocksCoverEveryIndexOnceAndChunksStayInTheirBlock) {
  struct Case {
    int threads, n, grain;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {8, 100, 4, {0, 0, 10, 10, 50, 60, 99, 100, 100}},
      {3, 7, 2, {0, 7, 7, 7}},
      {4, 1000, 64, {0, 250, 500, 750, 1000}},
      {1, 50, 8, {0, 50}},
  };
  for (const Case& c : cases) {
    StepThreads threads(c.threads);
    if (threads.count() != c.threads) continue;  // a build without a scheduler has one thread
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.n) + " items");
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.n));
    std::atomic<bool> crossed = false, tooLong = false;
    threads.ForBlocks(c.n, c.starts.data(), c.grain, [&](int begin, int end, int) {
      if (threads.count() > 1) {
        if (end - begin > c.grain) tooLong = true;
        const auto block = std::upper_bound(c.starts.begin(), c.starts.end(), begin) - 1;
        if (end > *(block + 1)) crossed = true;
      }
      for (int i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
    });
    EXPECT_FALSE(crossed);
    EXPECT_FALSE(tooLong);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& s) { return s == 1; }));
  }
}

// The other threads wait between steps taken back to back and sleep once the frame's steps are done.
TEST(StepThreadsTest, TheFrameLetsTheThreadsSleepAfterItsSteps) {
  if (!StepThreads::Available()) GTEST_SKIP() << "this build steps on one thread";
  World world;
  PhysicsScene& scene = *PhysicsScene::Main();
  scene.SetThreadCount(4);
  GameObject* ground = world.CreateGameObject("ground");
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({60, 1, 60});
  for (int i = 0; i < 40; ++i) {  // enough bodies for every thread
    GameObject* box = world.CreateGameObject("box");
    box->transform()->SetPosition({1.5f * static_cast<float>(i), 0.25f, 0});
    box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    box->AddComponent<Rigidbody>();
  }
  auto& threads = static_cast<physics_detail::SolverWorld&>(physics_detail::Access::BulletWorld(scene)).threads();
  scene.Simulate(Time::fixedDeltaTime());
  EXPECT_FALSE(threads.resting()) << "a step taken alone keeps the threads for the next";
  const bool automatic = Physics::autoSimulation();
  Physics::SetAutoSimulation(true);
  world.Frame(Time::fixedDeltaTime() * 3);
  Physics::SetAutoSimulation(automatic);
  EXPECT_GE(scene.stepCount(), 3);
  EXPECT_TRUE(threads.resting()) << "the frame's steps are done";
  scene.Simulate(Time::fixedDeltaTime());
  EXPECT_FALSE(threads.resting()) << "a step calls the threads back";
}

// Tasks handed over while others run, more than the threads' queue holds at once: each runs once,
// on a slot of the scene's, and all have run when Tasks returns; a For inside a task covers its range.
TEST(StepThreadsTest, TasksEachRunOnceBeforeTasksReturns) {
  struct Case {
    int threads, tasks;
  };
  const Case cases[] = {{1, 50}, {2, 0}, {3, 1}, {8, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.tasks) + " tasks");
    StepThreads threads(c.threads);
    std::vector<std::atomic<int>> ran(static_cast<std::size_t>(c.tasks));
    std::atomic<bool> slotOutside = false, innerMissed = false, handedOver = false;
    const auto task = [&](int arg, int slot) {
      if (slot < 0 || slot >= threads.count()) slotOutside = true;
      // Other threads hold on to their first tasks until all are handed over, so the queue fills
      // up; the handing thread (slot 0) runs what does not fit. Bounded, should that never come.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (slot != 0 && !handedOver && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      std::atomic<int> covered = 0;
      threads.For(10, 3, [&](int begin, int end, int) { covered += end - begin; });
      if (covered != 10) innerMissed = true;
      ++ran[static_cast<std::size_t>(arg)];
    };
    threads.Tasks([&](StepThreads::Spawner& spawner) {
      for (int i = 0; i < c.tasks; ++i) spawner.Run(task, i);
      handedOver = true;
    });
    EXPECT_FALSE(slotOutside);
    EXPECT_FALSE(innerMissed);
    EXPECT_TRUE(std::all_of(ran.begin(), ran.end(), [](const std::atomic<int>& r) { return r == 1; }));
  }
}

TEST(StepThreadsTest, TheCountIsClampedAndTheDefaultReachesScenesAlreadyMade) {
  StepThreads threads;
  const int most = StepThreads::Available() ? StepThreads::kMaxThreads : 1;
  const std::pair<int, int> table[] = {{0, 1}, {-3, 1}, {1, 1}, {3, std::min(3, most)}, {100, most}};
  for (auto [asked, got] : table) {
    threads.SetCount(asked);
    EXPECT_EQ(threads.count(), got) << "asked for " << asked;
  }
  const int before = Physics::defaultThreadCount();
  EXPECT_GE(before, 1);
  EXPECT_LE(before, most);
  {
    World world;
    PhysicsScene& scene = *PhysicsScene::Main();
    EXPECT_EQ(scene.threadCount(), before);
    Physics::SetDefaultThreadCount(2);
    EXPECT_EQ(scene.threadCount(), std::min(2, most));
  }
  Physics::SetDefaultThreadCount(before);
  EXPECT_EQ(Physics::defaultThreadCount(), before);
}

}  // namespace

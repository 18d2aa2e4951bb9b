// Particles and trails simulate headless, in the frame, with scaled time.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

namespace {

// A one-shot emitter without speed or steady rate: particles come only from the bursts a test sets
// and stay where they appear, unless the test changes that.
class ParticleTest : public ::testing::Test {
 protected:
  World world;
  ParticleSystem* ps = nullptr;
  void SetUp() override {
    GameObject* go = world.CreateGameObject("Burst");
    ps = go->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = 1;
    ps->startLifetime = 0.5f;
    ps->startSpeed = 0;
    ps->emission.rateOverTime = 0;
    ps->simulationSpace = SimulationSpace::World;
  }
  // Simulated time is frames * dt before time scaling: Run(8) advances 0.4 s.
  void Run(int frames, float dt = 0.05f) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }
};

TEST_F(ParticleTest, BurstEmitsItsCountCappedByMaxParticles) {
  struct Case {
    int count, maxParticles, expected;
  };
  for (Case c : {Case{12, 1000, 12}, Case{40, 25, 25}, Case{0, 10, 0}}) {
    // One system serves all the cases. Particles left from the previous case would count toward
    // maxParticles, and the burst at time 0 has to fire again on the next Play.
    ps->Clear();
    ps->Stop();
    ps->emission.bursts = {{0.0f, c.count}};
    ps->maxParticles = c.maxParticles;
    ps->Play();
    Run(1);
    EXPECT_EQ(ps->particleCount(), c.expected) << "burst of " << c.count << " with at most " << c.maxParticles;
  }
}

TEST_F(ParticleTest, ParticlesDieAfterTheirLifetimeAndPlayingEnds) {
  ps->emission.bursts = {{0.0f, 10}};
  ps->duration = 0.2f;
  ps->Play();
  Run(1);  // 0.05 s
  EXPECT_EQ(ps->particleCount(), 10);
  Run(8);  // 0.45 s: still alive
  EXPECT_EQ(ps->particleCount(), 10);
  // The 0.2 s duration is long over, but the system counts as playing until its last particle
  // dies.
  EXPECT_TRUE(ps->isPlaying());
  Run(2);  // 0.55 s
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticleTest, GravityPullsParticlesDownByScaledTime) {
  ps->gravityModifier = 1;
  ps->startLifetime = 10;
  ps->emission.bursts = {{0.0f, 1}};
  ps->Play();
  Run(1);
  float y0 = ps->WorldPosition(ps->particles()[0]).y;
  Time::SetTimeScale(0.5f);
  // Ten frames of 0.02 s are 0.2 s, halved by the scale. Unscaled time would give -1.96 instead of
  // -0.98, far outside the tolerance.
  Run(10, 0.02f);  // 0.1 s scaled
  // The scale is static and would carry over into later tests.
  Time::SetTimeScale(1);
  float v = ps->particles()[0].velocity.y;
  EXPECT_NEAR(v, -9.81f * 0.1f, 0.02f);  // emitted at the end of the first frame, then 0.1 s scaled
  // The bound depends on the integration order. Moving by the already updated velocity drops
  // 0.0981 * 0.01 * (1 + ... + 10) = 0.054; the exact half g t squared is only 0.049 and would
  // fail.
  EXPECT_LT(ps->WorldPosition(ps->particles()[0]).y, y0 - 0.05f);
}

TEST_F(ParticleTest, StopEndsEmissionButKeepsLiveParticles) {
  ps->emission.rateOverTime = 100;
  ps->loop = true;
  ps->startLifetime = 5;
  ps->Play();
  Run(4);  // 0.2 s at 100 a second
  int before = ps->particleCount();
  // The 5 s lifetime outlasts the test, so the count is the number emitted; one either way is left
  // for rounding.
  EXPECT_NEAR(before, 20, 1);
  ps->Stop();
  Run(4);
  EXPECT_EQ(ps->particleCount(), before);
  EXPECT_FALSE(ps->isEmitting());
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleTest, LoopingRepeatsBurstsEachCycle) {
  ps->loop = true;
  ps->duration = 0.25f;
  ps->startLifetime = 10;
  // Fires at 0.1, 0.35, 0.6 and 0.85 s, 4 * 5 = 20 in total. The 10 s lifetime keeps them all
  // countable.
  ps->emission.bursts = {{0.1f, 5}};
  ps->Play();
  Run(20);  // 1 s: four cycles
  EXPECT_EQ(ps->particleCount(), 20);
}

TEST(TrailTest, DropsPointsOlderThanItsTime) {
  World world;
  GameObject* go = world.CreateGameObject("Mover");
  auto* trail = go->AddComponent<TrailRenderer>();
  trail->time = 0.3f;
  trail->minVertexDistance = 0.05f;
  for (int i = 0; i < 30; ++i) {
    // Each step of 0.1 exceeds minVertexDistance, so every frame adds a point.
    go->transform()->SetPosition({i * 0.1f, 0, 0});
    world.Frame(0.05f);
    for (const auto& p : trail->points()) EXPECT_LE(trail->clock() - p.born, trail->time + 1e-6);
  }
  // 0.3 s at 0.05 s a frame: the points of the last six or seven frames.
  EXPECT_GE(trail->points().size(), 6u);
  EXPECT_LE(trail->points().size(), 7u);
  // The newest point is at the back: 29 * 0.1 = 2.9.
  EXPECT_NEAR(trail->points().back().position.x, 2.9f, 1e-4f);
  trail->Clear();
  EXPECT_TRUE(trail->points().empty());
}

TEST(TrailTest, AStillObjectKeepsOnePoint) {
  World world;
  GameObject* go = world.CreateGameObject("Still");
  auto* trail = go->AddComponent<TrailRenderer>();
  for (int i = 0; i < 10; ++i) world.Frame(0.02f);
  // Without movement the later frames add nothing to the first point.
  EXPECT_EQ(trail->points().size(), 1u);
}

}  // namespace

/*
 * Drops balls one after another on a flat target and records the running total of death events
 * after each. Damage comes only from balls that carry a projectile component, and contact is left
 * to the physics simulation. The same sequence runs against both health components, which must
 * give equal totals.
 */
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Projectile.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/HitEvents.h"

namespace {

// Drops a ball on the target; a projectile when `damage` is given.
void Drop(engine::World& world, engine::Vector3 at, float damage) {
  auto* ball = world.CreateGameObject("Ball");
  ball->transform()->SetPosition(at);
  ball->AddComponent<engine::Rigidbody>()->SetMass(0.2f);
  ball->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
  if (damage > 0) ball->AddComponent<game::Projectile>()->ManualStart(damage);
}

template <class Health>
std::vector<int> DeathsAfterEachHit(const std::vector<float>& damages) {
  engine::World world;
  auto& physics = *engine::PhysicsScene::Main();
  auto* target = world.CreateGameObject("Target");
  target->AddComponent<engine::BoxCollider>()->SetSize({4, 0.2f, 4});
  auto* health = target->AddComponent<Health>();
  int deaths = 0;
  health->onDeath.AddListener([&] { ++deaths; });
  std::vector<int> out;
  // Each ball gets its own spot, from -1.5 to 0.75 for four hits, all within the target's half
  // width of 2.
  float x = -1.5f;
  for (float d : damages) {
    Drop(world, {x, 0.6f, 0}, d);
    x += 0.75f;
    // Half a second per ball, enough for the 0.4 m gap to the target's top.
    for (int i = 0; i < 60; ++i) physics.Simulate(1.0f / 120);
    out.push_back(deaths);
  }
  return out;
}

}  // namespace

TEST(HealthEventTest, ProjectilesWearItDownAndEveryHitPastZeroFiresAgain) {
  // Health 30, projectiles of 20; a plain ball in between changes nothing.
  const std::vector<float> hits = {20, 0, 20, 20};
  // Health goes 30, 10, 10, then past zero on the third projectile's predecessor-free count: the
  // totals are cumulative, so the last hit's second event gives 2.
  const std::vector<int> want = {0, 0, 1, 2};
  EXPECT_EQ(DeathsAfterEachHit<game::HealthEvent>(hits), want);
  EXPECT_EQ(DeathsAfterEachHit<game::HealthEvent017>(hits), want);  // the held objects' kind
}

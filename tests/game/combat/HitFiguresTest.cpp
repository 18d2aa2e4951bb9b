/*
 * Checks the two halves of HitFigures: the timed watch that decides whether a struck body reacted,
 * and the plain tally of hit effects. The figures are static and shared by all tests in the
 * process, so each check takes a snapshot of Totals first and compares only the difference.
 */
#include <gtest/gtest.h>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitFigures.h"

using engine::Quaternion;
using engine::Vector3;
using game::HitFigures;

namespace {

constexpr float kStep = 1.0f / 120.0f;

}  // namespace

// A hit reacts when its part moves more than 5 cm or turns more than 5°
// within 0.1 s of it; later motion, or a part gone, counts nothing.
TEST(HitFiguresTest, AHitReactsWhenItsPartMovesOrTurnsEnoughInTime) {
  struct Case {
    const char* name;
    Vector3 move;
    float turnDegrees;
    float at;  // seconds after the hit
    bool destroy;
    bool reacts;
  };
  const Case cases[] = {
      {"moves 6 cm at once", {0.06f, 0, 0}, 0, 0.02f, false, true},
      {"moves 4 cm", {0, 0.04f, 0}, 0, 0.02f, false, false},
      {"turns 6 degrees", {}, 6, 0.05f, false, true},
      {"turns 4 degrees", {}, 4, 0.05f, false, false},
      {"moves 6 cm just inside the window", {0, 0, -0.06f}, 0, 0.1f, false, true},
      {"moves 10 cm too late", {0.1f, 0, 0}, 0, 0.15f, false, false},
      {"its body is gone", {0.1f, 0, 0}, 0, 0.02f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Watches are shared state too; dropping leftovers lets the count below be exactly 1.
    HitFigures::ClearWatches();
    engine::World world;
    auto* go = world.CreateGameObject("Spine");
    go->transform()->SetPosition({1, 1, 1});
    auto* body = go->AddComponent<engine::Rigidbody>();
    const long before = HitFigures::Totals().bodyReactions;
    HitFigures::WatchReaction(body);
    EXPECT_EQ(HitFigures::WatchedCount(), 1);
    bool moved = false;
    for (float t = kStep; t < 0.3f; t += kStep) {
      // The slack absorbs rounding in the summed t. With at = 0.1 the move falls on the twelfth
      // step (12 / 120 s) and comes before that step's HitFigures::Step, so the window's last step
      // still sees it.
      if (!moved && t >= c.at - 1e-4f) {
        moved = true;
        go->transform()->SetPosition(go->transform()->position() + c.move);
        go->transform()->SetRotation(Quaternion::AngleAxis(c.turnDegrees, Vector3::up()));
        if (c.destroy) {
          // go is not touched again after this, because moved is already true; the remaining steps
          // run with a watch whose body is gone.
          engine::Destroy(go);
          world.Frame(0);
        }
      }
      HitFigures::Step(kStep);
    }
    EXPECT_EQ(HitFigures::Totals().bodyReactions - before, c.reacts ? 1 : 0);
    EXPECT_EQ(HitFigures::WatchedCount(), 0) << "a watch ends with its window";
  }
}

TEST(HitFiguresTest, EffectsAreCountedEachOnTheirOwn) {
  const game::HitEffectTotals before = HitFigures::Totals();
  HitFigures::Count(game::HitEffect::Spark);
  HitFigures::Count(game::HitEffect::Spark);
  HitFigures::Count(game::HitEffect::BulletHole);
  HitFigures::Count(game::HitEffect::HitMarker);
  // Spark is counted twice to show that repeats add up, and the kinds not counted must come out as
  // 0.
  const game::HitEffectTotals d = HitFigures::Totals() - before;
  EXPECT_EQ(d.sparks, 2);
  EXPECT_EQ(d.bulletHoles, 1);
  EXPECT_EQ(d.bloodDecals, 0);
  EXPECT_EQ(d.hitMarkers, 1);
  EXPECT_EQ(d.bodyReactions, 0);
}

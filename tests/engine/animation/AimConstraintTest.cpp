/*
 * Checks how a constraint turns an object toward the weighted middle of its sources. Most tests
 * build an aimer with two sources, call Apply() directly and compare the rotation with one worked
 * out by hand. The last test goes through World::Frame instead, to check that the constraint acts
 * after the animator has posed the same bone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/AimConstraint.h"
#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

namespace {

class AimConstraintTest : public ::testing::Test {
 protected:
  // Positions are set in world space on root objects. The two sources get separate weights, so a
  // test can drop one by giving it weight 0.
  AimConstraint* MakeAimer(Vector3 at, Vector3 a, float wa, Vector3 b, float wb) {
    GameObject* go = world.CreateGameObject("Aimer");
    go->transform()->SetPosition(at);
    auto* c = go->AddComponent<AimConstraint>();
    for (auto [p, w] : {std::pair{a, wa}, std::pair{b, wb}}) {
      GameObject* s = world.CreateGameObject("Source");
      s->transform()->SetPosition(p);
      c->sources.push_back({s->transform(), w});
    }
    return c;
  }
  World world;
};

struct AimCase {
  Vector3 aimVector;
  Vector3 upVector;
};

// Joins the fixture with a parameter, so one test body runs for each pair of axes.
class AimConstraintAxes : public AimConstraintTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(AimConstraintAxes, PointsTheAimVectorAtTheWeightedPointKeepingUpUp) {
  // Weights 1 and 3: the point is three quarters of the way to the second source.
  AimConstraint* c = MakeAimer({0, 1, 0}, {4, 1, 10}, 1, {-4, 5, 10}, 3);
  c->aimVector = GetParam().aimVector;
  c->upVector = GetParam().upVector;
  c->Apply();
  // Weighted point: (1 * (4, 1, 10) + 3 * (-4, 5, 10)) / 4 = (-2, 4, 10). Subtracting the aimer's
  // position gives the direction.
  Vector3 want = (Vector3(-2, 4, 10) - Vector3(0, 1, 0)).normalized();
  Quaternion r = c->transform()->rotation();
  EXPECT_NEAR(Vector3::Angle(r * c->aimVector, want), 0, 0.05);
  // The object's up stays in the upright plane through the aim, on the sky side.
  Vector3 up = r * c->upVector;
  // The cross product is the normal of the upright plane through the aim, so a dot product of zero
  // means that up lies in that plane.
  EXPECT_NEAR(Vector3::Dot(up, Vector3::Cross(want, Vector3::up()).normalized()), 0, 1e-4);
  // The plane alone would also accept an object hanging upside down.
  EXPECT_GT(up.y, 0);
}

// The three pairs aim along +z, +x and -y, so neither the aim nor the up axis can be hard-wired.
INSTANTIATE_TEST_SUITE_P(Aim, AimConstraintAxes,
                         ::testing::Values(AimCase{{0, 0, 1}, {0, 1, 0}}, AimCase{{1, 0, 0}, {0, 1, 0}},
                                           AimCase{{0, -1, 0}, {0, 0, 1}}));

TEST_F(AimConstraintTest, WeightBlendsWithTheRotationItHad) {
  // Both sources share one point, so only the constraint's own weight affects the result.
  AimConstraint* c = MakeAimer({0, 0, 0}, {10, 0, 0}, 1, {10, 0, 0}, 1);
  c->weight = 0.5f;
  c->Apply();  // from facing +z toward +x, half way
  EXPECT_NEAR(Quaternion::Angle(c->transform()->rotation(), Quaternion::Euler(0, 45, 0)), 0, 0.05);
  c->constraintActive = false;
  // Starts from a rotation that differs from the aim, so any write by the inactive constraint
  // would show.
  c->transform()->SetRotation(Quaternion::identity());
  c->Apply();
  EXPECT_EQ(c->transform()->rotation(), Quaternion::identity());
}

TEST_F(AimConstraintTest, OffsetTurnsInTheObjectsOwnAxesAndNoSourcesLeaveItAlone) {
  // The second source has weight 0 and adds nothing. Facing +x is a yaw of 90 degrees, and the
  // offset of 30 makes it 120.
  AimConstraint* c = MakeAimer({0, 0, 0}, {10, 0, 0}, 1, {0, 0, 0}, 0);
  c->rotationOffset = {0, 30, 0};
  c->Apply();
  EXPECT_NEAR(Quaternion::Angle(c->transform()->rotation(), Quaternion::Euler(0, 120, 0)), 0, 0.05);
  // With a total weight of 0 there is no middle to aim at, so the rotation must stay exactly as it
  // was.
  for (auto& s : c->sources) s.weight = 0;
  c->transform()->SetRotation(Quaternion::identity());
  c->Apply();
  EXPECT_EQ(c->transform()->rotation(), Quaternion::identity());
}

TEST_F(AimConstraintTest, OverridesTheAnimatedPoseInTheFrame) {
  // The clip turns the head away; the constraint on the head wins.
  auto clip = std::make_unique<AnimationClip>();
  clip->SetName("LookAway");
  clip->loop = true;
  // A single key holds the head at -90 degrees for the whole clip, and the position keys are
  // empty.
  clip->curves = {{"Head", {{0, Quaternion::Euler(0, -90, 0)}}, {}}};
  auto ctrl = std::make_unique<AnimatorController>();
  ctrl->SetName("Look");
  ctrl->states = {{"Idle", clip.get(), 1, ""}};

  GameObject* body = world.CreateGameObject("Body");
  GameObject* head = world.CreateGameObject("Head", body->transform());
  head->transform()->SetLocalPosition({0, 1.6f, 0});
  auto* aim = head->AddComponent<AimConstraint>();
  auto* animator = body->AddComponent<Animator>();  // added after: order of adding does not matter
  animator->controller = ctrl.get();
  GameObject* target = world.CreateGameObject("Target");
  // At the head's own height and straight behind it, so the expected direction is exactly -z.
  target->transform()->SetPosition({0, 1.6f, -5});
  aim->sources.push_back({target->transform(), 1});

  world.Frame(1.0f / 60);
  EXPECT_NEAR(Vector3::Angle(head->transform()->forward(), Vector3::back()), 0, 0.05);
  // With the constraint off the clip's pose appears, which proves that the animator was writing
  // this bone all along.
  aim->SetEnabled(false);
  world.Frame(1.0f / 60);
  EXPECT_NEAR(Quaternion::Angle(head->transform()->localRotation(), Quaternion::Euler(0, -90, 0)), 0, 0.05);
}

}  // namespace

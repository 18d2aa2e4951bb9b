/*
 * Checks how a Rigidbody answers its setters, forces and moves, by stepping small scenes and
 * comparing the result with values worked out by hand. Most expectations come from the step rule
 * itself, so they depend on the step length and on the exact number of steps taken. Many tests
 * step once before they act, so that the physics already holds the body; others act before the
 * first step on purpose. Tests that loop over cases either make a new World for each case or place
 * their objects well apart in the shared one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/detail/Access.h"
#include "support/PhysicsScenes.h"

using namespace engine;
using zvtest::ContactLog;

namespace {

class RigidbodyTest : public ::testing::Test, public zvtest::PhysicsFixture {};

}  // namespace

TEST_F(RigidbodyTest, FallsUnderGravityByTheStepRule) {
  GameObject* ball = Ball({0, 10, 0});
  Step(120);
  // Semi-implicit Euler: after n steps y = y0 - g h^2 n (n + 1) / 2.
  double h = kStep, n = 120;
  // With 120 steps of 1/120 s, n (n + 1) / 2 is 7260, which gives y = 5.054. Continuous fall would
  // have 7200 and end at 5.095, far outside the tolerance, so the order of updating velocity
  // before position is tested too.
  double expected = 10 - 9.81 * h * h * n * (n + 1) / 2;
  EXPECT_NEAR(ball->transform()->position().y, expected, 1e-3);
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81 * h * n, 1e-3);
}

TEST_F(RigidbodyTest, DragIsPerSecond) {
  struct Case {
    float drag;
    int steps;
  };
  const Case cases[] = {{0.0f, 60}, {1.0f, 60}, {5.0f, 30}, {200.0f, 2}};
  for (const Case& c : cases) {
    // A World for each case, so no body or setting is carried over from the one before.
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = w.CreateGameObject("b");
    go->AddComponent<SphereCollider>();
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetDrag(c.drag);
    rb->SetAngularDrag(c.drag);
    // The body is at rest in this step, so drag has nothing to take away and the steps counted
    // below start from the full velocities.
    ps->Simulate(kStep);
    rb->SetVelocity({10, 0, 0});
    rb->SetAngularVelocity({0, 2, 0});
    for (int i = 0; i < c.steps; ++i) ps->Simulate(kStep);
    // Each step keeps 1 - drag * step of the velocity. Drag 5 keeps 0.9583 a step, 0.279 after 30
    // steps, so 10 falls to 2.79. Drag 200 would take 1.67 times the velocity in a step; the min
    // caps that at 1, so the body stops instead of turning back.
    double keep = std::pow(1.0 - std::min(1.0, c.drag * static_cast<double>(kStep)), c.steps);
    EXPECT_NEAR(rb->velocity().x, 10 * keep, 1e-3) << "drag " << c.drag;
    EXPECT_NEAR(rb->angularVelocity().y, 2 * keep, 1e-3) << "drag " << c.drag;
  }
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityAsTheyName) {
  struct Case {
    ForceMode mode;
    // True if the velocity changes within the AddForce call, false if only the next step applies
    // it.
    bool atOnce;
    float expected;  // velocity change of a 2 kg body pushed with 10 for one step
  };
  // Mass divides Force and Impulse but not the other two, and the step length scales the two
  // continuous modes. Force gives 10 / 120 / 2 = 0.042, Impulse gives 5.
  const Case cases[] = {
      {ForceMode::Force, false, 10 * kStep / 2},
      {ForceMode::Acceleration, false, 10 * kStep},
      {ForceMode::Impulse, true, 10.0f / 2},
      {ForceMode::VelocityChange, true, 10.0f},
  };
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = w.CreateGameObject("b");
    go->AddComponent<SphereCollider>();
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(2);
    rb->SetUseGravity(false);
    ps->Simulate(kStep);
    rb->AddForce({10, 0, 0}, c.mode);
    // Read before any step: this tells the immediate modes from those that wait.
    EXPECT_NEAR(rb->velocity().x, c.atOnce ? c.expected : 0.0f, 1e-5) << static_cast<int>(c.mode);
    ps->Simulate(kStep);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5) << static_cast<int>(c.mode);
    // Continuous forces clear after the step.
    ps->Simulate(kStep);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5) << static_cast<int>(c.mode);
  }
}

TEST_F(RigidbodyTest, VelocitiesAndPushesGivenBeforeTheFirstStepAreKept) {
  // A projectile is made and launched in the same frame, before the physics has seen it.
  GameObject* go = world.CreateGameObject("shot");
  go->AddComponent<SphereCollider>();
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetMass(2);
  rb->SetVelocity({10, 0, 0});
  rb->AddForce({0, 4, 0}, ForceMode::Impulse);
  rb->AddTorque({0, 0, 1}, ForceMode::VelocityChange);
  // This first step has to apply all that was given before it: the impulse of 4 on 2 kg adds 2 to
  // y, and the torque, as a velocity change, adds 1 about z whatever the inertia.
  Step();
  EXPECT_NEAR(rb->velocity().x, 10, 1e-4);
  EXPECT_NEAR(rb->velocity().y, 2, 1e-4);
  EXPECT_NEAR(rb->angularVelocity().z, 1, 1e-3);  // less one step of angular drag
  EXPECT_NEAR(go->transform()->position().x, 10 * kStep, 1e-4);
}

TEST_F(RigidbodyTest, AForceOffTheCentreTurnsTheBody) {
  GameObject* go = Box({0, 0, 0}, {1, 1, 1}, 1);
  auto* rb = go->GetComponent<Rigidbody>();
  // Without gravity the box is still at the origin after the step, so the point pushed below is
  // exactly 0.5 above its centre.
  rb->SetUseGravity(false);
  Step();
  // Pushed +X at a point above the centre: the torque (up × x) = -Z.
  rb->AddForceAtPosition({1, 0, 0}, {0, 0.5f, 0}, ForceMode::Impulse);
  // No step is taken after the push, so these checks see the impulse alone, with no drag or motion
  // mixed in.
  EXPECT_LT(rb->angularVelocity().z, -0.1f);
  EXPECT_NEAR(rb->velocity().x, 1, 1e-5);
  // A cube's inertia about its centre is m (a² + a²) / 12 = 1/6, so ω = L / I = 0.5 · 6 = 3.
  EXPECT_NEAR(rb->angularVelocity().z, -3, 1e-3);
}

TEST_F(RigidbodyTest, MovingTheObjectTeleportsTheBodyAndStepsWriteBack) {
  GameObject* ball = Ball({0, 5, 0});
  auto* rb = ball->GetComponent<Rigidbody>();
  Step(10);
  Vector3 v = rb->velocity();
  // Only the object is moved. The next step has to carry this to the body before it writes poses
  // back, or the old body pose would overwrite it and x would return to 0.
  ball->transform()->SetPosition({3, 20, 0});
  Step();
  EXPECT_NEAR(ball->transform()->position().x, 3, 1e-4);
  EXPECT_GT(ball->transform()->position().y, 19.5f);
  EXPECT_NEAR(rb->velocity().y, v.y - 9.81f * kStep, 1e-4);  // velocity kept through the teleport
}

TEST_F(RigidbodyTest, CentreOfMassFollowsTheColliders) {
  GameObject* go = world.CreateGameObject("arm");
  go->transform()->SetPosition({0, 1, 0});
  auto* c = go->AddComponent<CapsuleCollider>();
  c->SetCenter({0, -0.3f, 0});
  c->SetRadius(0.05f);
  c->SetHeight(0.6f);
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  Step();
  // The object is at y 1 and its only collider is centred 0.3 lower, so the centre of mass is at
  // 0.7, not at the object's origin.
  EXPECT_NEAR(rb->worldCenterOfMass().y, 0.7f, 1e-4);
  // Spun about its centre of mass, the object's origin swings around it.
  rb->SetAngularVelocity({0, 0, 3});
  Step(10);
  // Turning keeps the length of the offset between the two points, so the distance stays 0.3 at
  // whatever angle the ten steps reach.
  EXPECT_NEAR(Vector3::Distance(go->transform()->position(), rb->worldCenterOfMass()), 0.3f, 1e-3);
}

TEST_F(RigidbodyTest, BadValuesAreRefusedWithOneLineNamingTheObject) {
  GameObject* ball = Ball({0, 1, 0}, 0.25f, 1, "Crate");
  auto* rb = ball->GetComponent<Rigidbody>();
  // With gravity off nothing else moves the ball, so the velocity can be compared with exactly
  // zero at the end.
  rb->SetUseGravity(false);
  Step();
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"force", [&] { rb->AddForce({nan, 0, 0}); }},
      {"impulse", [&] { rb->AddForce({0, inf, 0}, ForceMode::Impulse); }},
      {"torque", [&] { rb->AddTorque({0, 0, nan}); }},
      {"point", [&] { rb->AddForceAtPosition({1, 0, 0}, {nan, 0, 0}); }},
      {"mass", [&] { rb->SetMass(nan); }},
      {"zero mass", [&] { rb->SetMass(0); }},
      {"velocity", [&] { rb->SetVelocity({inf, 0, 0}); }},
      {"centre", [&] { rb->SetCenterOfMass({0, nan, 0}); }},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the count of one covers a single refused call.
    LogCounter log;
    c.act();
    EXPECT_EQ(log.Count(LogType::Error), 1) << c.what;
    EXPECT_TRUE(log.Saw("\"Crate\"")) << c.what << ": " << log.Last();
  }
  // Stepped after all the refusals to show that none left a pending force or a bad value behind;
  // the mass is still the 1 it was made with.
  Step(5);
  EXPECT_EQ(rb->velocity(), Vector3());
  EXPECT_FLOAT_EQ(rb->mass(), 1);
  EXPECT_TRUE(ball->transform()->position().IsFinite());
}

TEST_F(RigidbodyTest, ANonFinitePoseIsResetToTheLastGoodOneAndReported) {
  GameObject* ball = Ball({0, 3, 0}, 0.25f, 1, "Wild");
  auto* rb = ball->GetComponent<Rigidbody>();
  Step(5);
  // The pose after the last good step, which the reset has to come back to.
  Vector3 good = ball->transform()->position();
  // Only the solver could do this; reach past the checks to provoke it.
  engine::physics_detail::Access::BulletBody(*rb)->setLinearVelocity(btVector3(std::nanf(""), 0, 0));
  LogCounter log;
  Step();
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_TRUE(log.Saw("\"Wild\""));
  EXPECT_TRUE(ball->transform()->position().IsFinite());
  EXPECT_LT(Vector3::Distance(ball->transform()->position(), good), 0.01f);
  // Resetting the pose alone would not be enough: a velocity that stayed NaN would spoil the
  // position again in these steps.
  Step(10);
  EXPECT_TRUE(ball->transform()->position().IsFinite());
  EXPECT_LT(ball->transform()->position().y, good.y);  // and it falls on as before
}

TEST_F(RigidbodyTest, KinematicBodiesFollowTheirObjectAndPushOthers) {
  Ground();
  GameObject* pusher = Box({-2, 0.5f, 0}, {1, 1, 1}, 1, "Pusher");
  pusher->GetComponent<Rigidbody>()->SetKinematic(true);
  GameObject* ball = Ball({0, 0.25f, 0});
  Step(10);
  for (int i = 0; i < 120; ++i) {
    // Two units a second: 120 steps of 1/120 s move the box from -2 to 0. Its front face then
    // reaches x = 0.5, through the place where the ball started.
    pusher->GetComponent<Rigidbody>()->MovePosition(pusher->transform()->position() + Vector3(2 * kStep, 0, 0));
    Step();
  }
  EXPECT_NEAR(pusher->transform()->position().x, 0, 1e-3);
  EXPECT_GT(ball->transform()->position().x, 0.4f);
}

// Rebuilt and moved in the same frame: the body is rebuilt where its object is before the move is
// made, so it moves there with the move's velocity and pushes as it goes. Made kinematic, or
// already kinematic with a setting written that is found changed at the step.
TEST_F(RigidbodyTest, ABodyRebuiltAndMovedInTheSameFrameMovesThere) {
  struct Case {
    const char* what;
    bool kinematicBefore;
    std::function<void(Rigidbody&)> write;
  };
  const Case cases[] = {
      {"made kinematic", false, [](Rigidbody& b) { b.SetKinematic(true); }},
      {"detection mode of a kinematic body", true,
       [](Rigidbody& b) { b.SetCollisionDetectionMode(CollisionDetectionMode::Continuous); }},
      {"automatic centre of mass of a kinematic body", true, [](Rigidbody& b) { b.SetAutomaticCenterOfMass(false); }},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture's world, so each box is put 10 further along x, clear of the
    // earlier ones.
    GameObject* box = Box({x += 10, 3, 0}, {1, 1, 1}, 1, "Lift");
    auto* body = box->GetComponent<Rigidbody>();
    body->SetKinematic(c.kinematicBefore);
    Step(5);
    // Read after the steps, because the box that is not yet kinematic has been falling and is no
    // longer at y 3.
    const Vector3 start = box->transform()->position();
    c.write(*body);
    body->MovePosition(start + Vector3{0.1f, 0, 0});
    Step();
    EXPECT_NEAR(box->transform()->position().x, start.x + 0.1f, 1e-4f);
    // A teleport would end at the same x but without this velocity: 0.1 in 1/120 s is 12 units a
    // second.
    EXPECT_NEAR(body->velocity().x, 0.1f / kStep, 0.05f);
    EXPECT_NEAR(body->worldCenterOfMass().x, start.x + 0.1f, 1e-4f);
  }
}

TEST_F(RigidbodyTest, AKinematicBodyMovedByItsTransformReportsItsCentreOfMassThere) {
  GameObject* box = Box({0, 1, 0}, {1, 1, 1}, 1, "Moved");
  auto* body = box->GetComponent<Rigidbody>();
  body->SetKinematic(true);
  Step();
  for (int i = 1; i <= 6; ++i) {
    box->transform()->SetPosition({static_cast<float>(i), 1, 0});
    SCOPED_TRACE(i);
    // The body has not been stepped to the new place yet, so the answer has to follow the object.
    // Each move is a whole unit, so a value one step old would fail clearly.
    EXPECT_NEAR(body->worldCenterOfMass().x, static_cast<float>(i), 1e-4f) << "moved, before the step";
    Step();
    EXPECT_NEAR(body->worldCenterOfMass().x, static_cast<float>(i), 1e-4f);
    EXPECT_NEAR(box->transform()->position().x, static_cast<float>(i), 1e-4f);
  }
}

TEST_F(RigidbodyTest, TheSameSceneSteppedTwiceFromScratchGivesTheSamePoses) {
  // Each run builds its own World and drops it on return, so the second starts with nothing left
  // from the first.
  auto run = [] {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* g = w.CreateGameObject("ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    for (int i = 0; i < 12; ++i) {
      GameObject* b = w.CreateGameObject("b" + std::to_string(i));
      // The offsets in x repeat every three boxes and in z every two, so the pile leans and
      // topples into many contacts, where a change in solving order would show.
      b->transform()->SetPosition({0.3f * (i % 3), 0.6f + 0.55f * i, 0.2f * (i % 2)});
      b->transform()->SetRotation(Quaternion::Euler(10.0f * i, 5.0f * i, 0));
      b->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
      b->AddComponent<Rigidbody>();
    }
    for (int i = 0; i < 600; ++i) ps->Simulate(1.0f / 120);
    return ps->PoseHash();
  };
  std::uint64_t a = run();
  std::uint64_t b = run();
  // Compares two runs with each other and not with a pinned value, so it still holds after the
  // physics is meant to move differently.
  EXPECT_EQ(a, b);
}

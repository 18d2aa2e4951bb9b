#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/ragdoll/ActiveRagdollHand.h"
#include "game/ragdoll/PartControllerBase.h"
#include "game/ragdoll/RagdollController.h"

using engine::Quaternion;
using engine::Vector3;
using game::HandController;
using game::PartControllerBase;
using game::RagdollController;
using game::ShoulderController;

namespace {

// A step float time adds up exactly, so every frame runs exactly one step.
constexpr float kStep = 1.0f / 64;
constexpr float kPi = 3.14159265f;

// Frames of one fixed step each; the physics steps after the fixed-step calls,
// as the game's driver does it. Gravity is off on every body made here.
struct RigWorld {
  engine::World world;
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  RigWorld() {
    world.time().fixedDeltaTime = kStep;
    world.AddPhaseHook(engine::FramePhase::FixedStep, [this] { physics.Simulate(kStep); });
  }
  engine::GameObject* Bone(const char* name, Vector3 at, engine::Transform* parent, bool withBody = true) {
    auto* go = world.CreateGameObject(name, parent);
    go->transform()->SetPosition(at);
    if (withBody) {
      go->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
      go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    }
    return go;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) world.Frame(kStep);
  }
};

// A rig root away from the origin with a driven hand and an undriven
// reference bone beside it.
struct HandRig : RigWorld {
  RagdollController* rig = nullptr;
  HandController* hand = nullptr;
  HandController* other = nullptr;
  HandRig(float kp, float ki, float kd, float intensity = 2) {
    auto* root = world.CreateGameObject("Rig");
    rig = root->AddComponent<RagdollController>();
    hand = Bone("Hand", {3, 1, 5}, root->transform())->AddComponent<HandController>();
    hand->kp = kp;
    hand->ki = ki;
    hand->kd = kd;
    hand->intensity = intensity;
    other = Bone("Other", {3.5f, 1, 5}, root->transform())->AddComponent<HandController>();
  }
  engine::Rigidbody* Body(HandController* c) { return c->gameObject()->GetComponent<engine::Rigidbody>(); }
};

}  // namespace

TEST(RagdollControllerTest, ARigAtRestGivesItsHandsNoForce) {
  // Away from the origin: the first step must not read the origin as the old centre.
  HandRig scene(10, 10, 10);
  scene.Run(20);
  EXPECT_EQ(scene.Body(scene.hand)->velocity(), Vector3());
  EXPECT_EQ(scene.hand->ErrorSum(), Vector3());
  EXPECT_EQ(scene.rig->ControllerCount(), 2u);
  EXPECT_NEAR(Vector3::Distance(scene.rig->CenterOfMass(), {3.25f, 1, 5}), 0, 1e-5f);
}

TEST(RagdollControllerTest, HandsPushAgainstTheWayTheCentreMoved) {
  // The rig drifts +x, so each step's error is intensity 2 along -x; the hand
  // ends slower than the undriven bone by the impulse its forces added.
  const int frames = 10;
  const float e = -2;
  struct Case {
    const char* name;
    float kp, ki, kd;
    float velocityLost;  // along x, mass 1
  };
  // Frame 1 sees the rig before it moved; frames 2..N see the drift.
  const int pushes = frames - 1;
  const Case cases[] = {
      {"proportional", 1, 0, 0, e * kStep * pushes},
      // The sum from before the step: 0, e, 2e, ...
      {"integral", 0, 1, 0, e * kStep * (pushes - 1) * pushes / 2.0f},
      // Only the jump from no error to e.
      {"derivative", 0, 0, 1, e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandRig scene(c.kp, c.ki, c.kd);
    scene.Run(1);  // starts the rig
    for (auto* bone : {scene.hand, scene.other}) scene.Body(bone)->SetVelocity({20, 0, 0});
    scene.Run(frames);
    float lost = scene.Body(scene.hand)->velocity().x - scene.Body(scene.other)->velocity().x;
    EXPECT_NEAR(lost, c.velocityLost, 1e-3f);
    EXPECT_NEAR(scene.Body(scene.hand)->velocity().y, 0, 1e-5f);
    EXPECT_NEAR(scene.hand->ErrorSum().x, e * pushes, 1e-4f);
    EXPECT_NEAR(scene.hand->PreviousError().x, e, 1e-5f);
    EXPECT_EQ(scene.hand->OldCenterOfMass, scene.rig->CenterOfMass());
  }
}

TEST(RagdollControllerTest, LookDirectionIsTheFirstControllersForwardFlattened) {
  HandRig scene(0, 0, 0);
  scene.hand->transform()->SetRotation(Quaternion::Euler(40, 30, 0));
  scene.Run(1);
  Vector3 forward = scene.hand->transform()->forward();
  ASSERT_GT(std::abs(forward.y), 0.1f);
  EXPECT_NEAR(Vector3::Distance(scene.rig->LookDirection, {forward.x, 0, forward.z}), 0, 1e-5f);
}

TEST(RagdollControllerTest, ControllersWithoutABodyAreLeftOutWithAnError) {
  RigWorld w;
  auto* root = w.world.CreateGameObject("Rig");
  auto* rig = root->AddComponent<RagdollController>();
  w.Bone("Loose", {9, 9, 9}, root->transform(), false)->AddComponent<HandController>();
  w.Bone("A", {0, 1, 0}, root->transform())->AddComponent<HandController>();
  w.Bone("B", {2, 1, 0}, root->transform())->AddComponent<ShoulderController>();
  engine::LogCounter log;
  w.Run(3);
  EXPECT_TRUE(log.Saw("the rig controller \"Loose\" has no rigid body")) << log.Last();
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_EQ(rig->ControllerCount(), 2u);
  EXPECT_NEAR(Vector3::Distance(rig->CenterOfMass(), {1, 1, 0}), 0, 1e-5f);
}

TEST(RagdollControllerTest, ARigWithNoControllersWarnsAndStaysStill) {
  RigWorld w;
  auto* rig = w.world.CreateGameObject("Empty")->AddComponent<RagdollController>();
  engine::LogCounter log;
  w.Run(3);
  EXPECT_TRUE(log.Saw("\"Empty\" has no part controller with a rigid body")) << log.Last();
  EXPECT_EQ(rig->CenterOfMass(), Vector3());
  EXPECT_EQ(rig->LookDirection, Vector3());
}

TEST(ShoulderControllerTest, TurnsTowardTheCentreWithATrapezoidSum) {
  // A held shoulder at (0,1,0) facing +z; the centre lies at +x, a quarter
  // turn about y away. Held still, the error stays the same every step.
  RigWorld w;
  auto* root = w.world.CreateGameObject("Rig");
  root->AddComponent<RagdollController>();
  auto* shoulderObject = w.Bone("Shoulder", {0, 1, 0}, root->transform());
  shoulderObject->GetComponent<engine::Rigidbody>()->SetKinematic(true);
  auto* shoulder = shoulderObject->AddComponent<ShoulderController>();
  shoulder->kp = 1;
  w.Bone("Far", {2, 1, 0}, root->transform())->AddComponent<HandController>()->intensity = 0;
  const Vector3 v{0, kPi / 2, 0};
  w.Run(1);
  EXPECT_NEAR(Vector3::Distance(shoulder->PreviousError(), v), 0, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(shoulder->ErrorSum(), v * (0.5f * kStep)), 0, 1e-6f);
  w.Run(1);
  EXPECT_NEAR(Vector3::Distance(shoulder->ErrorSum(), v * (1.5f * kStep)), 0, 1e-6f);
}

TEST(ShoulderControllerTest, TheTorqueTurnsTheShoulderTheShortWay) {
  RigWorld w;
  auto* root = w.world.CreateGameObject("Rig");
  root->AddComponent<RagdollController>();
  auto* shoulder = w.Bone("Shoulder", {0, 1, 0}, root->transform())->AddComponent<ShoulderController>();
  shoulder->kp = 0.01f;
  auto* far = w.Bone("Far", {-2, 1, 0}, root->transform());
  far->GetComponent<engine::Rigidbody>()->SetKinematic(true);
  far->AddComponent<HandController>();
  w.Run(2);
  auto* body = shoulder->gameObject()->GetComponent<engine::Rigidbody>();
  // The centre is at -x: a quarter turn the negative way about y.
  EXPECT_LT(body->angularVelocity().y, -0.1f);
  EXPECT_NEAR(body->angularVelocity().x, 0, 1e-4f);
  EXPECT_NEAR(body->angularVelocity().z, 0, 1e-4f);
}

TEST(PartControllerBaseTest, LogGivesTheShortRotationVector) {
  struct Case {
    const char* name;
    Quaternion q;
    Vector3 expected;
  };
  const Quaternion quarterY = Quaternion::AngleAxis(90, Vector3::up());
  const Case cases[] = {
      {"identity", Quaternion::identity(), {}},
      {"quarter about y", quarterY, {0, kPi / 2, 0}},
      {"same rotation, other sign", Quaternion(-quarterY.x, -quarterY.y, -quarterY.z, -quarterY.w), {0, kPi / 2, 0}},
      {"270 about y is -90", Quaternion::AngleAxis(270, Vector3::up()), {0, -kPi / 2, 0}},
      {"60 about a slanted axis", Quaternion::AngleAxis(60, Vector3(1, 1, 0).normalized()),
       Vector3(1, 1, 0).normalized() * (kPi / 3)},
      {"zero vector part", Quaternion(0, 0, 0, -1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Vector3::Distance(PartControllerBase::Log(c.q), c.expected), 0, 1e-5f);
  }
}

// ---- the single hand ----

namespace {

struct SingleHand : RigWorld {
  engine::Rigidbody* root = nullptr;
  engine::Rigidbody* handBody = nullptr;
  game::ActiveRagdollHand* hand = nullptr;
  SingleHand() {
    root = Bone("Root", {1, 1, 2}, nullptr)->GetComponent<engine::Rigidbody>();
    handBody = Bone("Hand", {1.5f, 1, 2}, nullptr)->GetComponent<engine::Rigidbody>();
    hand = handBody->gameObject()->AddComponent<game::ActiveRagdollHand>();
    hand->rigidbody = handBody;
    hand->rootRigidbody = root;
    hand->kp = 1;
    hand->intensity = 3;
  }
};

}  // namespace

TEST(ActiveRagdollHandTest, PushesTowardWhereTheRootStartedEvenAfterItStops) {
  SingleHand scene;
  scene.Run(5);
  EXPECT_EQ(scene.handBody->velocity(), Vector3());
  EXPECT_NEAR(Vector3::Distance(scene.hand->StartCenterOfMass(), {1, 1, 2}), 0, 1e-5f);
  // The root is knocked 1 m along z and held there.
  scene.root->transform()->SetPosition({1, 1, 3});
  scene.Run(2);
  const Vector3 before = scene.handBody->velocity();
  scene.Run(10);
  // The start centre is never moved on: the same push, kp × intensity along -z, every step.
  Vector3 gained = scene.handBody->velocity() - before;
  EXPECT_NEAR(gained.z, -3 * kStep * 10, 1e-3f);
  EXPECT_NEAR(gained.x, 0, 1e-5f);
  EXPECT_NEAR(scene.hand->ErrorSum().z, -3 * 11, 1e-3f);
}

TEST(ActiveRagdollHandTest, AHandWithoutItsBodiesSaysSoAndPushesNothing) {
  struct Case {
    bool hand, root;
    const char* message;
  };
  const Case cases[] = {{false, true, "\"Hand\" has no rigid body set"},
                        {true, false, "\"Hand\" has no root rigid body set"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SingleHand scene;
    if (!c.hand) scene.hand->rigidbody = nullptr;
    if (!c.root) scene.hand->rootRigidbody = nullptr;
    engine::LogCounter log;
    scene.Run(1);
    scene.root->transform()->SetPosition({1, 1, 3});
    scene.Run(5);
    EXPECT_TRUE(log.Saw(c.message)) << log.Last();
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_EQ(scene.handBody->velocity(), Vector3());
  }
}

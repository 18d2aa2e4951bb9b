#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Transform.h"
#include "game/ragdoll/LandingChecker.h"
#include "support/PhysicsScenes.h"

using engine::Quaternion;
using engine::Vector3;
using game::LandingChecker;

namespace {

// A foot ball with its sensor, set down on a static slope tilted about z.
struct SlopeScene : zvtest::PhysicsFixture {
  LandingChecker* sensor = nullptr;
  engine::Rigidbody* foot = nullptr;

  explicit SlopeScene(float slopeDegrees, float maxAngle = 30) {
    auto* slope = world.CreateGameObject("Slope");
    slope->transform()->SetRotation(Quaternion::AngleAxis(slopeDegrees, Vector3::forward()));
    slope->transform()->SetPosition({0, -0.5f, 0});
    slope->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
    const Vector3 normal = slope->transform()->up();
    auto* ball = Ball(normal * 0.25f, 0.25f);
    foot = ball->GetComponent<engine::Rigidbody>();
    sensor = ball->AddComponent<LandingChecker>();
    sensor->ManualStart(maxAngle);
  }
  // One step as the enemy runs it: simulate, read the flag, clear it.
  bool StepAndRead() {
    Step();
    bool landing = sensor->IsLanding;
    sensor->ManualFixedUpdate();
    return landing;
  }
};

engine::Collision Contacts(std::initializer_list<Vector3> normals) {
  engine::Collision c;
  for (Vector3 n : normals) c.contacts.push_back({Vector3(), n, 0, nullptr, nullptr});
  return c;
}

}  // namespace

TEST(LandingCheckerTest, SlopesUpToTheMaximumAngleCountAsGround) {
  struct Case {
    float slope;
    bool landing;
  };
  const Case cases[] = {{0, true}, {20, true}, {30, true}, {31, false}, {60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slope);
    SlopeScene scene(c.slope);
    bool landing = false;
    for (int i = 0; i < 5; ++i) landing = scene.StepAndRead();
    EXPECT_EQ(landing, c.landing);
  }
}

TEST(LandingCheckerTest, TheFlagTellsOnlyAboutTheLastStep) {
  SlopeScene scene(0);
  auto* contacts = scene.sensor->gameObject()->AddComponent<zvtest::ContactLog>();
  // The very step of the first touch already counts.
  ASSERT_TRUE(scene.StepAndRead());
  ASSERT_EQ(contacts->Count("enter"), 1);
  EXPECT_TRUE(scene.StepAndRead());
  // Thrown up: the step it leaves in still began on the ground; from the
  // step after that the flag stays down.
  scene.foot->SetVelocity({0, 8, 0});
  scene.StepAndRead();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(scene.StepAndRead());
  EXPECT_GT(scene.foot->position().y, 0.5f);
}

TEST(LandingCheckerTest, AnyFlatContactOfTheStepLands) {
  LandingChecker sensor;
  sensor.ManualStart(30);
  const Vector3 wall{1, 0, 0};
  const Vector3 steep{std::sin(0.9f), std::cos(0.9f), 0};  // about 52 degrees
  sensor.OnCollisionStay(Contacts({wall, steep}));
  EXPECT_FALSE(sensor.IsLanding);
  // A flat contact after steep ones still lands; nothing clears the flag but the step.
  sensor.OnCollisionStay(Contacts({wall, Vector3(0, 2, 0)}));
  EXPECT_TRUE(sensor.IsLanding);
  sensor.OnCollisionStay(Contacts({wall}));
  EXPECT_TRUE(sensor.IsLanding);
  sensor.ManualFixedUpdate();
  EXPECT_FALSE(sensor.IsLanding);
  // A contact with no usable normal counts as flat.
  sensor.OnCollisionEnter(Contacts({Vector3(0, 0, 0)}));
  EXPECT_TRUE(sensor.IsLanding);
}

TEST(LandingCheckerTest, AngleFromUpInDegrees) {
  struct Case {
    Vector3 normal;
    float degrees;
  };
  const Case cases[] = {{{0, 1, 0}, 0},   {{0, 5, 0}, 0},     {{0, -1, 0}, 180},
                        {{1, 0, 0}, 90},  {{0, 1, 1}, 45},    {{0, 0, 0}, 0},
                        {{1e-16f, 0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.normal.x << "," << c.normal.y << "," << c.normal.z);
    EXPECT_NEAR(LandingChecker::AngleFromUp(c.normal), c.degrees, 1e-4f);
  }
}

TEST(LandingCheckerTest, AMaximumAngleThatIsNotANumberKeepsTheOldOne) {
  engine::World world;
  auto* sensor = world.CreateGameObject("LeftFoot")->AddComponent<LandingChecker>();
  sensor->ManualStart(25);
  engine::LogCounter log;
  sensor->ManualStart(std::nanf(""));
  EXPECT_TRUE(log.Saw("\"LeftFoot\" got a maximum angle that is not a number")) << log.Last();
  EXPECT_FLOAT_EQ(sensor->MaxAngle(), 25);
}

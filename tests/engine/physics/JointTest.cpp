#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "support/PhysicsScenes.h"

using namespace engine;
using zvtest::ContactLog;

namespace {

class JointTest : public ::testing::Test, public zvtest::PhysicsFixture {
 protected:
  // A box held at its centre by a joint to the world, free to turn.
  ConfigurableJoint* Pivot(GameObject* go, float spring, float damper, float maxForce = 1e30f) {
    go->SetActive(false);
    auto* j = go->AddComponent<ConfigurableJoint>();
    j->SetXMotion(ConfigurableJointMotion::Locked);
    j->SetYMotion(ConfigurableJointMotion::Locked);
    j->SetZMotion(ConfigurableJointMotion::Locked);
    j->SetSlerpDrive({spring, damper, maxForce});
    return j;
  }
  float AngleTo(GameObject* go, Quaternion q) { return Quaternion::Angle(go->transform()->rotation(), q); }
};

// A 1 kg rod sticking out 1 m along +X from its object's origin, inactive so a joint can be set up.
GameObject* Rod(World& w, float thickness = 0.05f) {
  GameObject* go = w.CreateGameObject("arm");
  go->SetActive(false);
  auto* box = go->AddComponent<BoxCollider>();
  box->SetSize({1.0f, thickness, thickness});
  box->SetCenter({0.5f, 0, 0});
  go->AddComponent<Rigidbody>()->SetMass(1);
  return go;
}

}  // namespace

TEST_F(JointTest, SlerpDriveReachesTheWantedRotationWithDefaultAxes) {
  struct Case {
    Vector3 start, wanted;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 60, 0}}, {{0, 0, 0}, {-40, 0, 25}}, {{20, 30, 0}, {0, -45, 10}}, {{0, 0, 0}, {0, 170, 0}}};
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = w.CreateGameObject("bone");
    go->transform()->SetRotation(Quaternion::Euler(c.start));
    go->AddComponent<BoxCollider>()->SetSize({0.2f, 0.4f, 0.2f});
    go->AddComponent<Rigidbody>()->SetUseGravity(false);
    auto* j = Pivot(go, 500, 20);
    go->SetActive(true);
    // inverse(wanted local rotation) × start local rotation.
    j->SetTargetRotation(Quaternion::Inverse(Quaternion::Euler(c.wanted)) * Quaternion::Euler(c.start));
    j->Rebuild();
    for (int i = 0; i < 600; ++i) ps->Simulate(kStep);
    EXPECT_LT(Quaternion::Angle(go->transform()->rotation(), Quaternion::Euler(c.wanted)), 0.5f)
        << ToString(c.start) << " -> " << ToString(c.wanted);
    EXPECT_NEAR(go->transform()->position().magnitude(), 0, 1e-3);  // the locked anchor held
  }
}

TEST_F(JointTest, WithCustomAxesTheTargetTurnsAboutTheJointAxis) {
  GameObject* go = world.CreateGameObject("bone");
  go->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
  go->AddComponent<Rigidbody>()->SetUseGravity(false);
  auto* j = Pivot(go, 800, 30);
  j->SetAxis({0, 0, 1});
  j->SetSecondaryAxis({1, 0, 0});
  go->SetActive(true);
  // A turn of 50° about the joint's x (which is world Z here); the drive's
  // inverse makes the body turn the other way about that axis.
  j->SetTargetRotation(Quaternion::AngleAxis(50, Vector3::right()));
  j->Rebuild();
  Step(600);
  EXPECT_LT(AngleTo(go, Quaternion::AngleAxis(-50, Vector3::forward())), 0.5f);
}

TEST_F(JointTest, TheDriveHoldsALimbAgainstGravityWithTheSagOfItsSpring) {
  for (float k : {2000.0f, 500.0f, 200.0f}) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = Rod(w);  // its centre of mass 0.5 m out from the anchor
    Pivot(go, k, k * 0.05f);
    go->SetActive(true);
    for (int i = 0; i < 1200; ++i) ps->Simulate(kStep);
    // Torque balance m g L cos θ = k θ, solved by fixed point.
    double theta = 0;
    for (int i = 0; i < 50; ++i) theta = 9.81 * 0.5 * std::cos(theta) / k;
    float sag = Quaternion::Angle(go->transform()->rotation(), Quaternion::identity()) * Mathf::Deg2Rad;
    EXPECT_NEAR(sag, theta, theta * 0.05 + 1e-3) << "spring " << k;
    EXPECT_LT(go->transform()->TransformPoint({1, 0, 0}).y, 0);  // it sags downward
  }
}

TEST_F(JointTest, ACappedDriveGivesWayUnderALargerLoad) {
  struct Case {
    float maxForce;
    bool holds;
  };
  // The load is m g L = 1 · 9.81 · 0.5 = 4.9 N·m.
  const Case cases[] = {{20, true}, {6, true}, {3, false}, {0.5f, false}};
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = Rod(w);
    Pivot(go, 5000, 100, c.maxForce);
    go->SetActive(true);
    // A drive that gives way lets the rod swing down (and back, as a pendulum).
    float worst = 0;
    for (int i = 0; i < 240; ++i) {
      ps->Simulate(kStep);
      worst = std::max(worst, Quaternion::Angle(go->transform()->rotation(), Quaternion::identity()));
    }
    EXPECT_EQ(worst < 10, c.holds) << "cap " << c.maxForce << " worst angle " << worst;
  }
}

TEST_F(JointTest, TheDriveOscillatesAsTheSpringDamperItNames) {
  // A 0.6 m cube of 2 kg: I = m a² / 6 = 0.12 about every axis.
  GameObject* go = world.CreateGameObject("cube");
  go->AddComponent<BoxCollider>()->SetSize({0.6f, 0.6f, 0.6f});
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetMass(2);
  rb->SetUseGravity(false);
  rb->SetAngularDrag(0);
  const float k = 30, c = 0.06f, inertia = 0.12f;
  auto* j = Pivot(go, k, c);
  go->SetActive(true);
  j->SetTargetRotation(Quaternion::AngleAxis(-20, Vector3::up()));  // pulls toward +20° about Y
  j->Rebuild();
  // Angle about Y over time; find the peaks.
  std::vector<double> peaksAt;
  std::vector<double> peakValue;
  double prev2 = 0, prev1 = 0;
  for (int i = 0; i < 1200; ++i) {
    Step();
    Quaternion q = go->transform()->rotation();
    double a = 2 * std::atan2(q.y, q.w) * Mathf::Rad2Deg;
    if (i >= 2 && prev1 > prev2 && prev1 >= a) {
      peaksAt.push_back((i - 1) * kStep);
      peakValue.push_back(prev1);
    }
    prev2 = prev1;
    prev1 = a;
  }
  ASSERT_GE(peaksAt.size(), 3u);
  // The drive is an implicit (backward Euler) spring-damper: each step maps the
  // continuous roots λ = -c/2I ± iω to z = 1 / (1 - hλ).
  const double h = kStep;
  const double sigma = c / (2 * inertia);
  const double omega = std::sqrt(k / inertia - sigma * sigma);
  const double re = 1 + h * sigma, im = -h * omega;  // 1 - hλ
  const double stepGain = 1 / std::sqrt(re * re + im * im);
  const double stepTurn = std::atan2(-im, re);
  const double period = 2 * Mathf::PI / stepTurn * h;
  const double continuousPeriod = 2 * Mathf::PI / omega;
  double measured = (peaksAt.back() - peaksAt.front()) / (peaksAt.size() - 1);
  EXPECT_NEAR(measured, period, 2 * h);
  EXPECT_NEAR(measured, continuousPeriod, continuousPeriod * 0.02);
  // Peak heights above the 20° rest fall by stepGain per step.
  double expectedRatio = std::pow(stepGain, period / h);
  double ratio = (peakValue[1] - 20) / (peakValue[0] - 20);
  EXPECT_NEAR(ratio, expectedRatio, 0.03);
  EXPECT_LT(ratio, std::exp(-sigma * continuousPeriod));  // never less damped than the continuous spring
}

TEST_F(JointTest, AChainOfTwentyStiffBonesStaysStableForAMinute) {
  std::vector<GameObject*> bones;
  Rigidbody* parent = nullptr;
  for (int i = 0; i < 20; ++i) {
    GameObject* go = world.CreateGameObject("bone" + std::to_string(i));
    go->SetActive(false);
    go->transform()->SetPosition({0.3f * i, 2, 0});
    auto* cap = go->AddComponent<CapsuleCollider>();
    cap->SetDirection(0);
    cap->SetRadius(0.06f);
    cap->SetHeight(0.3f);
    cap->SetCenter({0.15f, 0, 0});
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(2.0f * std::pow(0.95f, static_cast<float>(i)));
    auto* j = go->AddComponent<ConfigurableJoint>();
    j->SetConnectedBody(parent);
    j->SetXMotion(ConfigurableJointMotion::Locked);
    j->SetYMotion(ConfigurableJointMotion::Locked);
    j->SetZMotion(ConfigurableJointMotion::Locked);
    j->SetSlerpDrive({20000, 100, 1e30f});
    go->SetActive(true);
    bones.push_back(go);
    parent = rb;
  }
  // A 5.7 m cantilever of soft-solved springs bends and sways; stable means
  // it stays finite, its links stay joined, and no bone spins up.
  float worstSpeed = 0, worstGap = 0;
  for (int i = 0; i < 60 * 120; ++i) {
    Step();
    for (std::size_t b = 0; b < bones.size(); ++b) {
      Transform* t = bones[b]->transform();
      ASSERT_TRUE(t->position().IsFinite()) << "bone " << b << " step " << i;
      worstSpeed = std::max(worstSpeed, bones[b]->GetComponent<Rigidbody>()->angularVelocity().magnitude());
      if (b > 0) {
        Vector3 joint = bones[b - 1]->transform()->TransformPoint({0.3f, 0, 0});
        worstGap = std::max(worstGap, Vector3::Distance(joint, t->position()));
      }
    }
  }
  EXPECT_LT(worstSpeed, 5.0f);
  EXPECT_LT(worstGap, 0.05f);  // the root joint carries 25 kg a few metres out
  EXPECT_LT(Vector3::Distance(bones.front()->transform()->position(), {0, 2, 0}), 0.05f);
}

TEST_F(JointTest, AFixedJointBreaksAboveItsBreakForceAndNotBelow) {
  struct Case {
    float mass;
    bool breaks;
  };
  // Hanging from the world, the joint carries m g: 9.81 N per kg against a limit of 20 N.
  const Case cases[] = {{1, false}, {1.8f, false}, {2.5f, true}, {10, true}};
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* go = w.CreateGameObject("lamp");
    go->SetActive(false);
    go->AddComponent<SphereCollider>()->SetRadius(0.2f);
    go->AddComponent<Rigidbody>()->SetMass(c.mass);
    auto* j = go->AddComponent<FixedJoint>();
    j->SetBreakForce(20);
    auto* log = go->AddComponent<ContactLog>();
    go->SetActive(true);
    Handle<FixedJoint> hj(j);
    for (int i = 0; i < 60; ++i) {
      ps->Simulate(kStep);
      w.Frame(0);
    }
    EXPECT_EQ(log->Count("break"), c.breaks ? 1 : 0) << c.mass;
    EXPECT_EQ(!hj, c.breaks) << c.mass;  // a broken joint is removed
    if (c.breaks) {
      EXPECT_FLOAT_EQ(log->brokenAt, 20);
      EXPECT_LT(go->transform()->position().y, -0.1f);
    } else {
      EXPECT_NEAR(go->transform()->position().y, 0, 0.01f);
    }
  }
}

TEST_F(JointTest, AngularLimitsHoldAndConnectedBodiesDoNotCollide) {
  GameObject* base = Box({0, 1, 0}, {0.4f, 0.4f, 0.4f}, 1, "base");
  base->GetComponent<Rigidbody>()->SetKinematic(true);
  GameObject* arm = world.CreateGameObject("arm");
  arm->SetActive(false);
  arm->transform()->SetPosition({0, 1, 0});
  auto* box = arm->AddComponent<BoxCollider>();
  box->SetSize({1, 0.1f, 0.1f});
  box->SetCenter({0.5f, 0, 0});  // overlaps the base
  arm->AddComponent<Rigidbody>();
  auto* log = arm->AddComponent<ContactLog>();
  auto* j = arm->AddComponent<ConfigurableJoint>();
  j->SetConnectedBody(base->GetComponent<Rigidbody>());
  j->SetXMotion(ConfigurableJointMotion::Locked);
  j->SetYMotion(ConfigurableJointMotion::Locked);
  j->SetZMotion(ConfigurableJointMotion::Locked);
  j->SetAxis({0, 0, 1});  // the joint's x turns the arm up and down
  j->SetAngularXMotion(ConfigurableJointMotion::Limited);
  j->SetLowAngularXLimit({.limit = -10});
  j->SetHighAngularXLimit({.limit = 10});
  j->SetAngularYMotion(ConfigurableJointMotion::Locked);
  j->SetAngularZMotion(ConfigurableJointMotion::Locked);
  arm->SetActive(true);
  Step(240);
  float droop = Quaternion::Angle(arm->transform()->rotation(), Quaternion::identity());
  EXPECT_GT(droop, 5);
  EXPECT_LT(droop, 12);
  EXPECT_EQ(log->Count("enter"), 0);
}

TEST_F(JointTest, BadDriveValuesAreRefusedNamingTheObject) {
  GameObject* go = world.CreateGameObject("Knee");
  go->AddComponent<SphereCollider>();
  go->AddComponent<Rigidbody>();
  auto* j = go->AddComponent<ConfigurableJoint>();
  LogCounter log;
  j->SetSlerpDrive({std::nanf(""), 1, 1});
  j->SetSlerpDrive({1, -1, 1});
  j->SetTargetRotation({std::nanf(""), 0, 0, 1});
  EXPECT_EQ(log.Count(LogType::Error), 3);
  EXPECT_TRUE(log.Saw("\"Knee\""));
  EXPECT_EQ(j->slerpDrive().positionSpring, 0);
  // A bad value read into the settings from an asset is caught when the joint is built.
  Json bad;
  ASSERT_TRUE(ParseJson(R"({"positionSpring": -5})", bad, nullptr));
  ReadContext ctx;
  ASSERT_TRUE(ConfigurableJoint::StaticType().FindField("slerpDrive")->read(static_cast<Object*>(j), bad, ctx));
  ASSERT_LT(j->slerpDrive().positionSpring, 0);
  j->Rebuild();
  Step(2);
  EXPECT_EQ(log.Count(LogType::Error), 4);
  EXPECT_TRUE(go->transform()->position().IsFinite());
}

TEST_F(JointTest, AnUnevenTwistRangeStopsWhereItsEndsSay) {
  struct Case {
    float low, high;
    float restMin, restMax;  // where the drooping arm comes to rest, degrees below level
  };
  // Drooping turns the arm negatively about the joint's x (world +Z).
  const Case cases[] = {{-30, 5, 27, 31.5f}, {-5, 40, 3, 6.5f}, {0, 60, -0.5f, 1.5f}};
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* arm = Rod(w, 0.1f);
    auto* j = arm->AddComponent<ConfigurableJoint>();
    j->SetXMotion(ConfigurableJointMotion::Locked);
    j->SetYMotion(ConfigurableJointMotion::Locked);
    j->SetZMotion(ConfigurableJointMotion::Locked);
    j->SetAxis({0, 0, 1});
    j->SetAngularXMotion(ConfigurableJointMotion::Limited);
    j->SetLowAngularXLimit({.limit = c.low});
    j->SetHighAngularXLimit({.limit = c.high});
    j->SetAngularYMotion(ConfigurableJointMotion::Locked);
    j->SetAngularZMotion(ConfigurableJointMotion::Locked);
    arm->SetActive(true);
    for (int i = 0; i < 360; ++i) ps->Simulate(kStep);
    Vector3 tip = arm->transform()->TransformPoint({1, 0, 0});
    float droop = -std::atan2(tip.y, tip.x) * Mathf::Rad2Deg;
    EXPECT_GE(droop, c.restMin) << c.low << ".." << c.high;
    EXPECT_LE(droop, c.restMax) << c.low << ".." << c.high;
    EXPECT_NEAR(tip.z, 0, 0.01f);  // the locked swing keeps it in its plane
  }
}

namespace {

// A 0.5 m box under gravity held at its centre to the world (or to `other`), its angles free
// and a drive on them.
struct HeldBox {
  GameObject* go = nullptr;
  Rigidbody* rb = nullptr;
  ConfigurableJoint* joint = nullptr;
  GameObject* other = nullptr;
};

HeldBox MakeHeldBox(World& w, bool toAnInactiveBody) {
  HeldBox s;
  s.go = w.CreateGameObject("held");
  s.go->transform()->SetPosition({0, 2, 0});
  s.go->SetActive(false);
  s.go->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
  s.rb = s.go->AddComponent<Rigidbody>();
  s.joint = s.go->AddComponent<ConfigurableJoint>();
  s.joint->SetXMotion(ConfigurableJointMotion::Locked);
  s.joint->SetYMotion(ConfigurableJointMotion::Locked);
  s.joint->SetZMotion(ConfigurableJointMotion::Locked);
  s.joint->SetSlerpDrive({400, 12, std::numeric_limits<float>::infinity()});
  if (toAnInactiveBody) {
    s.other = w.CreateGameObject("away");
    s.other->transform()->SetPosition({3, 2, 0});
    s.other->AddComponent<SphereCollider>();
    s.joint->SetConnectedBody(s.other->AddComponent<Rigidbody>());
    s.other->SetActive(false);
  }
  s.go->SetActive(true);
  return s;
}

float TurnAboutUp(const HeldBox& s) {
  Vector3 f = s.go->transform()->rotation() * Vector3::forward();
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

}  // namespace

// Settings written between two steps in the ways a list of changed joints can lose or keep a
// stale one: several at once, with the joint or its body rebuilt, or the joint gone, before the step.
TEST(JointChangeTest, WritesBetweenStepsTakeEffectWhateverElseHappensToTheJoint) {
  const Quaternion turn = Quaternion::AngleAxis(-60, Vector3::up());  // the drive turns the box +60° about up
  auto swingAlongX = [](PhysicsScene&, HeldBox& s) { return s.rb->velocity().x; };
  auto fallSpeed = [](PhysicsScene&, HeldBox& s) { return s.rb->velocity().y; };
  auto turned = [](PhysicsScene&, HeldBox& s) { return TurnAboutUp(s); };
  auto anchorAbove = [](HeldBox& s) { s.joint->SetAnchor({0, 1, 0}); };
  struct Case {
    const char* what;
    bool toAnInactiveBody;
    std::function<void(PhysicsScene&, HeldBox&)> between;  // after the first step
    int steps;
    std::function<float(PhysicsScene&, HeldBox&)> measure;
    float expected, tolerance;
  };
  const float g = 9.81f, dt = zvtest::PhysicsFixture::kStep;
  const Case cases[] = {
      // Held 1 m above its centre it swings away when pushed (a little slowed by the drive);
      // held at its centre it cannot move.
      {"an anchor, then a target: both count", false,
       [&](PhysicsScene&, HeldBox& s) {
         anchorAbove(s);
         s.joint->SetTargetRotation(turn);
         s.rb->SetVelocity({2, 0, 0});
       },
       1, swingAlongX, 2, 0.5f},
      {"a target written twice: the last counts", false,
       [&](PhysicsScene&, HeldBox& s) {
         s.joint->SetTargetRotation(Quaternion::AngleAxis(30, Vector3::up()));
         s.joint->SetTargetRotation(turn);
       },
       40, turned, 60, 12},
      {"a target, and its body rebuilt", false,
       [&](PhysicsScene&, HeldBox& s) {
         s.joint->SetTargetRotation(turn);
         s.rb->SetMass(2);
       },
       40, turned, 60, 12},
      {"an anchor, then the joint built by a query before the step", false,
       [&](PhysicsScene& ps, HeldBox& s) {
         anchorAbove(s);
         s.rb->SetMass(2);
         RaycastHit hit;
         ps.Raycast({0, 5, 0}, Vector3::down(), hit, 10);
         s.rb->SetVelocity({2, 0, 0});
       },
       1, swingAlongX, 2, 0.5f},
      {"an anchor, then the joint disabled and enabled again", false,
       [&](PhysicsScene&, HeldBox& s) {
         anchorAbove(s);
         s.joint->SetEnabled(false);
         s.joint->SetEnabled(true);
         s.rb->SetVelocity({2, 0, 0});
       },
       1, swingAlongX, 2, 0.5f},
      // Its record is gone before the step: the box falls free, and nothing reads the record.
      {"an anchor, then the joint destroyed", false,
       [&](PhysicsScene&, HeldBox& s) {
         anchorAbove(s);
         DestroyImmediate(s.joint);
       },
       10, fallSpeed, -g * dt * 10, 0.02f},
      // Joined to a body that is not simulated, it holds nothing; once that body is gone, it
      // holds the box to the world where it is then.
      {"the connected body destroyed while the joint waits for it", true,
       [&](PhysicsScene&, HeldBox& s) { DestroyImmediate(s.other); }, 10, fallSpeed, 0, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    HeldBox s = MakeHeldBox(w, c.toAnInactiveBody);
    ps->Simulate(dt);
    c.between(*ps, s);
    for (int i = 0; i < c.steps; ++i) ps->Simulate(dt);
    EXPECT_NEAR(c.measure(*ps, s), c.expected, c.tolerance);
  }
}

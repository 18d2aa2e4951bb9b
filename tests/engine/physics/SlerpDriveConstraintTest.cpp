#include "engine/physics/detail/Access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using engine::physics_detail::SlerpDriveConstraint;

namespace {

constexpr btScalar kStep = btScalar(1) / 120;
constexpr btScalar kGravity = btScalar(9.81);
constexpr btScalar kInf = std::numeric_limits<btScalar>::infinity();
constexpr btScalar kPi = SIMD_PI;

btScalar Deg(btScalar degrees) { return degrees * kPi / 180; }

struct SolverSettings {
  int iterations = 10;
  btScalar erp = btScalar(0.2);
  btScalar globalCfm = 0;
  btScalar damping = 1;
};

// A raw Bullet world that owns what is added to it; bodies never collide.
class DriveWorld {
 public:
  explicit DriveWorld(btScalar gravity, const SolverSettings& settings = {}) {
    m_world.setGravity(btVector3(0, -gravity, 0));
    btContactSolverInfo& info = m_world.getSolverInfo();
    info.m_numIterations = settings.iterations;
    info.m_erp = settings.erp;
    info.m_globalCfm = settings.globalCfm;
    info.m_damping = settings.damping;
  }
  ~DriveWorld() {
    for (auto& c : m_constraints) m_world.removeConstraint(c.get());
    for (auto& b : m_bodies) m_world.removeRigidBody(b.get());
  }

  btRigidBody& AddBody(std::unique_ptr<btCollisionShape> shape, btScalar mass, const btTransform& pose) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    return AddBody(std::move(shape), mass, inertia, pose);
  }
  btRigidBody& AddBody(std::unique_ptr<btCollisionShape> shape, btScalar mass, const btVector3& inertia,
                       const btTransform& pose) {
    m_motionStates.push_back(std::make_unique<btDefaultMotionState>(pose));
    btRigidBody::btRigidBodyConstructionInfo ci(mass, m_motionStates.back().get(), shape.get(), inertia);
    m_shapes.push_back(std::move(shape));
    m_bodies.push_back(std::make_unique<btRigidBody>(ci));
    btRigidBody& body = *m_bodies.back();
    body.setActivationState(DISABLE_DEACTIVATION);
    m_world.addRigidBody(&body, 0, 0);
    return body;
  }
  btRigidBody& AddCube(btScalar mass, btScalar side, const btTransform& pose) {
    return AddBody(std::make_unique<btBoxShape>(btVector3(side, side, side) / 2), mass, pose);
  }
  // Moved by SetKinematicPose; Bullet derives its velocity from the motion. Activation stays enabled
  // (set before adding), which is what Bullet checks before reading a kinematic body's motion.
  btRigidBody& AddKinematicCube(btScalar side, const btTransform& pose) {
    btRigidBody& body = AddCube(0, side, pose);
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    return body;
  }
  static void SetKinematicPose(btRigidBody& body, const btTransform& pose) {
    body.getMotionState()->setWorldTransform(pose);
  }

  SlerpDriveConstraint& AddDrive(btRigidBody& a, btRigidBody* b, btScalar spring, btScalar damper,
                                 btScalar maxForce, const btQuaternion& target) {
    auto drive = std::make_unique<SlerpDriveConstraint>(a, b);
    drive->SetDrive(spring, damper, maxForce);
    drive->SetTargetRelativeRotation(target);
    SlerpDriveConstraint& ref = *drive;
    Add(std::move(drive));
    return ref;
  }
  void AddPivot(btRigidBody& a, const btVector3& pivotInA) {
    Add(std::make_unique<btPoint2PointConstraint>(a, pivotInA));
  }
  void AddLink(btRigidBody& a, btRigidBody& b, const btVector3& pivotInA, const btVector3& pivotInB) {
    Add(std::make_unique<btPoint2PointConstraint>(a, b, pivotInA, pivotInB));
  }

  void Step() { m_world.stepSimulation(kStep, 0); }

 private:
  void Add(std::unique_ptr<btTypedConstraint> c) {
    m_world.addConstraint(c.get(), true);
    m_constraints.push_back(std::move(c));
  }

  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world{&m_dispatcher, &m_broadphase, &m_solver, &m_config};
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btMotionState>> m_motionStates;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;
};

btTransform Pose(const btQuaternion& q, const btVector3& at = btVector3(0, 0, 0)) { return btTransform(q, at); }

btQuaternion Rotation(const btRigidBody& body) { return body.getWorldTransform().getRotation(); }

btQuaternion RelativeRotation(const btRigidBody& a, const btRigidBody* b) {
  return b ? Rotation(*b).inverse() * Rotation(a) : Rotation(a);
}

// Measured independently of the drive's own error.
btScalar AngleBetween(const btQuaternion& p, const btQuaternion& q) {
  const btQuaternion d = p.inverse() * q;
  return 2 * std::atan2(btVector3(d.x(), d.y(), d.z()).length(), std::fabs(d.w()));
}

// Angle of q about `axis`, for rotations known to stay about that axis.
btScalar AngleAbout(const btQuaternion& q, const btVector3& axis) {
  return 2 * std::atan2(btVector3(q.x(), q.y(), q.z()).dot(axis), q.w());
}

btScalar CubeInertia(btScalar mass, btScalar side) { return mass * side * side / 6; }

// Critically damped gains for a given natural frequency and inertia.
struct Gains {
  btScalar spring;
  btScalar damper;
};
Gains GainsFor(btScalar inertia, btScalar omega, btScalar zeta) {
  const btScalar k = inertia * omega * omega;
  return {k, 2 * zeta * std::sqrt(k * inertia)};
}

// Root of f on [lo, hi] where f changes sign once.
template <class F>
btScalar Bisect(F f, btScalar lo, btScalar hi) {
  const bool rising = f(hi) > f(lo);
  for (int i = 0; i < 100; ++i) {
    const btScalar mid = (lo + hi) / 2;
    if ((f(mid) > 0) == rising) hi = mid;
    else lo = mid;
  }
  return (lo + hi) / 2;
}

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// ---------------------------------------------------------------------------------------------------
// Reaching and holding a target.

struct TargetCase {
  const char* name;
  btVector3 axis;
  btScalar degrees;
};
const TargetCase kTargets[] = {
    {"30 about x", {1, 0, 0}, 30},
    {"100 about x+y", {1, 1, 0}, 100},
    {"150 about y+2z", {0, 1, 2}, 150},
    {"175 about z", {0, 0, 1}, 175},
    {"179 about x-y+z", {1, -1, 1}, 179},
};

// Natural frequencies that land the rows in each of the drive's regimes for a 1 kg, 0.3 m cube.
const btScalar kDriveOmegas[] = {8, 60, 300};

// Runs until settled, then checks the target is held; the error must never grow on the way, which
// also rules out turning the long way round.
void ExpectReachesAndHolds(DriveWorld& world, btRigidBody& a, btRigidBody* b, const btQuaternion& target,
                           btScalar settleSeconds, btScalar holdTolerance) {
  const btScalar start = AngleBetween(RelativeRotation(a, b), target);
  btScalar worst = 0;
  for (int i = 0; i < static_cast<int>(settleSeconds / kStep); ++i) {
    world.Step();
    worst = std::max(worst, AngleBetween(RelativeRotation(a, b), target));
  }
  EXPECT_LE(worst, start + btScalar(1e-3));
  btScalar held = 0;
  for (int i = 0; i < 240; ++i) {
    world.Step();
    held = std::max(held, AngleBetween(RelativeRotation(a, b), target));
  }
  EXPECT_LT(held, holdTolerance);
}

TEST(SlerpDriveTest, ReachesAndHoldsTargetsRelativeToTheWorld) {
  const btScalar mass = 1, side = btScalar(0.3);
  for (const TargetCase& tc : kTargets) {
    for (btScalar omega : kDriveOmegas) {
      SCOPED_TRACE(std::string(tc.name) + ", omega " + std::to_string(omega));
      DriveWorld world(0);
      btRigidBody& a = world.AddCube(mass, side, Pose(btQuaternion::getIdentity()));
      const Gains g = GainsFor(CubeInertia(mass, side), omega, 1);
      const btQuaternion target(tc.axis.normalized(), Deg(tc.degrees));
      world.AddDrive(a, nullptr, g.spring, g.damper, kInf, target);
      // A critically damped error is (1 + wt) e^(-wt) of its start: below 1e-6 of it by wt = 17.
      ExpectReachesAndHolds(world, a, nullptr, target, 17 / omega + 1, btScalar(1e-3));
    }
  }
}

TEST(SlerpDriveTest, ReachesAndHoldsTargetsRelativeToAnotherBody) {
  const btScalar side = btScalar(0.3), massA = 1, massB = 10;
  const btScalar iA = CubeInertia(massA, side), iB = CubeInertia(massB, side);
  const btScalar reduced = iA * iB / (iA + iB);
  for (const TargetCase& tc : kTargets) {
    const btQuaternion target(tc.axis.normalized(), Deg(tc.degrees));
    // Bullet caps a body's turn per step at pi/4; stiffer drives from these angles would hit the cap and
    // no longer share the turn by inertia.
    for (btScalar omega : {kDriveOmegas[0], kDriveOmegas[1]}) {
      SCOPED_TRACE(std::string(tc.name) + ", omega " + std::to_string(omega) + ", heavier dynamic body");
      DriveWorld world(0);
      btRigidBody& a = world.AddCube(massA, side, Pose(btQuaternion::getIdentity()));
      btRigidBody& b = world.AddCube(massB, side, Pose(btQuaternion::getIdentity(), {1, 0, 0}));
      const Gains g = GainsFor(reduced, omega, 1);
      world.AddDrive(a, &b, g.spring, g.damper, kInf, target);
      ExpectReachesAndHolds(world, a, &b, target, 17 / omega + 1, btScalar(1e-3));
      // Equal and opposite torques: cubes have isotropic inertia, so momentum is I·w per body, and the
      // turn is shared in inverse proportion to inertia.
      const btVector3 momentum = a.getAngularVelocity() * iA + b.getAngularVelocity() * iB;
      EXPECT_LT(momentum.length(), btScalar(1e-5));
      const btScalar turn = Deg(tc.degrees);
      EXPECT_NEAR(AngleBetween(Rotation(a), btQuaternion::getIdentity()), turn * iB / (iA + iB), btScalar(1e-3));
      EXPECT_NEAR(AngleBetween(Rotation(b), btQuaternion::getIdentity()), turn * iA / (iA + iB), btScalar(1e-3));
    }
    for (btScalar omega : kDriveOmegas) {
      SCOPED_TRACE(std::string(tc.name) + ", omega " + std::to_string(omega) + ", spinning kinematic body");
      DriveWorld world(0);
      btRigidBody& a = world.AddCube(massA, side, Pose(btQuaternion::getIdentity()));
      btRigidBody& b = world.AddKinematicCube(side, Pose(btQuaternion::getIdentity(), {1, 0, 0}));
      const btVector3 spinAxis = btVector3(1, 2, 0).normalized();
      const btScalar spinRate = 2;
      const Gains g = GainsFor(iA, omega, 1);
      world.AddDrive(a, &b, g.spring, g.damper, kInf, target);
      // Bullet moves a kinematic body before the solve, so A is compared with B's pose for the coming
      // step, the pose the drive is solved against.
      btScalar held = 0;
      const int settle = static_cast<int>((17 / omega + 1) / kStep);
      for (int i = 1; i <= settle + 240; ++i) {
        const btQuaternion poseB(spinAxis, spinRate * kStep * i);
        DriveWorld::SetKinematicPose(b, Pose(poseB, {1, 0, 0}));
        if (i > settle) held = std::max(held, AngleBetween(poseB.inverse() * Rotation(a), target));
        world.Step();
      }
      EXPECT_LT(held, btScalar(1e-3));
      // Holding the relative pose means turning with B.
      EXPECT_LT((a.getAngularVelocity() - spinAxis * spinRate).length(), btScalar(1e-2) * spinRate);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Spring-damper behaviour.

struct OscillationCase {
  const char* name;
  btScalar omega;  // natural frequency, rad/s
  btScalar zeta;
  btScalar massB;  // 0: driven relative to the world
  SolverSettings solver;
};

TEST(SlerpDriveTest, LightlyDampedDriveHasTheAnalyticPeriodAndDecay) {
  const OscillationCase cases[] = {
      {"1 rad/s, zeta 0.1", 1, btScalar(0.1), 0, {}},
      {"1.5 rad/s, zeta 0.25", btScalar(1.5), btScalar(0.25), 0, {}},
      {"2 rad/s, zeta 0.15, against a 3 kg cube", 2, btScalar(0.15), 3, {}},
      {"1.5 rad/s, zeta 0.2, odd solver settings", btScalar(1.5), btScalar(0.2), 0,
       {20, btScalar(0.9), btScalar(0.05), btScalar(0.3)}},
  };
  const btScalar side = btScalar(0.3), massA = 1;
  const btVector3 axis = btVector3(1, 2, 3).normalized();
  const btScalar start = btScalar(0.5);
  btScalar worstPeriodError = 0;
  for (const OscillationCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    DriveWorld world(0, tc.solver);
    btRigidBody& a = world.AddCube(massA, side, Pose(btQuaternion(axis, start)));
    btRigidBody* b =
        tc.massB > 0 ? &world.AddCube(tc.massB, side, Pose(btQuaternion::getIdentity(), {1, 0, 0})) : nullptr;
    const btScalar iA = CubeInertia(massA, side);
    const btScalar inertia = b ? iA * CubeInertia(tc.massB, side) / (iA + CubeInertia(tc.massB, side)) : iA;
    const Gains g = GainsFor(inertia, tc.omega, tc.zeta);
    world.AddDrive(a, b, g.spring, g.damper, kInf, btQuaternion::getIdentity());

    const btScalar sigma = g.damper / (2 * inertia);
    const btScalar omegaD = std::sqrt(tc.omega * tc.omega - sigma * sigma);
    std::vector<btScalar> crossings, peakTimes, peaks;
    btScalar prev2 = start, prev = start;
    const int steps = static_cast<int>(3.25f * 2 * kPi / omegaD / kStep);
    for (int i = 1; i <= steps; ++i) {
      world.Step();
      const btScalar angle = AngleAbout(RelativeRotation(a, b), axis);
      const btScalar t = i * kStep;
      if ((prev > 0) != (angle > 0)) crossings.push_back(t - kStep * angle / (angle - prev));
      if (i > 1 && std::fabs(prev) >= std::fabs(prev2) && std::fabs(prev) > std::fabs(angle)) {
        peakTimes.push_back(t - kStep);
        peaks.push_back(std::log(std::fabs(prev)));
      }
      prev2 = prev;
      prev = angle;
    }
    ASSERT_GE(crossings.size(), 5u);
    ASSERT_GE(peaks.size(), 4u);
    const btScalar halfPeriod = (crossings.back() - crossings.front()) / static_cast<btScalar>(crossings.size() - 1);
    const btScalar periodError = std::fabs(halfPeriod * omegaD / kPi - 1);
    worstPeriodError = std::max(worstPeriodError, periodError);
    EXPECT_LT(periodError, btScalar(0.01));
    // Least-squares slope of log peak over time.
    btScalar mt = 0, mp = 0;
    for (size_t i = 0; i < peaks.size(); ++i) mt += peakTimes[i], mp += peaks[i];
    mt /= static_cast<btScalar>(peaks.size());
    mp /= static_cast<btScalar>(peaks.size());
    btScalar num = 0, den = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
      num += (peakTimes[i] - mt) * (peaks[i] - mp);
      den += (peakTimes[i] - mt) * (peakTimes[i] - mt);
    }
    const btScalar decay = -num / den;
    // The implicit step adds at most h·w²/2 of decay on top of the damper's c/2I.
    EXPECT_GT(decay, sigma * btScalar(0.97));
    EXPECT_LT(decay, sigma * btScalar(1.03) + kStep * tc.omega * tc.omega / 2);
  }
  RecordProperty("worst_period_error_percent", std::to_string(100 * worstPeriodError));
}

TEST(SlerpDriveTest, CriticallyAndOverDampedDrivesDoNotOvershoot) {
  struct Case {
    btScalar omega;
    btScalar zeta;
    SolverSettings solver;
  };
  // Bullet's global ERP, CFM and velocity damping must not reach the rows.
  const SolverSettings odd{10, btScalar(0.9), btScalar(0.05), btScalar(0.3)};
  // From a soft spring applied directly to rows stiffer than the step can resolve.
  const Case cases[] = {{4, 1, {}},   {4, 2, {}},   {40, 1, {}},  {60, 1, {}}, {120, 1, {}},
                        {120, 3, {}}, {400, 1, {}}, {60, 1, odd}, {120, 1, odd}};
  const btScalar side = btScalar(0.3), mass = 1;
  const btVector3 axis = btVector3(-2, 1, 1).normalized();
  const btScalar start = btScalar(1.2);
  for (const Case& tc : cases) {
    SCOPED_TRACE("omega " + std::to_string(tc.omega) + ", zeta " + std::to_string(tc.zeta) + ", damping " +
                 std::to_string(tc.solver.damping));
    DriveWorld world(0, tc.solver);
    btRigidBody& a = world.AddCube(mass, side, Pose(btQuaternion(axis, start)));
    const Gains g = GainsFor(CubeInertia(mass, side), tc.omega, tc.zeta);
    world.AddDrive(a, nullptr, g.spring, g.damper, kInf, btQuaternion::getIdentity());
    btScalar lowest = start;
    // The slow root of an overdamped drive decays at w(zeta - sqrt(zeta² - 1)).
    const btScalar slowRate = tc.omega * (tc.zeta - std::sqrt(tc.zeta * tc.zeta - 1));
    const int steps = static_cast<int>((12 / slowRate + 1) / kStep);
    for (int i = 0; i < steps; ++i) {
      world.Step();
      lowest = std::min(lowest, AngleAbout(Rotation(a), axis));
    }
    // Underdamped at zeta 0.8 the overshoot would already be e^(-pi·0.8/0.6) = 1.5%.
    EXPECT_GT(lowest, -btScalar(0.01) * start);
    EXPECT_LT(std::fabs(AngleAbout(Rotation(a), axis)), btScalar(0.01) * start);
  }
}

// ---------------------------------------------------------------------------------------------------
// Pendulums: a box hanging L below a pivot, held at an angle about z by a drive to the world.

struct Pendulum {
  btScalar mass = 1;
  btScalar side = btScalar(0.2);
  btScalar length = btScalar(0.5);
};

btRigidBody& AddPendulum(DriveWorld& world, const Pendulum& p, btScalar angle) {
  const btQuaternion q(btVector3(0, 0, 1), angle);
  const btVector3 centre = btVector3(std::sin(angle), -std::cos(angle), 0) * p.length;
  btRigidBody& body = world.AddCube(p.mass, p.side, Pose(q, centre));
  world.AddPivot(body, btVector3(0, p.length, 0));
  return body;
}

// Steps until the pendulum is at rest; returns its angle from hanging straight down.
btScalar SettledAngle(DriveWorld& world, btRigidBody& body, btScalar seconds) {
  for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) world.Step();
  EXPECT_LT(body.getAngularVelocity().length(), btScalar(1e-3));
  return AngleAbout(Rotation(body), btVector3(0, 0, 1));
}

// Joint rows start from zero each step, so a load through a pivot takes many iterations to reach its
// static balance (at 10 a soft row still sags a few percent more or less than the spring says).
const SolverSettings kConverged{100};

TEST(SlerpDriveTest, PendulumSagMatchesTorqueBalance) {
  struct Case {
    const char* name;
    btScalar spring, damper, target;
    SolverSettings solver;
  };
  const Case cases[] = {
      {"soft spring applied directly", 5, btScalar(0.5), 1, kConverged},
      {"damping raised for the solver", 8, 1, 1, kConverged},
      {"soft rows", 20, 3, btScalar(1.2), kConverged},
      {"stiff rows", 200, 10, btScalar(1.4), kConverged},
      {"odd solver settings", 20, 3, btScalar(1.2), {100, btScalar(0.8), btScalar(0.05), btScalar(0.3)}},
  };
  const Pendulum p;
  btScalar worst = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    DriveWorld world(kGravity, tc.solver);
    btRigidBody& body = AddPendulum(world, p, tc.target);
    world.AddDrive(body, nullptr, tc.spring, tc.damper, kInf, btQuaternion(btVector3(0, 0, 1), tc.target));
    const btScalar angle = SettledAngle(world, body, 30);
    const btScalar expected = Bisect(
        [&](btScalar a) { return tc.spring * (tc.target - a) - p.mass * kGravity * p.length * std::sin(a); }, 0,
        tc.target);
    const btScalar sagError = std::fabs((tc.target - angle) / (tc.target - expected) - 1);
    worst = std::max(worst, sagError);
    EXPECT_LT(sagError, btScalar(0.01));
  }
  RecordProperty("worst_sag_error_percent", std::to_string(100 * worst));
}

TEST(SlerpDriveTest, SteadyTorqueIsMetBySpringDeflection) {
  // A torque applied to the body itself, not through a joint: deflection = torque / spring.
  struct Case {
    btScalar omega, zeta;
  };
  const Case cases[] = {{8, 1}, {40, 1}, {60, 1}, {300, 1}, {8, 3}};
  const btScalar side = btScalar(0.3), mass = 1;
  const btVector3 torque = btVector3(1, -2, 2) * btScalar(0.05);
  for (const Case& tc : cases) {
    SCOPED_TRACE("omega " + std::to_string(tc.omega) + ", zeta " + std::to_string(tc.zeta));
    DriveWorld world(0);
    btRigidBody& a = world.AddCube(mass, side, Pose(btQuaternion::getIdentity()));
    const Gains g = GainsFor(CubeInertia(mass, side), tc.omega, tc.zeta);
    world.AddDrive(a, nullptr, g.spring, g.damper, kInf, btQuaternion::getIdentity());
    for (int i = 0; i < static_cast<int>((30 / tc.omega + 2) / kStep); ++i) {
      a.applyTorque(torque);
      world.Step();
    }
    const btQuaternion q = Rotation(a);
    const btScalar angle = AngleBetween(q, btQuaternion::getIdentity());
    const btVector3 axis = btVector3(q.x(), q.y(), q.z()).normalized();
    const btScalar expected = torque.length() / g.spring;
    // Ten iterations leave a row with cfm 0.5 short by 0.5^10, which a steady load turns into
    // (1 + 1/cfm)·0.5^10 = 0.3% of extra deflection.
    EXPECT_NEAR(angle, expected, expected * btScalar(0.005));
    EXPECT_GT(axis.dot(torque.normalized()), btScalar(0.9999));
  }
}

TEST(SlerpDriveTest, CappedDriveGivesWayOnlyAboveItsLimit) {
  const Pendulum p;
  const btScalar load = p.mass * kGravity * p.length;  // gravity torque when horizontal
  const btScalar target = kPi / 2;
  const btScalar spring = 200, damper = 10;
  const btScalar caps[] = {kInf, 2 * load, btScalar(1.02) * load, btScalar(0.8) * load, btScalar(0.5) * load};
  for (btScalar cap : caps) {
    SCOPED_TRACE("cap " + std::to_string(cap / load) + " of the load");
    DriveWorld world(kGravity, kConverged);
    btRigidBody& body = AddPendulum(world, p, target);
    // A saturated drive no longer damps; let the body do it.
    body.setDamping(btScalar(0.5), btScalar(0.5));
    world.AddDrive(body, nullptr, spring, damper, cap, btQuaternion(btVector3(0, 0, 1), target));
    const btScalar angle = SettledAngle(world, body, 30);
    const btScalar expected = Bisect(
        [&](btScalar a) { return std::min(spring * (target - a), cap) - load * std::sin(a); }, 0, target);
    EXPECT_NEAR(angle, expected, btScalar(2e-3));
    // Below the load the drive gives way far past its own spring's sag.
    if (cap < load) EXPECT_LT(angle, target - 5 * load / spring);
    else EXPECT_GT(angle, target - 2 * load / spring);
  }
}

// ---------------------------------------------------------------------------------------------------
// Chains of capsules linked end to end, every joint driven, the root driven to the world.

struct Chain {
  std::vector<btRigidBody*> bones;
  std::vector<SlerpDriveConstraint*> drives;
  btScalar boneLength;
};

// Bone masses stay within 0.8–1.2 of the parent's and within 1–3 kg.
Chain BuildChain(DriveWorld& world, int count, btScalar spring, btScalar damper, btScalar firstAngle,
                 btScalar bendPerJoint, bool straightTargets) {
  const btScalar factors[] = {btScalar(1.1), btScalar(0.9), btScalar(1.15), btScalar(0.85),
                              btScalar(1.2), btScalar(0.95), btScalar(0.8), btScalar(1.05)};
  const btScalar radius = btScalar(0.05), height = btScalar(0.3);
  Chain chain;
  chain.boneLength = height + 2 * radius;
  btScalar mass = 2;
  btScalar angle = firstAngle;
  btVector3 joint(0, 0, 0);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      mass = std::clamp(mass * factors[i % 8], btScalar(1), btScalar(3));
      angle += bendPerJoint;
    }
    const btQuaternion q(btVector3(0, 0, 1), angle);
    const btVector3 dir = quatRotate(q, btVector3(1, 0, 0));
    chain.bones.push_back(&world.AddBody(std::make_unique<btCapsuleShapeX>(radius, height), mass,
                                         Pose(q, joint + dir * (chain.boneLength / 2))));
    joint += dir * chain.boneLength;
  }
  const btVector3 back(-chain.boneLength / 2, 0, 0), front(chain.boneLength / 2, 0, 0);
  for (int i = 0; i < count; ++i) {
    btRigidBody& bone = *chain.bones[i];
    btRigidBody* parent = i > 0 ? chain.bones[i - 1] : nullptr;
    if (parent) world.AddLink(bone, *parent, back, front);
    else world.AddPivot(bone, back);
    const btQuaternion target =
        parent && straightTargets ? btQuaternion::getIdentity() : RelativeRotation(bone, parent);
    chain.drives.push_back(&world.AddDrive(bone, parent, spring, damper, kInf, target));
  }
  return chain;
}

btScalar KineticEnergy(const btRigidBody& b) {
  const btVector3 w = quatRotate(Rotation(b).inverse(), b.getAngularVelocity());
  const btVector3 inertia = b.getLocalInertia();
  return (b.getLinearVelocity().length2() / b.getInvMass() + w.dot(inertia * w)) / 2;
}

// Spring energy measured from the poses, not from the drive's own bookkeeping.
btScalar SpringEnergy(const Chain& chain, btScalar spring) {
  btScalar e = 0;
  for (size_t i = 0; i < chain.bones.size(); ++i) {
    const btRigidBody* parent = i > 0 ? chain.bones[i - 1] : nullptr;
    const btScalar angle =
        AngleBetween(RelativeRotation(*chain.bones[i], parent), chain.drives[i]->targetRelativeRotation());
    e += spring * angle * angle / 2;
  }
  return e;
}

TEST(SlerpDriveTest, StiffTwentyBoneChainStaysBoundedUnderGravity) {
  struct Case {
    btScalar spring, damper;
    int iterations;
  };
  // The solver's own sag is the same for either spring (about 0.15 rad at 10 iterations); against the
  // tighter bound of the stiffer spring it is run with more iterations.
  const Case cases[] = {{20000, 0, 10}, {20000, 20, 10}, {100000, 0, 30}, {100000, 60, 30}};
  const int count = 20;
  btScalar worstSpeed = 0, worstError = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE("spring " + std::to_string(tc.spring) + ", damper " + std::to_string(tc.damper));
    DriveWorld world(kGravity, SolverSettings{tc.iterations});
    // Hanging from the root, curled a little at every joint, starting at rest in the target pose.
    const Chain chain = BuildChain(world, count, tc.spring, tc.damper, -kPi / 2, btScalar(0.05), false);
    // A passive drive can only spend what gravity gives: every bone's centre stays within the chain's
    // length of the root pivot, and the springs start relaxed.
    const btScalar reach = count * chain.boneLength;
    btScalar available = 0, smallestInertia = kInf;
    for (const btRigidBody* b : chain.bones) {
      available += kGravity * (b->getWorldTransform().getOrigin().y() + reach) / b->getInvMass();
      const btVector3 li = b->getLocalInertia();
      smallestInertia = std::min({smallestInertia, li.x(), li.y(), li.z()});
    }
    const btScalar speedBound = std::sqrt(2 * available / smallestInertia);
    const btScalar errorBound = std::sqrt(2 * available / tc.spring);
    btScalar maxSpeed = 0, maxError = 0;
    bool finite = true;
    for (int step = 0; step < 60 * 120 && finite; ++step) {
      world.Step();
      for (size_t i = 0; i < chain.bones.size(); ++i) {
        const btRigidBody& bone = *chain.bones[i];
        finite = finite && Finite(bone.getAngularVelocity()) && Finite(bone.getWorldTransform().getOrigin());
        maxSpeed = std::max(maxSpeed, bone.getAngularVelocity().length());
        const btRigidBody* parent = i > 0 ? chain.bones[i - 1] : nullptr;
        const btQuaternion target = chain.drives[i]->targetRelativeRotation();
        maxError = std::max(maxError, AngleBetween(RelativeRotation(bone, parent), target));
      }
    }
    ASSERT_TRUE(finite);
    EXPECT_LT(maxSpeed, speedBound);
    EXPECT_LT(maxError, errorBound);
    RecordProperty("chain_" + std::to_string(static_cast<int>(tc.spring)) + "_" +
                       std::to_string(static_cast<int>(tc.damper)),
                   std::to_string(maxSpeed) + " rad/s of " + std::to_string(speedBound) + ", " +
                       std::to_string(maxError) + " rad of " + std::to_string(errorBound));
    worstSpeed = std::max(worstSpeed, maxSpeed);
    worstError = std::max(worstError, maxError);
  }
  RecordProperty("chain_max_angular_speed", std::to_string(worstSpeed));
  RecordProperty("chain_max_joint_error", std::to_string(worstError));
}

TEST(SlerpDriveTest, DrivenChainWithoutGravityNeverGainsEnergy) {
  struct Case {
    btScalar spring;
    int iterations;
  };
  // Undamped springs spanning the regimes: applied directly, damping raised, soft rows. Stiff rows are
  // as stiff as hard joints, and like them need the solver to converge before energy is kept.
  const Case cases[] = {{60, 10}, {170, 10}, {400, 10}, {2000, 10}, {20000, 100}};
  for (const auto [spring, iterations] : cases) {
    SCOPED_TRACE("spring " + std::to_string(spring));
    DriveWorld world(0, SolverSettings{iterations});
    // Released curled toward straight targets: all the energy starts in the springs.
    const Chain chain = BuildChain(world, 20, spring, 0, -kPi / 2, btScalar(0.2), true);
    const auto energy = [&] {
      btScalar e = SpringEnergy(chain, spring);
      for (const btRigidBody* b : chain.bones) e += KineticEnergy(*b);
      return e;
    };
    const btScalar start = energy();
    ASSERT_GT(start, 0);
    btScalar highest = start;
    for (int step = 0; step < 20 * 120; ++step) {
      world.Step();
      highest = std::max(highest, energy());
    }
    EXPECT_LE(highest, start * (1 + btScalar(1e-4)));
  }
}

// ---------------------------------------------------------------------------------------------------
// Rows handed to the solver.

TEST(SlerpDriveTest, StiffDrivesAreSoftRowsAndStayStable) {
  struct Case {
    btScalar spring, damper, massB;
  };
  const Case cases[] = {{10000, 0, 0}, {20000, 50, 0}, {100000, 0, 2}, {1000000, 100, 2}};
  const btScalar side = btScalar(0.3), massA = 1;
  const btVector3 axis = btVector3(3, -1, 2).normalized();
  const btScalar start = 1;
  for (const Case& tc : cases) {
    SCOPED_TRACE("spring " + std::to_string(tc.spring) + ", B mass " + std::to_string(tc.massB));
    DriveWorld world(0);
    btRigidBody& a = world.AddCube(massA, side, Pose(btQuaternion(axis, start)));
    btRigidBody* b =
        tc.massB > 0 ? &world.AddCube(tc.massB, side, Pose(btQuaternion::getIdentity(), {1, 0, 0})) : nullptr;
    SlerpDriveConstraint& drive = world.AddDrive(a, b, tc.spring, tc.damper, kInf, btQuaternion::getIdentity());
    world.Step();
    // Cubes turn alike about any axis, so every row's inverse inertia is the same.
    const btScalar iA = CubeInertia(massA, side);
    const btScalar invInertia = 1 / iA + (b ? 1 / CubeInertia(tc.massB, side) : 0);
    const btScalar hk = kStep * tc.spring;
    const btScalar cfm = 1 / (kStep * (hk + tc.damper) * invInertia);
    for (int row = 0; row < 3; ++row) {
      EXPECT_NEAR(drive.getParam(BT_CONSTRAINT_CFM, row), cfm, cfm * btScalar(1e-4));
      EXPECT_NEAR(drive.getParam(BT_CONSTRAINT_ERP, row), hk / (hk + tc.damper), btScalar(1e-5));
    }
    EXPECT_LT(cfm, btScalar(0.5));
    // A passive drive never turns faster than its starting spring energy allows.
    const btScalar inertia = b ? iA * CubeInertia(tc.massB, side) / (iA + CubeInertia(tc.massB, side)) : iA;
    const btScalar speedBound = start * std::sqrt(tc.spring / inertia);
    btScalar maxSpeed = 0;
    for (int i = 0; i < 240; ++i) {
      world.Step();
      const btVector3 rel = a.getAngularVelocity() - (b ? b->getAngularVelocity() : btVector3(0, 0, 0));
      ASSERT_TRUE(Finite(rel));
      maxSpeed = std::max(maxSpeed, rel.length());
    }
    EXPECT_LT(maxSpeed, speedBound);
    EXPECT_LT(AngleBetween(RelativeRotation(a, b), btQuaternion::getIdentity()), btScalar(1e-3));
  }
}

TEST(SlerpDriveTest, NothingToDriveGivesNoRows) {
  struct Case {
    const char* name;
    btScalar spring, damper, maxForce;
    btVector3 inertiaA;  // local inertia of A (1 kg)
    int expectedRows;
  };
  const btScalar nan = std::numeric_limits<btScalar>::quiet_NaN();
  const btVector3 free(btScalar(0.02), btScalar(0.02), btScalar(0.02));
  const Case cases[] = {
      {"spring and damper zero", 0, 0, kInf, free, 0},
      {"negative and NaN gains", -50, nan, kInf, free, 0},
      {"no torque allowed", 50, 1, 0, free, 0},
      {"A cannot turn", 50, 1, kInf, btVector3(0, 0, 0), 0},
      {"A cannot turn about the error axis", 50, 1, kInf, btVector3(0, btScalar(0.02), btScalar(0.02)), 2},
      {"damper only", 0, 1, kInf, free, 3},
      {"spring and damper", 50, 1, kInf, free, 3},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    DriveWorld world(0);
    btRigidBody& a = world.AddBody(std::make_unique<btSphereShape>(btScalar(0.1)), 1, tc.inertiaA,
                                   Pose(btQuaternion::getIdentity()));
    const btVector3 spin(btScalar(0.3), btScalar(-2), btScalar(1));
    a.setAngularVelocity(spin);
    SlerpDriveConstraint& drive =
        world.AddDrive(a, nullptr, tc.spring, tc.damper, tc.maxForce, btQuaternion(btVector3(1, 0, 0), btScalar(0.4)));
    btTypedConstraint::btConstraintInfo1 info{};
    drive.getInfo1(&info);
    EXPECT_EQ(info.m_numConstraintRows, tc.expectedRows);
    if (tc.expectedRows == 0 && tc.inertiaA.length2() > 0) {
      // Without rows the body keeps its free spin (a sphere has no gyroscopic torque).
      for (int i = 0; i < 60; ++i) world.Step();
      EXPECT_LT((a.getAngularVelocity() - spin).length(), btScalar(1e-5));
    }
  }
}

}  // namespace

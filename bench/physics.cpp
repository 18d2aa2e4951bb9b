// Ragdolls stepped three ways in one run: through the physics layer; through
// its twin, the same Bullet world built by hand with the layer's own solver,
// collision and drive (what the layer adds on top shows up as a ratio); and
// through stock Bullet alone (stock solver, dispatch and constraints), the
// figure a plain Bullet game would get. The layer steps on one thread, except
// in BM_Threads, which sets one scene to one thread and its copy to eight.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/EnemyStepBench.h"
#include "bench/Headline.h"
#include "bench/Median.h"
#include "bench/RagdollRig.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Access.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

const char* HeadlineBenchmark() { return "BM_Overhead/32"; }
const char* HeadlineCounter() { return "ratio"; }

namespace {

using bench::kRig;
using engine::Vector3;

constexpr float kStep = 1.0f / 120;
constexpr int kWarmupSteps = 60;
// Both sides must end the warm-up this close, or they are not simulating the same thing.
constexpr float kHeightTolerance = 0.03f;
// The layer combines two default materials (friction 0.6 each) by averaging;
// Bullet multiplies, so each raw object gets the square root.
const btScalar kRawFriction = std::sqrt(btScalar(0.6));
// The layer pulls joined anchors back at this stop ERP, not Bullet's 0.2.
constexpr btScalar kLimitErp = 0.8f;

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }

// One bone of a hand-built figure, with the settings the layer gives Bullet.
void AddBone(btDynamicsWorld& world, const bench::Bone& bone, Vector3 origin,
             std::vector<std::unique_ptr<btCollisionShape>>& shapes, std::vector<std::unique_ptr<btRigidBody>>& bodies) {
  const btScalar cylinder = bone.height - 2 * bone.radius;
  std::unique_ptr<btCollisionShape> shape;
  if (bone.direction == 0) {
    shape = std::make_unique<btCapsuleShapeX>(bone.radius, cylinder);
  } else if (bone.direction == 2) {
    shape = std::make_unique<btCapsuleShapeZ>(bone.radius, cylinder);
  } else {
    shape = std::make_unique<btCapsuleShape>(bone.radius, cylinder);
  }
  btVector3 inertia;
  shape->calculateLocalInertia(bone.mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(bone.mass, nullptr, shape.get(), inertia);
  info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), Bt(origin + bone.center));
  info.m_friction = kRawFriction;
  // The layer's drag, as Bullet's damping: (1 - d)^h = 1 - drag·h.
  info.m_angularDamping = 1 - std::pow(1 - bench::kAngularDrag * kStep, 1 / kStep);
  auto body = std::make_unique<btRigidBody>(info);
  body->setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(body.get());
  shapes.push_back(std::move(shape));
  bodies.push_back(std::move(body));
}

// What is compared between the two sides after the warm-up.
struct Census {
  int rigidBodies = 0;
  int constraints = 0;
  int contactPoints = 0;
  int contactsBetweenFigures = 0;  // touching another ragdoll: they should stand apart
  double meanRootHeight = 0;
};

Census CensusOf(btDiscreteDynamicsWorld& world, const std::unordered_map<const btCollisionObject*, int>& figureOf,
                double meanRootHeight) {
  Census c;
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    if (btRigidBody::upcast(objects[i])) ++c.rigidBodies;
  }
  c.constraints = world.getNumConstraints();
  btDispatcher& d = *world.getDispatcher();
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    c.contactPoints += m->getNumContacts();
    auto a = figureOf.find(m->getBody0()), b = figureOf.find(m->getBody1());
    if (m->getNumContacts() > 0 && a != figureOf.end() && b != figureOf.end() && a->second != b->second) {
      ++c.contactsBetweenFigures;
    }
  }
  c.meanRootHeight = meanRootHeight;
  return c;
}

// ---- the layer ---------------------------------------------------------------

class EngineRagdolls {
 public:
  explicit EngineRagdolls(int figures) {
    engine::GameObject* ground = world_.CreateGameObject("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<engine::BoxCollider>()->SetSize({bench::kGroundSize, 1, bench::kGroundSize});
    for (int i = 0; i < figures; ++i) Build(i, figures);
    // The other sides step on one thread; BM_Threads compares thread counts.
    physics_->SetThreadCount(1);
  }

  void Step() { physics_->Simulate(kStep); }
  void SetThreads(int n) { physics_->SetThreadCount(n); }
  std::uint64_t PoseHash() const { return physics_->PoseHash(); }

  void WarmUp() {
    Step();
    // The layer has no sleep setting yet; a sleeping figure would make later
    // steps cheaper than earlier ones on one side and not the other.
    for (engine::Rigidbody* b : bodies_) {
      engine::physics_detail::Access::BulletBody(*b)->setActivationState(DISABLE_DEACTIVATION);
    }
    for (int i = 1; i < kWarmupSteps; ++i) Step();
  }

  // In the order they were made, the same as the raw side's.
  std::vector<const btRigidBody*> BulletBodies() const {
    std::vector<const btRigidBody*> v;
    for (engine::Rigidbody* b : bodies_) v.push_back(engine::physics_detail::Access::BulletBody(*b));
    return v;
  }

  Census Count() {
    std::unordered_map<const btCollisionObject*, int> figureOf;
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      figureOf[engine::physics_detail::Access::BulletBody(*bodies_[i])] = static_cast<int>(i) / bench::kBones;
    }
    double height = 0;
    for (engine::Rigidbody* r : roots_) height += r->position().y;
    return CensusOf(engine::physics_detail::Access::BulletWorld(*physics_), figureOf,
                    height / static_cast<double>(roots_.size()));
  }

 private:
  void Build(int index, int figures) {
    const Vector3 origin = bench::FigureOrigin(index, figures);
    engine::GameObject* figure = world_.CreateGameObject("Ragdoll" + std::to_string(index));
    figure->transform()->SetPosition(origin);
    std::array<engine::Rigidbody*, bench::kBones> made{};
    for (int k = 0; k < bench::kBones; ++k) {
      const bench::Bone& bone = kRig[static_cast<std::size_t>(k)];
      engine::Rigidbody* parent = bone.parent < 0 ? nullptr : made[static_cast<std::size_t>(bone.parent)];
      engine::GameObject* go = world_.CreateGameObject(bone.name, parent ? parent->transform() : figure->transform());
      // The joint reads the starting pose when enabled, so everything is set first.
      go->SetActive(false);
      go->transform()->SetPosition(origin + bone.center);
      auto* capsule = go->AddComponent<engine::CapsuleCollider>();
      capsule->SetRadius(bone.radius);
      capsule->SetHeight(bone.height);
      capsule->SetDirection(bone.direction);
      auto* body = go->AddComponent<engine::Rigidbody>();
      body->SetMass(bone.mass);
      body->SetAngularDrag(bench::kAngularDrag);
      if (parent) {
        auto* j = go->AddComponent<engine::ConfigurableJoint>();
        j->SetConnectedBody(parent);
        j->SetAnchor(bone.anchor);
        j->SetXMotion(engine::ConfigurableJointMotion::Locked);
        j->SetYMotion(engine::ConfigurableJointMotion::Locked);
        j->SetZMotion(engine::ConfigurableJointMotion::Locked);
        j->SetAngularXMotion(engine::ConfigurableJointMotion::Limited);
        j->SetAngularYMotion(engine::ConfigurableJointMotion::Limited);
        j->SetAngularZMotion(engine::ConfigurableJointMotion::Limited);
        j->SetLowAngularXLimit({.limit = bone.lowX});
        j->SetHighAngularXLimit({.limit = bone.highX});
        j->SetAngularYLimit({.limit = bone.limitY});
        j->SetAngularZLimit({.limit = bone.limitZ});
        j->SetSlerpDrive({bench::kSpring, bench::kDamper, bench::kMaxTorque});
      }
      go->SetActive(true);
      made[static_cast<std::size_t>(k)] = body;
      bodies_.push_back(body);
    }
    roots_.push_back(made[0]);
  }

  engine::World world_;
  engine::PhysicsScene* physics_ = engine::PhysicsScene::Main();
  std::vector<engine::Rigidbody*> bodies_;
  std::vector<engine::Rigidbody*> roots_;
};

// ---- Bullet alone --------------------------------------------------------------

// The same figures built by hand, with the settings the layer gives Bullet.
class RawRagdolls {
 public:
  explicit RawRagdolls(int figures) {
    world_.setGravity(btVector3(0, btScalar(-9.81), 0));
    world_.getSolverInfo().m_numIterations = 12;
    engine::physics_detail::ConfigureSolver(world_);
    engine::physics_detail::ConfigureCollision(dispatcher_);
    // The layer builds every body first, then the static colliders, then the joints.
    for (int i = 0; i < figures; ++i) BuildBodies(i, figures);
    ground_.shape = std::make_unique<btBoxShape>(btVector3(bench::kGroundSize / 2, 0.5f, bench::kGroundSize / 2));
    ground_.object = std::make_unique<btCollisionObject>();
    ground_.object->setCollisionShape(ground_.shape.get());
    ground_.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground_.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    ground_.object->setFriction(kRawFriction);
    world_.addCollisionObject(ground_.object.get());
    for (int i = 0; i < figures; ++i) BuildJoints(i);
  }

  ~RawRagdolls() {
    for (auto& c : constraints_) world_.removeConstraint(c.get());
    for (auto& b : bodies_) world_.removeRigidBody(b.get());
    world_.removeCollisionObject(ground_.object.get());
  }
  RawRagdolls(const RawRagdolls&) = delete;
  RawRagdolls& operator=(const RawRagdolls&) = delete;

  void Step() { world_.stepSimulation(kStep, 0, kStep); }

  void WarmUp() {
    for (int i = 0; i < kWarmupSteps; ++i) Step();
  }

  std::vector<const btRigidBody*> BulletBodies() const {
    std::vector<const btRigidBody*> v;
    for (const auto& b : bodies_) v.push_back(b.get());
    return v;
  }

  Census Count() {
    std::unordered_map<const btCollisionObject*, int> figureOf;
    for (std::size_t i = 0; i < bodies_.size(); ++i) figureOf[bodies_[i].get()] = static_cast<int>(i) / bench::kBones;
    double height = 0;
    const std::size_t figures = bodies_.size() / bench::kBones;
    for (std::size_t i = 0; i < figures; ++i) height += bodies_[i * bench::kBones]->getWorldTransform().getOrigin().y();
    return CensusOf(world_, figureOf, height / static_cast<double>(figures));
  }

 private:
  struct Static {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
  };

  void BuildBodies(int index, int figures) {
    const Vector3 origin = bench::FigureOrigin(index, figures);
    for (const bench::Bone& bone : kRig) AddBone(world_, bone, origin, shapes_, bodies_);
  }

  void BuildJoints(int index) {
    const std::size_t first = static_cast<std::size_t>(index) * bench::kBones;
    for (std::size_t k = 0; k < kRig.size(); ++k) {
      const bench::Bone& bone = kRig[k];
      if (bone.parent < 0) continue;
      btRigidBody& self = *bodies_[first + k];
      btRigidBody& parent = *bodies_[first + static_cast<std::size_t>(bone.parent)];
      const btTransform frameSelf(btQuaternion::getIdentity(), Bt(bone.anchor));
      const btTransform frameParent = parent.getWorldTransform().inverse() * (self.getWorldTransform() * frameSelf);
      // The layer makes a pinned joint a cone-twist: twist range centred by
      // turning the parent's frame, swing spans kept off zero.
      const btScalar rad = SIMD_PI / 180;
      const btScalar lo = bone.lowX * rad, hi = bone.highX * rad;
      const btScalar fix = 0.05f;
      btScalar swingY = std::fabs(bone.limitY) * rad, swingZ = std::fabs(bone.limitZ) * rad;
      if (swingY >= fix || swingZ >= fix) {
        swingY = std::max(swingY, fix * 0.2f);
        swingZ = std::max(swingZ, fix * 0.2f);
      }
      const btTransform twisted = frameParent * btTransform(btQuaternion(btVector3(1, 0, 0), (lo + hi) * 0.5f));
      auto limits = std::make_unique<engine::physics_detail::ConeTwistLimit>(self, parent, frameSelf, twisted);
      limits->setLimit(swingZ, swingY, std::fabs(hi - lo) * 0.5f, 1.0f, 0.3f, 1.0f);
      limits->setFixThresh(fix);
      for (int axis = 0; axis < 3; ++axis) limits->setParam(BT_CONSTRAINT_ERP, kLimitErp, axis);
      auto drive = std::make_unique<engine::physics_detail::SlerpDriveConstraint>(self, &parent);
      drive->SetDrive(bench::kSpring, bench::kDamper, bench::kMaxTorque);
      drive->SetTargetRelativeRotation(btQuaternion::getIdentity());  // the starting pose
      world_.addConstraint(limits.get(), true);
      world_.addConstraint(drive.get(), true);
      constraints_.push_back(std::move(limits));
      constraints_.push_back(std::move(drive));
    }
  }

  btDefaultCollisionConfiguration config_;
  engine::physics_detail::PairDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  engine::physics_detail::RowSolver solver_;
  engine::physics_detail::SolverWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btTypedConstraint>> constraints_;
  Static ground_;
};

// ---- stock Bullet ------------------------------------------------------------

// The same figures with nothing of ours: the sequential-impulse solver, the
// default dispatcher, cone-twist limits and a 6-DOF spring as the pose drive.
class StockRagdolls {
 public:
  explicit StockRagdolls(int figures) {
    world_.setGravity(btVector3(0, btScalar(-9.81), 0));
    world_.getSolverInfo().m_numIterations = 12;
    ground_.shape = std::make_unique<btBoxShape>(btVector3(bench::kGroundSize / 2, 0.5f, bench::kGroundSize / 2));
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, ground_.shape.get());
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
    info.m_friction = kRawFriction;
    ground_.body = std::make_unique<btRigidBody>(info);
    world_.addRigidBody(ground_.body.get());
    for (int i = 0; i < figures; ++i) Build(i, figures);
  }

  ~StockRagdolls() {
    for (auto& c : constraints_) world_.removeConstraint(c.get());
    for (auto& b : bodies_) world_.removeRigidBody(b.get());
    world_.removeRigidBody(ground_.body.get());
  }
  StockRagdolls(const StockRagdolls&) = delete;
  StockRagdolls& operator=(const StockRagdolls&) = delete;

  void Step() { world_.stepSimulation(kStep, 0, kStep); }

  void WarmUp() {
    for (int i = 0; i < kWarmupSteps; ++i) Step();
  }

  // Still standing on its legs-out pose, not fallen through or flung away.
  double MeanRootHeight() const {
    double height = 0;
    const std::size_t figures = bodies_.size() / bench::kBones;
    for (std::size_t i = 0; i < figures; ++i) height += bodies_[i * bench::kBones]->getWorldTransform().getOrigin().y();
    return height / static_cast<double>(figures);
  }

 private:
  struct Ground {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
  };

  void Build(int index, int figures) {
    const Vector3 origin = bench::FigureOrigin(index, figures);
    const std::size_t first = bodies_.size();
    for (const bench::Bone& bone : kRig) AddBone(world_, bone, origin, shapes_, bodies_);
    const btScalar rad = SIMD_PI / 180;
    for (std::size_t k = 0; k < kRig.size(); ++k) {
      const bench::Bone& bone = kRig[k];
      if (bone.parent < 0) continue;
      btRigidBody& self = *bodies_[first + k];
      btRigidBody& parent = *bodies_[first + static_cast<std::size_t>(bone.parent)];
      const btTransform frameSelf(btQuaternion::getIdentity(), Bt(bone.anchor));
      const btTransform frameParent = parent.getWorldTransform().inverse() * (self.getWorldTransform() * frameSelf);
      const btScalar lo = bone.lowX * rad, hi = bone.highX * rad;
      const btTransform twisted = frameParent * btTransform(btQuaternion(btVector3(1, 0, 0), (lo + hi) * 0.5f));
      auto limits = std::make_unique<btConeTwistConstraint>(self, parent, frameSelf, twisted);
      limits->setLimit(std::max(std::fabs(bone.limitZ) * rad, btScalar(0.01)),
                       std::max(std::fabs(bone.limitY) * rad, btScalar(0.01)), std::fabs(hi - lo) * 0.5f);
      // The drive: angular springs toward the starting pose, linear axes left
      // to the cone-twist's pin.
      auto drive = std::make_unique<btGeneric6DofSpring2Constraint>(self, parent, frameSelf, frameParent);
      drive->setLinearLowerLimit(btVector3(1, 1, 1));
      drive->setLinearUpperLimit(btVector3(-1, -1, -1));
      drive->setAngularLowerLimit(btVector3(1, 1, 1));
      drive->setAngularUpperLimit(btVector3(-1, -1, -1));
      for (int axis = 3; axis < 6; ++axis) {
        drive->enableSpring(axis, true);
        drive->setStiffness(axis, bench::kSpring);
        drive->setDamping(axis, bench::kDamper);
      }
      drive->setEquilibriumPoint();
      world_.addConstraint(limits.get(), true);
      world_.addConstraint(drive.get(), true);
      constraints_.push_back(std::move(limits));
      constraints_.push_back(std::move(drive));
    }
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btTypedConstraint>> constraints_;
  Ground ground_;
};

// ---- benchmarks ----------------------------------------------------------------

void Counters(benchmark::State& state, const Census& c) {
  state.counters["bodies"] = c.rigidBodies;
  state.counters["constraints"] = c.constraints;
  state.counters["contacts"] = c.contactPoints;
}

void BM_Twin(benchmark::State& state) {
  RawRagdolls scene(static_cast<int>(state.range(0)));
  scene.WarmUp();
  for (auto _ : state) scene.Step();
  Counters(state, scene.Count());
}
BENCHMARK(BM_Twin)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_Stock(benchmark::State& state) {
  StockRagdolls scene(static_cast<int>(state.range(0)));
  scene.WarmUp();
  for (auto _ : state) scene.Step();
  state.counters["root_m"] = scene.MeanRootHeight();
}
BENCHMARK(BM_Stock)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_Engine(benchmark::State& state) {
  EngineRagdolls scene(static_cast<int>(state.range(0)));
  scene.WarmUp();
  for (auto _ : state) scene.Step();
  Counters(state, scene.Count());
}
BENCHMARK(BM_Engine)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(160)->Unit(benchmark::kMillisecond);

// Printed last, after the shared main's own last line.
struct Summary {
  double overhead = -1;             // engine / twin, 32 ragdolls
  double stock = -1;                // engine / stock Bullet, 64 ragdolls
  double scaling = -1;              // engine µs per body-step, 160 ragdolls / 8
  std::map<int, double> usPerBody;  // engine, µs per body-step, by ragdoll count (means)
  double threadSpeedup = -1;        // engine on one thread / on eight, 160 ragdolls
  double oneThreadMs = 0, eightThreadsMs = 0;
};
Summary gSummary;
void PrintSummary() {
  if (gSummary.overhead > 0) std::printf("overhead ratio: %.3f\n", gSummary.overhead);
  if (gSummary.stock > 0) std::printf("stock ratio: %.3f\n", gSummary.stock);
  const auto small = gSummary.usPerBody.find(8), big = gSummary.usPerBody.find(160);
  if (gSummary.scaling > 0 && small != gSummary.usPerBody.end() && big != gSummary.usPerBody.end()) {
    std::printf("scaling: %.3f (engine %.2f us per body-step at 160 ragdolls, %.2f at 8)\n", gSummary.scaling,
                big->second, small->second);
  }
  if (gSummary.threadSpeedup > 0) {
    std::printf("thread speedup: %.3f (engine at 160 ragdolls, %.2f ms a step on one thread, %.2f on eight)\n",
                gSummary.threadSpeedup, gSummary.oneThreadMs, gSummary.eightThreadsMs);
  }
  if (bench::EnemyStepMicros() > 0) {
    std::printf("enemy step: %.3f (physics step %.3f us per body-step, the rest %.3f)\n", bench::EnemyStepMicros(),
                bench::EnemyStepPhysicsMicros(), bench::EnemyStepMicros() - bench::EnemyStepPhysicsMicros());
  }
  std::fflush(stdout);
}
void RegisterSummary() {
  static const bool registered = std::atexit(PrintSummary) == 0;
  (void)registered;
}

// The furthest any body of one side is from its counterpart on the other.
double MostApart(const std::vector<const btRigidBody*>& a, const std::vector<const btRigidBody*>& b) {
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const btVector3 d = a[i]->getWorldTransform().getOrigin() - b[i]->getWorldTransform().getOrigin();
    most = std::max(most, static_cast<double>(d.length()));
  }
  return most;
}

bool TwinsAgree(int figures, const Census& e, const Census& r, double mostApart) {
  const double apart = std::fabs(e.meanRootHeight - r.meanRootHeight);
  const bool ok = e.rigidBodies == r.rigidBodies && e.constraints == r.constraints && apart <= kHeightTolerance;
  static std::set<int> printed;
  if (printed.insert(figures).second) {
    std::printf(
        "twin check, %d ragdolls after %d steps: rigid bodies %d / %d, constraints %d / %d, "
        "mean root height %.3f / %.3f m (%.1f cm apart), contact points %d / %d, "
        "contacts between ragdolls %d / %d, bodies at most %.3g mm apart: %s\n",
        figures, kWarmupSteps, e.rigidBodies, r.rigidBodies, e.constraints, r.constraints, e.meanRootHeight,
        r.meanRootHeight, apart * 100, e.contactPoints, r.contactPoints, e.contactsBetweenFigures,
        r.contactsBetweenFigures, mostApart * 1e3, ok ? "ok" : "MISMATCH");
    std::fflush(stdout);
  }
  return ok;
}

// Both sides take turns, a block of kBlockSteps steps each per iteration, so
// that load from elsewhere on the machine falls on both alike while each side
// runs with its own data in the caches, as it would alone (one step each in
// turn made every step of a large scene start cold).
constexpr int kBlockSteps = 10;
// What the turns took. The ratio is the median of the turns' own ratios: a
// burst of load falls on one side of a few turns, which moves a ratio of sums
// but not the median.
struct Turns {
  double aSeconds = 0, bSeconds = 0;
  double medianRatio = 0;  // a's time over b's, turn by turn
  int count = 0;
};
// The reported time is `a`'s turns.
template <class A, class B>
Turns TakeTurns(benchmark::State& state, A& a, int aSteps, B& b, int bSteps) {
  using Clock = std::chrono::steady_clock;
  Turns turns;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < aSteps; ++i) a.Step();
    const auto t1 = Clock::now();
    for (int i = 0; i < bSteps; ++i) b.Step();
    const auto t2 = Clock::now();
    const double aTurn = std::chrono::duration<double>(t1 - t0).count();
    const double bTurn = std::chrono::duration<double>(t2 - t1).count();
    turns.aSeconds += aTurn;
    turns.bSeconds += bTurn;
    if (bTurn > 0) ratios.push_back(aTurn / bTurn);
    state.SetIterationTime(aTurn);
  }
  turns.count = static_cast<int>(ratios.size());
  turns.medianRatio = bench::Median(std::move(ratios));
  return turns;
}
// The layer against another side, in blocks of kBlockSteps; sets the counters per step.
template <class Other>
Turns Lockstep(benchmark::State& state, EngineRagdolls& layer, Other& other, const char* otherMs) {
  const Turns turns = TakeTurns(state, layer, kBlockSteps, other, kBlockSteps);
  const double steps = static_cast<double>(state.iterations()) * kBlockSteps;
  state.counters["engine_ms"] = turns.aSeconds * 1e3 / steps;
  state.counters[otherMs] = turns.bSeconds * 1e3 / steps;
  state.counters["ratio"] = turns.medianRatio;
  return turns;
}

// The layer against its twin, which must first be shown to simulate the same.
void BM_Overhead(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  EngineRagdolls layer(figures);
  RawRagdolls raw(figures);
  layer.WarmUp();
  raw.WarmUp();
  if (!TwinsAgree(figures, layer.Count(), raw.Count(), MostApart(layer.BulletBodies(), raw.BulletBodies()))) {
    state.SkipWithError("the raw scene is not a twin of the layer's");
    return;
  }
  const Turns turns = Lockstep(state, layer, raw, "raw_ms");
  RegisterSummary();
  if (figures == 32) gSummary.overhead = turns.medianRatio;
}
BENCHMARK(BM_Overhead)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(160)->UseManualTime()->Unit(benchmark::kMillisecond);

// The layer against stock Bullet, in lockstep like the twin check. Stock
// Bullet is not a twin (other solver, limits and drive), so only the cost is
// compared; its mean root height shows it holds the same figures up.
void BM_VsStock(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  EngineRagdolls layer(figures);
  StockRagdolls stock(figures);
  layer.WarmUp();
  stock.WarmUp();
  const Turns turns = Lockstep(state, layer, stock, "stock_ms");
  state.counters["engine_root_m"] = layer.Count().meanRootHeight;
  state.counters["stock_root_m"] = stock.MeanRootHeight();
  RegisterSummary();
  if (figures == 64) gSummary.stock = turns.medianRatio;
}
BENCHMARK(BM_VsStock)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(160)->UseManualTime()->Unit(benchmark::kMillisecond);

// The layer's cost per body-step in a large scene against a small one, in
// turns like the twin check so that the machine's speed, which drifts over
// seconds on a shared host, is the same for both. The small scene takes as
// many body-steps per turn as the large one (more steps of fewer bodies).
void BM_Scaling(benchmark::State& state) {
  constexpr int kSmall = 8;
  const int figures = static_cast<int>(state.range(0));
  const int smallSteps = kBlockSteps * figures / kSmall;
  EngineRagdolls big(figures);
  EngineRagdolls small(kSmall);
  big.WarmUp();
  small.WarmUp();
  const Turns turns = TakeTurns(state, big, kBlockSteps, small, smallSteps);
  const double count = static_cast<double>(state.iterations());
  const double bigBodySteps = static_cast<double>(kBlockSteps) * figures * bench::kBones;
  const double smallBodySteps = static_cast<double>(smallSteps) * kSmall * bench::kBones;
  const double bigUs = turns.aSeconds * 1e6 / (count * bigBodySteps);
  const double smallUs = turns.bSeconds * 1e6 / (count * smallBodySteps);
  state.counters["us_per_body"] = bigUs;
  state.counters["small_us_per_body"] = smallUs;
  state.counters["ratio"] = turns.medianRatio * smallBodySteps / bigBodySteps;
  RegisterSummary();
  gSummary.scaling = turns.medianRatio * smallBodySteps / bigBodySteps;
  gSummary.usPerBody[kSmall] = smallUs;
  gSummary.usPerBody[figures] = bigUs;
}
BENCHMARK(BM_Scaling)->Arg(160)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The layer on one thread against the same scene on eight, in lockstep like the
// twin check. Both must step to the same poses, bit for bit.
constexpr int kThreads = 8;
void BM_Threads(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  EngineRagdolls one(figures);
  EngineRagdolls many(figures);
  many.SetThreads(kThreads);
  one.WarmUp();
  many.WarmUp();
  if (one.PoseHash() != many.PoseHash()) {
    state.SkipWithError("one thread and eight stepped to different poses");
    return;
  }
  const Turns turns = Lockstep(state, one, many, "eight_threads_ms");
  if (one.PoseHash() != many.PoseHash()) {
    state.SkipWithError("one thread and eight stepped to different poses");
    return;
  }
  RegisterSummary();
  if (figures == 160) {
    const double steps = static_cast<double>(state.iterations()) * kBlockSteps;
    gSummary.threadSpeedup = turns.medianRatio;
    gSummary.oneThreadMs = turns.aSeconds * 1e3 / steps;
    gSummary.eightThreadsMs = turns.bSeconds * 1e3 / steps;
  }
}
BENCHMARK(BM_Threads)->Arg(32)->Arg(160)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

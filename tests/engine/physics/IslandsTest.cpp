// Islands joined on several threads at once are Bullet's islands: the same bodies together, each
// island marked with its lowest object index, whatever the thread count.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/physics/detail/Access.h"

using engine::physics_detail::SolverWorld;

namespace {

btVector3 V(float x, float y, float z) { return {x, y, z}; }

// Rows of boxes, some touching their neighbours, with joints between boxes far apart; which boxes
// touch and which are joined is drawn from a fixed seed.
class JoinedBoxes {
 public:
  static constexpr int kBoxes = 240;

  // `restingStatic`: a static object that the bounds pass leaves out, which takes our world off its
  // fast path for the first steps.
  JoinedBoxes(int threads, bool ours, unsigned seed, bool restingStatic = false) {
    if (ours) {
      auto world = std::make_unique<SolverWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
      world->SetSolverMaker([] { return std::make_unique<btSequentialImpulseConstraintSolver>(); });
      world->SetThreadCount(threads);
      world_ = std::move(world);
    } else {
      world_ = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    }
    world_->setGravity(V(0, 0, 0));
    unsigned r = seed;
    auto next = [&r] { return (r = r * 1664525u + 1013904223u) >> 8; };
    btVector3 inertia;
    shape_.calculateLocalInertia(1, inertia);
    float x = 0;
    for (int i = 0; i < kBoxes; ++i) {
      // A gap of 0.3 keeps neighbours' bounds apart; a gap of 0 makes them a pair.
      x += next() % 3 == 0 ? 1.3f : 1.0f;
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &shape_, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), V(x, 0, 0));
      bodies_.push_back(std::make_unique<btRigidBody>(info));
      bodies_.back()->setActivationState(DISABLE_DEACTIVATION);
      world_->addRigidBody(bodies_.back().get());
    }
    for (int k = 0; k < kBoxes / 3; ++k) {
      btRigidBody& a = *bodies_[next() % kBoxes];
      btRigidBody& b = *bodies_[next() % kBoxes];
      if (&a == &b) continue;
      joints_.push_back(std::make_unique<btPoint2PointConstraint>(a, b, V(0, 0, 0), b.getWorldTransform().inverse() * a.getWorldTransform().getOrigin()));
      if (next() % 7 == 0) joints_.back()->setEnabled(false);  // a broken joint joins nothing
      world_->addConstraint(joints_.back().get(), true);
    }
    if (restingStatic) {
      world_->setForceUpdateAllAabbs(false);
      ground_.setCollisionShape(&shape_);
      ground_.setWorldTransform(btTransform(btQuaternion::getIdentity(), V(0, -50, 0)));
      ground_.setActivationState(ISLAND_SLEEPING);
      world_->addCollisionObject(&ground_);
    }
  }
  ~JoinedBoxes() {
    for (auto& j : joints_) world_->removeConstraint(j.get());
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
    if (ground_.getBroadphaseHandle()) world_->removeCollisionObject(&ground_);
  }
  void Step() { world_->stepSimulation(1.0f / 120, 0, 1.0f / 120); }
  // Per box: the first box of its island.
  std::vector<int> Islands() const {
    std::vector<int> first(kBoxes, -1);
    for (int i = 0; i < kBoxes; ++i) {
      for (int j = 0; j <= i; ++j) {
        if (bodies_[j]->getIslandTag() == bodies_[i]->getIslandTag()) {
          first[i] = j;
          break;
        }
      }
    }
    return first;
  }
  std::vector<int> Tags() const {
    std::vector<int> tags;
    for (const auto& b : bodies_) tags.push_back(b->getIslandTag());
    return tags;
  }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btBoxShape shape_{V(0.5f, 0.5f, 0.5f)};
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btTypedConstraint>> joints_;
  btCollisionObject ground_;
};

TEST(IslandsTest, JoinedOnManyThreadsAreBulletsIslands) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    JoinedBoxes bullet(1, false, seed);
    bullet.Step();
    const std::vector<int> want = bullet.Islands();
    int joined = 0;
    for (int i = 0; i < JoinedBoxes::kBoxes; ++i) joined += want[static_cast<std::size_t>(i)] != i;
    ASSERT_GT(joined, JoinedBoxes::kBoxes / 2) << "the scene should join most boxes";
    for (int threads : {1, 2, 8}) {
      for (bool resting : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads" +
                     (resting ? ", a resting static" : ""));
        JoinedBoxes ours(threads, true, seed, resting);
        for (int step = 0; step < 3; ++step) {
          ours.Step();
          EXPECT_EQ(ours.Islands(), want) << "step " << step;
          // Each island is marked with its lowest object index, which is its first box.
          const std::vector<int> tags = ours.Tags();
          for (int i = 0; i < JoinedBoxes::kBoxes; ++i) {
            ASSERT_EQ(tags[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << "box " << i;
          }
        }
      }
    }
  }
}

// Records what each solve is given, from any thread.
struct SolveLog {
  std::mutex lock;
  std::map<const btCollisionObject*, int> bodies;  // how often each body was solved
  std::map<const btTypedConstraint*, int> joints;
  std::map<const btPersistentManifold*, int> manifolds;
  int strays = 0;  // manifolds handed to a solve that does not hold their moving bodies
};

class LoggingSolver : public btSequentialImpulseConstraintSolver {
 public:
  explicit LoggingSolver(SolveLog& log) : log_(log) {}
  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                      btTypedConstraint** joints, int numJoints, const btContactSolverInfo& info, btIDebugDraw* draw,
                      btDispatcher* dispatcher) override {
    {
      std::lock_guard<std::mutex> hold(log_.lock);
      for (int i = 0; i < numBodies; ++i) ++log_.bodies[bodies[i]];
      for (int i = 0; i < numJoints; ++i) ++log_.joints[joints[i]];
      for (int i = 0; i < numManifolds; ++i) {
        ++log_.manifolds[manifolds[i]];
        for (const btCollisionObject* o : {manifolds[i]->getBody0(), manifolds[i]->getBody1()}) {
          if (!o->isStaticOrKinematicObject() && std::find(bodies, bodies + numBodies, o) == bodies + numBodies) ++log_.strays;
        }
      }
    }
    return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, joints, numJoints,
                                                           info, draw, dispatcher);
  }

 private:
  SolveLog& log_;
};

// SleepyChains of boxes joined end to end, far apart; some chains are put to sleep. Joints added chain by
// chain come in island order, which the island pass uses as its grouping; joints added in another
// order, or hanging a chain from the world, take the general grouping.
struct SleepyChains {
  static constexpr int kLinks = 3;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;  // per body: the joint above it, if any
  std::vector<int> chainOf;                                 // per body
};

TEST(IslandsTest, EveryAwakeIslandIsSolvedOnceAndNoSleepingOne) {
  struct Case {
    const char* name;
    std::vector<bool> asleep;  // per chain
  };
  const Case cases[] = {
      {"all awake", {false, false, false, false, false}},
      {"one asleep between awake ones", {false, true, false, false, false}},
      {"the first and the last asleep", {true, false, false, false, true}},
      {"every other one asleep", {true, false, true, false, true}},
      {"all asleep", {true, true, true, true, true}},
  };
  struct Joining {
    const char* name;
    bool reversed;  // joints added last chain first
    bool anchored;  // each chain's top hangs from the world
  };
  const Joining joinings[] = {
      {"joints in island order", false, false},
      {"joints added last chain first", true, false},
      {"chains hanging from the world", false, true},
  };
  for (const Case& k : cases) {
    for (const Joining& joining : joinings) {
      for (int threads : {1, 4}) {
        SCOPED_TRACE(std::string(k.name) + ", " + joining.name + ", " + std::to_string(threads) + " threads");
        SolveLog log;
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        LoggingSolver solver(log);
        SolverWorld world(&dispatcher, &broadphase, &solver, &config);
        world.SetSolverMaker([&log] { return std::make_unique<LoggingSolver>(log); });
        world.SetThreadCount(threads);
        world.getSolverInfo().m_minimumSolverBatchSize = 4;  // several batches
        btBoxShape shape(V(0.1f, 0.25f, 0.1f));
        btVector3 inertia;
        shape.calculateLocalInertia(1, inertia);
        SleepyChains chains;
        const int count = static_cast<int>(k.asleep.size());
        for (int c = 0; c < count; ++c) {
          for (int link = 0; link < SleepyChains::kLinks; ++link) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &shape, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), V(3.0f * c, 2 - 0.5f * link, 0));
            chains.bodies.push_back(std::make_unique<btRigidBody>(info));
            chains.chainOf.push_back(c);
            world.addRigidBody(chains.bodies.back().get());
          }
        }
        chains.joints.resize(chains.bodies.size());
        for (int n = 0; n < count; ++n) {
          const int c = joining.reversed ? count - 1 - n : n;
          for (int link = 0; link < SleepyChains::kLinks; ++link) {
            const std::size_t i = static_cast<std::size_t>(c * SleepyChains::kLinks + link);
            if (link > 0) {
              chains.joints[i] = std::make_unique<btPoint2PointConstraint>(*chains.bodies[i], *chains.bodies[i - 1],
                                                                           V(0, 0.25f, 0), V(0, -0.25f, 0));
            } else if (joining.anchored) {
              chains.joints[i] = std::make_unique<btPoint2PointConstraint>(*chains.bodies[i], V(0, 0.25f, 0));
            } else {
              continue;
            }
            world.addConstraint(chains.joints[i].get(), true);
          }
        }
        for (std::size_t i = 0; i < chains.bodies.size(); ++i) {
          const bool asleep = k.asleep[static_cast<std::size_t>(chains.chainOf[i])];
          chains.bodies[i]->setActivationState(asleep ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        }
        world.stepSimulation(1.0f / 120, 0, 1.0f / 120);
        for (std::size_t i = 0; i < chains.bodies.size(); ++i) {
          const bool asleep = k.asleep[static_cast<std::size_t>(chains.chainOf[i])];
          EXPECT_EQ(log.bodies[chains.bodies[i].get()], asleep ? 0 : 1) << "body " << i;
          if (chains.joints[i]) {
            EXPECT_EQ(log.joints[chains.joints[i].get()], asleep ? 0 : 1) << "joint " << i;
          }
        }
        for (auto& j : chains.joints) {
          if (j) world.removeConstraint(j.get());
        }
        for (auto& b : chains.bodies) world.removeRigidBody(b.get());
      }
    }
  }
}

// Boxes resting on a floor in our world with its own dispatcher, each solve logged, and the log
// of the last step.
class RestingBoxes {
 public:
  RestingBoxes(int threads, int batchSize) : world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.SetSolverMaker([this] { return std::make_unique<LoggingSolver>(log_); });
    world_.SetThreadCount(threads);
    dispatcher_.SetThreads(&world_.threads());
    world_.getSolverInfo().m_minimumSolverBatchSize = batchSize;
    world_.setGravity(V(0, -10, 0));
    box_.calculateLocalInertia(1, inertia_);
  }
  ~RestingBoxes() {
    for (btTypedConstraint* j : joints_) world_.removeConstraint(j);
    for (auto& b : bodies_) {
      if (b->isInWorld()) world_.removeRigidBody(b.get());
    }
  }
  SolverWorld& world() { return world_; }
  const SolveLog& log() const { return log_; }
  int manifolds() const { return dispatcher_.getNumManifolds(); }
  btRigidBody& Add(btVector3 at, float mass = 1) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &box_, mass > 0 ? inertia_ : btVector3(0, 0, 0));
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    if (mass > 0) bodies_.back()->setActivationState(DISABLE_DEACTIVATION);
    world_.addRigidBody(bodies_.back().get());
    return *bodies_.back();
  }
  void AddFloor() {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &floor_);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), V(0, -0.5f, 0));
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    world_.addRigidBody(bodies_.back().get());
  }
  void AddJoint(btTypedConstraint& j) {
    joints_.push_back(&j);
    world_.addConstraint(&j, true);
  }
  void Step() {
    log_.manifolds.clear();
    log_.strays = 0;
    world_.stepSimulation(1.0f / 120, 0, 1.0f / 120);
  }
  // Every contact solved once, and with its moving bodies.
  void ExpectEachContactSolvedWithItsBodies(int step) const {
    EXPECT_EQ(log_.strays, 0) << "step " << step;
    EXPECT_EQ(static_cast<int>(log_.manifolds.size()), manifolds()) << "step " << step;
    for (const auto& [m, times] : log_.manifolds) EXPECT_EQ(times, 1) << "step " << step;
  }

 private:
  SolveLog log_;
  btDefaultCollisionConfiguration config_;
  engine::physics_detail::PairDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  LoggingSolver solver_{log_};
  SolverWorld world_;
  btBoxShape box_{V(0.5f, 0.5f, 0.5f)};
  btBoxShape floor_{V(50, 0.5f, 50)};
  btVector3 inertia_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<btTypedConstraint*> joints_;
};

// Removing an object moves the last one into its place in the object list; contacts that the last
// one keeps must still go to the solve that holds it, though none of them was made or freed.
TEST(IslandsTest, ContactsFollowTheirBodiesWhenAnotherObjectLeaves) {
  struct Case {
    const char* name;
    bool leavingIsStatic;
    bool anotherComes;  // in the same step, so that the object count and every island's root stay
  };
  const Case cases[] = {{"a body leaves", false, false}, {"a static leaves", true, false}, {"a body leaves and another comes", false, true}};
  for (const Case& k : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(threads) + " threads");
      RestingBoxes scene(threads, 2);  // several batches
      // Far from everything and first in the list, so that removing it moves the last box.
      btRigidBody& far = scene.Add(V(500, 500, 500), k.leavingIsStatic ? 0 : 1);
      scene.AddFloor();
      for (int i = 0; i < 8; ++i) scene.Add(V(3.0f * i, 0.5f, 0));  // apart: a contact and an island each
      for (int i = 0; i < 10; ++i) scene.Step();
      const int manifolds = scene.manifolds();
      ASSERT_EQ(manifolds, 8) << "each box should rest on the floor";
      scene.world().removeRigidBody(&far);
      if (k.anotherComes) scene.Add(V(-500, 500, 500));
      for (int i = 0; i < 3; ++i) {
        scene.Step();
        ASSERT_EQ(scene.manifolds(), manifolds) << "no contact should be made or lost";
        scene.ExpectEachContactSolvedWithItsBodies(i);
      }
    }
  }
}

// A joint that moves from one pair of boxes to another changes the islands but no contact: each
// contact must go to its own box's island, not where last step's grouping put it.
TEST(IslandsTest, ContactsFollowTheirIslandsWhenAJointMovesToOtherBodies) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    RestingBoxes scene(threads, 1);  // a batch per island
    scene.AddFloor();
    btRigidBody& first = scene.Add(V(0, 0.5f, 0));
    btRigidBody& second = scene.Add(V(3, 0.5f, 0));
    btRigidBody& third = scene.Add(V(6, 0.5f, 0));
    // Joints that hold the boxes where they are: the first with the second, then the first with the third.
    btPoint2PointConstraint firstSecond(first, second, V(1.5f, 0, 0), V(-1.5f, 0, 0));
    btPoint2PointConstraint firstThird(first, third, V(3, 0, 0), V(-3, 0, 0));
    firstThird.setEnabled(false);
    scene.AddJoint(firstSecond);
    scene.AddJoint(firstThird);
    for (int i = 0; i < 10; ++i) scene.Step();
    const int manifolds = scene.manifolds();
    ASSERT_EQ(manifolds, 3) << "each box should rest on the floor";
    ASSERT_EQ(first.getIslandTag(), second.getIslandTag());
    firstSecond.setEnabled(false);
    firstThird.setEnabled(true);
    for (int i = 0; i < 3; ++i) {
      scene.Step();
      ASSERT_EQ(scene.manifolds(), manifolds) << "no contact should be made or lost";
      EXPECT_EQ(first.getIslandTag(), third.getIslandTag()) << "step " << i;
      scene.ExpectEachContactSolvedWithItsBodies(i);
    }
  }
}

}  // namespace

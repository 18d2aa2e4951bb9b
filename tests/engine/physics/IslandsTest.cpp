// Islands joined on several threads at once are Bullet's islands: the same bodies together, each
// island marked with its lowest object index, whatever the thread count.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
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

  JoinedBoxes(int threads, bool ours, unsigned seed) {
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
  }
  ~JoinedBoxes() {
    for (auto& j : joints_) world_->removeConstraint(j.get());
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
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
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads");
      JoinedBoxes ours(threads, true, seed);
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

}  // namespace

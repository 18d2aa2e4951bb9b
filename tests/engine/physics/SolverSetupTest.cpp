#include "engine/physics/detail/Access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using engine::physics_detail::RowSolver;
using engine::physics_detail::SolverWorld;

namespace {

// ---- one row ---------------------------------------------------------------------

btVector3 V(float x, float y, float z) { return {x, y, z}; }

// Two solver bodies and one row between them, as Bullet's setup leaves them.
struct RowScene {
  btRigidBody::btRigidBodyConstructionInfo info{1, nullptr, nullptr, V(1, 1, 1)};
  btRigidBody bodyA{info}, bodyB{info};
  btSolverBody a{}, b{};
  btSolverConstraint c{};

  RowScene(bool bMoves, float applied, float lower, float upper) {
    a.m_originalBody = &bodyA;
    b.m_originalBody = bMoves ? &bodyB : nullptr;
    a.m_invMass = V(0.5f, 0.5f, 0.5f);
    b.m_invMass = bMoves ? V(0.25f, 0.25f, 0.25f) : V(0, 0, 0);
    a.m_linearFactor = b.m_linearFactor = V(1, 1, 0.5f);
    a.m_angularFactor = b.m_angularFactor = V(1, 0.75f, 1);
    a.m_deltaLinearVelocity = V(0.3f, -0.2f, 0.1f);
    a.m_deltaAngularVelocity = V(-0.4f, 0.6f, 0.2f);
    b.m_deltaLinearVelocity = bMoves ? V(-0.1f, 0.5f, 0.3f) : V(0, 0, 0);
    b.m_deltaAngularVelocity = bMoves ? V(0.2f, 0.1f, -0.7f) : V(0, 0, 0);
    c.m_contactNormal1 = V(0, 1, 0);
    c.m_contactNormal2 = V(0, -1, 0);
    c.m_relpos1CrossNormal = V(0.2f, -0.1f, 0.4f);
    c.m_relpos2CrossNormal = V(-0.3f, 0.2f, 0.1f);
    c.m_angularComponentA = V(0.1f, 0.3f, -0.2f);
    c.m_angularComponentB = V(-0.2f, 0.1f, 0.3f);
    c.m_appliedImpulse = applied;
    c.m_jacDiagABInv = 0.8f;
    c.m_rhs = 0.6f;
    c.m_cfm = 0.1f;
    c.m_lowerLimit = lower;
    c.m_upperLimit = upper;
  }
};

void ExpectNear(const btVector3& got, const btVector3& want, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " [" << i << "]";
}

// Ours against the packaged Bullet's scalar row solvers, on the same inputs.
TEST(SolverRowTest, MatchesBulletsScalarRowUpdate) {
  struct Case {
    const char* name;
    bool lowerOnly, bMoves;
    float applied, lower, upper;
  };
  const Case cases[] = {
      {"inside the bounds", false, true, 0.1f, -10, 10},
      {"held at the lower bound", false, true, 0.1f, 0.9f, 10},
      {"held at the upper bound", false, true, 0.1f, -10, 0.2f},
      {"fixed impulse", false, true, 0.0f, 0.35f, 0.35f},
      {"against a static body", false, false, 0.1f, -10, 10},
      {"contact: only the lower bound counts", true, true, 0.1f, 0, 0.2f},
      {"contact pulled back to zero", true, true, 2.0f, 0, 10},
  };
  btSequentialImpulseConstraintSolver bullet;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RowScene ours(k.bMoves, k.applied, k.lower, k.upper), theirs(k.bMoves, k.applied, k.lower, k.upper);
    const btScalar r1 = k.lowerOnly ? engine::physics_detail::SolveRowLowerLimit(ours.a, ours.b, ours.c)
                                    : engine::physics_detail::SolveRow(ours.a, ours.b, ours.c);
    btSingleConstraintRowSolver reference = k.lowerOnly ? bullet.getScalarConstraintRowSolverLowerLimit()
                                                        : bullet.getScalarConstraintRowSolverGeneric();
    const btScalar r2 = reference(theirs.a, theirs.b, theirs.c);
    EXPECT_NEAR(r1, r2, 1e-5f);
    EXPECT_NEAR(ours.c.m_appliedImpulse, theirs.c.m_appliedImpulse, 1e-6f);
    ExpectNear(ours.a.m_deltaLinearVelocity, theirs.a.m_deltaLinearVelocity, "A linear");
    ExpectNear(ours.a.m_deltaAngularVelocity, theirs.a.m_deltaAngularVelocity, "A angular");
    ExpectNear(ours.b.m_deltaLinearVelocity, theirs.b.m_deltaLinearVelocity, "B linear");
    ExpectNear(ours.b.m_deltaAngularVelocity, theirs.b.m_deltaAngularVelocity, "B angular");
  }
}

// ---- whole scenes --------------------------------------------------------------------

// Chains of boxes hanging from the world, swinging onto a floor. With `touching`, neighbouring chains
// are close enough to knock into each other, which makes one island of them.
class Chains {
 public:
  Chains(std::unique_ptr<btSequentialImpulseConstraintSolver> solver, bool touching, int iterations,
         bool ourWorld = false, bool splitIslands = true)
      : solver_(std::move(solver)),
        worldOwned_(ourWorld ? std::make_unique<SolverWorld>(&dispatcher_, &broadphase_, solver_.get(), &config_)
                             : std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, solver_.get(), &config_)),
        world_(*worldOwned_) {
    world_.getSimulationIslandManager()->setSplitIslands(splitIslands);
    world_.setGravity(V(0, -9.81f, 0));
    world_.getSolverInfo().m_numIterations = iterations;
    world_.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    AddStatic(std::make_unique<btBoxShape>(V(20, 0.5f, 20)), btTransform(btQuaternion::getIdentity(), V(0, -0.5f, 0)));
    const float spacing = touching ? 0.3f : 3.0f;
    for (int chain = 0; chain < 5; ++chain) {
      btRigidBody* above = nullptr;
      for (int link = 0; link < 4; ++link) {
        // Tilted so that the chains swing, and alternately, so that touching ones meet.
        const btQuaternion tilt(V(0, 0, 1), (chain % 2 ? 0.6f : -0.6f));
        const btVector3 top(chain * spacing, 2.4f, 0);
        const btVector3 centre = top + quatRotate(tilt, V(0, -0.25f - 0.5f * link, 0));
        btRigidBody& body = AddBox(btTransform(tilt, centre));
        const btTransform inBody(btQuaternion::getIdentity(), V(0, 0.25f, 0));
        std::unique_ptr<btTypedConstraint> joint;
        if (above) {
          const btTransform inAbove(btQuaternion::getIdentity(), V(0, -0.25f, 0));
          auto cone = std::make_unique<btConeTwistConstraint>(body, *above, inBody, inAbove);
          cone->setLimit(0.5f, 0.5f, 0.3f);
          joint = std::move(cone);
        } else {
          joint = std::make_unique<btPoint2PointConstraint>(body, V(0, 0.25f, 0));
        }
        world_.addConstraint(joint.get(), true);
        joints_.push_back(std::move(joint));
        above = &body;
      }
    }
  }
  ~Chains() {
    for (auto& j : joints_) world_.removeConstraint(j.get());
    for (auto& o : objects_) {
      if (auto* rb = btRigidBody::upcast(o.get())) {
        world_.removeRigidBody(rb);
      } else {
        world_.removeCollisionObject(o.get());
      }
    }
  }

  void Step(int n) {
    for (int i = 0; i < n; ++i) world_.stepSimulation(1.0f / 120, 0, 1.0f / 120);
  }
  // Above zero, the solver stops iterating once every row's squared residual is at most this.
  void SetResidualThreshold(float t) { world_.getSolverInfo().m_leastSquaresResidualThreshold = t; }
  // Every body moving and turning, each its own way.
  void SetMoving() {
    float k = 0;
    for (const auto& o : objects_) {
      if (auto* rb = btRigidBody::upcast(o.get())) {
        k += 1;
        rb->setLinearVelocity(V(0.3f * std::sin(k), 0.2f * std::cos(2 * k), -0.25f * std::sin(3 * k)));
        rb->setAngularVelocity(V(1.1f * std::cos(k), -0.7f * std::sin(2 * k), 0.9f * std::cos(5 * k)));
      }
    }
  }
  std::vector<btVector3> Positions() const {
    std::vector<btVector3> v;
    for (const auto& o : objects_) {
      if (btRigidBody::upcast(o.get())) v.push_back(o->getWorldTransform().getOrigin());
    }
    return v;
  }
  int Islands() {
    std::vector<int> tags;
    for (const auto& o : objects_) {
      if (btRigidBody::upcast(o.get()) && std::find(tags.begin(), tags.end(), o->getIslandTag()) == tags.end()) {
        tags.push_back(o->getIslandTag());
      }
    }
    return static_cast<int>(tags.size());
  }

 private:
  btRigidBody& AddBox(const btTransform& pose) {
    shapes_.push_back(std::make_unique<btBoxShape>(V(0.1f, 0.25f, 0.1f)));
    btVector3 inertia;
    shapes_.back()->calculateLocalInertia(2, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(2, nullptr, shapes_.back().get(), inertia);
    info.m_startWorldTransform = pose;
    auto body = std::make_unique<btRigidBody>(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    world_.addRigidBody(body.get());
    btRigidBody& ref = *body;
    objects_.push_back(std::move(body));
    return ref;
  }
  void AddStatic(std::unique_ptr<btCollisionShape> shape, const btTransform& pose) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape.get());
    object->setWorldTransform(pose);
    world_.addCollisionObject(object.get());
    shapes_.push_back(std::move(shape));
    objects_.push_back(std::move(object));
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> worldOwned_;
  btDiscreteDynamicsWorld& world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<std::unique_ptr<btTypedConstraint>> joints_;
};

float MostApart(const std::vector<btVector3>& a, const std::vector<btVector3>& b) {
  if (a.size() != b.size()) return 1e9f;
  float most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, (a[i] - b[i]).length());
  return most;
}

// A solver that keeps a copy of every joint row it set up.
template <class Solver>
class KeepsJointRows : public Solver {
 public:
  std::vector<btSolverConstraint> rows;

 protected:
  btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                             int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
    const btConstraintArray& pool = this->m_tmpSolverNonContactConstraintPool;
    for (int i = 0; i < pool.size(); ++i) rows.push_back(pool[i]);
    return Solver::solveGroupCacheFriendlyIterations(bodies, numBodies, manifolds, numManifolds, constraints,
                                                     numConstraints, info, debugDrawer);
  }
};

void ExpectSame(const btVector3& got, const btVector3& want, const char* what, std::size_t row) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << what << " of row " << row << " [" << i << "]";
}

// The joint rows reach the iterations exactly as Bullet's own set-up leaves them: the same
// Jacobians, angular components, diagonals, right-hand sides and bounds, bit for bit, in one
// step from the same moving start.
TEST(RowSolverTest, SetsJointRowsUpAsBulletDoes) {
  auto ours = std::make_unique<KeepsJointRows<RowSolver>>();
  auto theirs = std::make_unique<KeepsJointRows<btSequentialImpulseConstraintSolver>>();
  const std::vector<btSolverConstraint>& got = ours->rows;
  const std::vector<btSolverConstraint>& want = theirs->rows;
  Chains a(std::move(ours), false, 4), b(std::move(theirs), false, 4);
  a.SetMoving();
  b.SetMoving();
  a.Step(1);
  b.Step(1);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GT(got.size(), 0u);
  for (std::size_t r = 0; r < got.size(); ++r) {
    ExpectSame(got[r].m_contactNormal1, want[r].m_contactNormal1, "J1 linear", r);
    ExpectSame(got[r].m_relpos1CrossNormal, want[r].m_relpos1CrossNormal, "J1 angular", r);
    ExpectSame(got[r].m_contactNormal2, want[r].m_contactNormal2, "J2 linear", r);
    ExpectSame(got[r].m_relpos2CrossNormal, want[r].m_relpos2CrossNormal, "J2 angular", r);
    ExpectSame(got[r].m_angularComponentA, want[r].m_angularComponentA, "angular component A", r);
    ExpectSame(got[r].m_angularComponentB, want[r].m_angularComponentB, "angular component B", r);
    EXPECT_EQ(got[r].m_jacDiagABInv, want[r].m_jacDiagABInv) << "row " << r;
    EXPECT_EQ(got[r].m_rhs, want[r].m_rhs) << "row " << r;
    EXPECT_EQ(got[r].m_cfm, want[r].m_cfm) << "row " << r;
    EXPECT_EQ(got[r].m_lowerLimit, want[r].m_lowerLimit) << "row " << r;
    EXPECT_EQ(got[r].m_upperLimit, want[r].m_upperLimit) << "row " << r;
    EXPECT_EQ(got[r].m_appliedImpulse, 0.0f) << "row " << r;
    EXPECT_EQ(got[r].m_overrideNumSolverIterations, want[r].m_overrideNumSolverIterations) << "row " << r;
  }
}

// Solving rows level by level keeps every two rows on one body in Bullet's order: the steps come out
// bit for bit as in Bullet's order, whether the chains are apart (five islands) or knock together
// (fewer, where rows of one island are reordered too). Few iterations, so that a changed order of
// rows on a common body would show.
TEST(RowSolverTest, SolvingLevelByLevelChangesNothing) {
  for (bool touching : {false, true}) {
    SCOPED_TRACE(touching ? "chains knocking together" : "chains apart");
    Chains turns(std::make_unique<RowSolver>(true), touching, 4);
    Chains inOrder(std::make_unique<RowSolver>(false), touching, 4);
    turns.Step(1);
    inOrder.Step(1);
    EXPECT_EQ(turns.Islands(), touching ? 1 : 5);
    turns.Step(240);
    inOrder.Step(240);
    EXPECT_EQ(MostApart(turns.Positions(), inOrder.Positions()), 0.0f);
    // It really moved: the chains swung down from their tilt.
    EXPECT_LT(turns.Positions().back().y(), 1.2f);
  }
}

// The scenes move as under Bullet's own solver, up to rounding. Knocking chains are chaotic, so
// they are compared over a shorter time than the ones apart.
TEST(RowSolverTest, MovesScenesAsBulletsSolverDoes) {
  for (bool touching : {false, true}) {
    SCOPED_TRACE(touching ? "chains knocking together" : "chains apart");
    Chains ours(std::make_unique<RowSolver>(), touching, 4);
    Chains theirs(std::make_unique<btSequentialImpulseConstraintSolver>(), touching, 4);
    const int steps = touching ? 120 : 240;
    ours.Step(steps);
    theirs.Step(steps);
    EXPECT_LT(MostApart(ours.Positions(), theirs.Positions()), 2e-3f);
  }
}

// Handing joints over by island gives the solves Bullet's own hand-over gives: the same islands, the
// same batches, joints in the order they were added (Bullet's may differ inside an island, hence
// the tolerance). Also with islands not split, where everything goes to the solver at once.
TEST(SolverWorldTest, StepsAsBulletsWorldDoes) {
  for (bool split : {true, false}) {
    SCOPED_TRACE(split ? "islands split" : "islands not split");
    Chains ours(std::make_unique<RowSolver>(), false, 10, true, split);
    Chains theirs(std::make_unique<RowSolver>(), false, 10, false, split);
    ours.Step(240);
    theirs.Step(240);
    EXPECT_LT(MostApart(ours.Positions(), theirs.Positions()), 1e-3f);
    EXPECT_LT(ours.Positions().back().y(), 1.2f);
  }
}

// Two piles of two boxes, each pile its own island, left to fall asleep in our world and in
// Bullet's; then one box is pushed. Its island wakes as a whole, the other pile sleeps on, and every
// box's activation state follows Bullet's own step by step.
class SleepingPiles {
 public:
  explicit SleepingPiles(bool ourWorld)
      : worldOwned_(ourWorld ? std::make_unique<SolverWorld>(&dispatcher_, &broadphase_, &solver_, &config_)
                             : std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_, &config_)),
        world_(*worldOwned_) {
    world_.setGravity(V(0, -9.81f, 0));
    engine::physics_detail::ConfigureSolver(world_);
    floor_.setCollisionShape(&floorShape_);
    floor_.setWorldTransform(btTransform(btQuaternion::getIdentity(), V(0, -0.5f, 0)));
    world_.addCollisionObject(&floor_);
    btVector3 inertia;
    boxShape_.calculateLocalInertia(1, inertia);
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 2; ++k) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape_, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), V(3.0f * p, 0.25f + 0.5f * k, 0));
        boxes_.push_back(std::make_unique<btRigidBody>(info));
        world_.addRigidBody(boxes_.back().get());
      }
    }
  }
  ~SleepingPiles() {
    for (auto& b : boxes_) world_.removeRigidBody(b.get());
    world_.removeCollisionObject(&floor_);
  }
  void Step() { world_.stepSimulation(1.0f / 60, 0, 1.0f / 60); }
  btRigidBody& Box(int pile, int box) { return *boxes_[static_cast<std::size_t>(pile * 2 + box)]; }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  RowSolver solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> worldOwned_;
  btDiscreteDynamicsWorld& world_;
  btBoxShape floorShape_{V(20, 0.5f, 20)}, boxShape_{V(0.25f, 0.25f, 0.25f)};
  btCollisionObject floor_;
  std::vector<std::unique_ptr<btRigidBody>> boxes_;
};

TEST(SolverWorldTest, IslandsSleepAndWakeAsInBulletsWorld) {
  SleepingPiles ours(true), theirs(false);
  for (int i = 0; i < 240; ++i) {
    ours.Step();
    theirs.Step();
  }
  for (int p = 0; p < 2; ++p) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(ours.Box(p, k).getActivationState(), ISLAND_SLEEPING) << "pile " << p << ", box " << k;
      EXPECT_EQ(theirs.Box(p, k).getActivationState(), ISLAND_SLEEPING) << "pile " << p << ", box " << k;
    }
  }
  for (SleepingPiles* piles : {&ours, &theirs}) {
    piles->Box(0, 1).activate();
    piles->Box(0, 1).setLinearVelocity(V(0.5f, 0, 0));
  }
  for (int i = 0; i < 10; ++i) {
    ours.Step();
    theirs.Step();
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(ours.Box(p, k).getActivationState(), theirs.Box(p, k).getActivationState())
            << "step " << i << ", pile " << p << ", box " << k;
      }
    }
  }
  EXPECT_TRUE(ours.Box(0, 0).isActive());
  EXPECT_FALSE(ours.Box(1, 0).isActive());
  EXPECT_FALSE(ours.Box(1, 1).isActive());
  EXPECT_GT(ours.Box(0, 1).getWorldTransform().getOrigin().x(), 0.02f);
}

// Piles of boxes on a floor, each pile its own island; the solver batches them into one solve, so
// their contact and friction rows take turns. Each box starts a millimetre above the one below.
class Piles {
 public:
  static constexpr int kPiles = 3, kBoxes = 5;
  static constexpr float kHalf = 0.25f;

  explicit Piles(bool interleave, bool packed = true) : solver_(interleave, packed) {
    world_.setGravity(V(0, -9.81f, 0));
    engine::physics_detail::ConfigureSolver(world_);
    floorShape_ = std::make_unique<btBoxShape>(V(20, 0.5f, 20));
    floor_.setCollisionShape(floorShape_.get());
    floor_.setWorldTransform(btTransform(btQuaternion::getIdentity(), V(0, -0.5f, 0)));
    floor_.setFriction(0.6f);
    world_.addCollisionObject(&floor_);
    boxShape_ = std::make_unique<btBoxShape>(V(kHalf, kHalf, kHalf));
    btVector3 inertia;
    boxShape_->calculateLocalInertia(1, inertia);
    for (int p = 0; p < kPiles; ++p) {
      for (int k = 0; k < kBoxes; ++k) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, boxShape_.get(), inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), Start(p, k));
        info.m_friction = 0.6f;
        boxes_.push_back(std::make_unique<btRigidBody>(info));
        boxes_.back()->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(boxes_.back().get());
      }
    }
  }
  ~Piles() {
    for (auto& b : boxes_) world_.removeRigidBody(b.get());
    world_.removeCollisionObject(&floor_);
  }

  static btVector3 Start(int pile, int box) {
    return V(2.0f * static_cast<float>(pile), kHalf + static_cast<float>(box) * (2 * kHalf + 0.001f), 0);
  }
  void Step(int n) {
    for (int i = 0; i < n; ++i) world_.stepSimulation(1.0f / 120, 0, 1.0f / 120);
  }
  const btRigidBody& Box(int pile, int box) const { return *boxes_[static_cast<std::size_t>(pile * kBoxes + box)]; }
  std::vector<btVector3> Positions() const {
    std::vector<btVector3> v;
    for (const auto& b : boxes_) v.push_back(b->getWorldTransform().getOrigin());
    return v;
  }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  RowSolver solver_;
  SolverWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  std::unique_ptr<btCollisionShape> floorShape_, boxShape_;
  btCollisionObject floor_;
  std::vector<std::unique_ptr<btRigidBody>> boxes_;
};

// Stacked boxes come to rest where they were put: after two seconds none has sunk into the one below
// or the floor, and none has wandered off. Also in Bullet's own order, for comparison.
TEST(RowSolverTest, PilesOfBoxesRestWithoutSinkingOrSliding) {
  for (bool interleave : {true, false}) {
    SCOPED_TRACE(interleave ? "piles taking turns" : "piles in order");
    Piles piles(interleave);
    piles.Step(240);
    for (int p = 0; p < Piles::kPiles; ++p) {
      for (int k = 0; k < Piles::kBoxes; ++k) {
        SCOPED_TRACE("pile " + std::to_string(p) + ", box " + std::to_string(k));
        const btVector3 start = Piles::Start(p, k);
        const btVector3 at = piles.Box(p, k).getWorldTransform().getOrigin();
        // Resting heights: each box on the one below, the millimetre gaps closed.
        EXPECT_NEAR(at.y(), Piles::kHalf * static_cast<float>(2 * k + 1), 5e-3f);
        btVector3 drift = at - start;
        drift.setY(0);
        EXPECT_LT(drift.length(), 1e-2f);
      }
    }
  }
}

// A row solver that notes whether it iterated over Bullet's rows.
class NotesRowIterations : public RowSolver {
 public:
  using RowSolver::RowSolver;
  bool iteratedBulletsRows = false;

 protected:
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
    iteratedBulletsRows = true;
    return RowSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds, constraints,
                                           numConstraints, info, debugDrawer);
  }
};

// Iterating over packed copies of the rows gives, bit for bit, what iterating over Bullet's rows
// gives: joints, contacts and friction, chains apart and knocking together, with and without
// stopping early on a small residual.
TEST(RowSolverTest, PackedRowsChangeNothing) {
  struct Case {
    const char* name;
    bool touching;
    float threshold;
  };
  const Case cases[] = {
      {"chains apart", false, 0},
      {"chains knocking together", true, 0},
      {"stopping at a residual", true, 1e-4f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto packedSolver = std::make_unique<NotesRowIterations>(true, true);
    auto plainSolver = std::make_unique<NotesRowIterations>(true, false);
    const bool& packedUsedBullets = packedSolver->iteratedBulletsRows;
    const bool& plainUsedBullets = plainSolver->iteratedBulletsRows;
    Chains packed(std::move(packedSolver), k.touching, 6), plain(std::move(plainSolver), k.touching, 6);
    packed.SetResidualThreshold(k.threshold);
    plain.SetResidualThreshold(k.threshold);
    packed.SetMoving();
    plain.SetMoving();
    packed.Step(240);
    plain.Step(240);
    EXPECT_FALSE(packedUsedBullets);
    EXPECT_TRUE(plainUsedBullets);
    EXPECT_EQ(MostApart(packed.Positions(), plain.Positions()), 0.0f);
    EXPECT_LT(packed.Positions().back().y(), 1.2f);
  }
  // Boxes resting on each other: mostly contact and friction rows.
  Piles packedPiles(true, true), plainPiles(true, false);
  packedPiles.Step(240);
  plainPiles.Step(240);
  EXPECT_EQ(MostApart(packedPiles.Positions(), plainPiles.Positions()), 0.0f);
}

}  // namespace

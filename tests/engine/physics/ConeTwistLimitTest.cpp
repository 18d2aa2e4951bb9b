#include "engine/physics/detail/Access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>

using engine::physics_detail::ConeTwistLimit;

namespace {

btVector3 V(float x, float y, float z) { return {x, y, z}; }

// A child capsule hanging under its parent, joined at the child's top; the child turned by `turn`
// about the joint (in the parent's frame). The joint frames are the engine's: the child's at its
// anchor, the parent's matching it at the start, turned about x by `twistMiddle`.
struct Pair {
  btCapsuleShape shape{0.05f, 0.3f};
  std::unique_ptr<btRigidBody> parent, child;

  explicit Pair(const btQuaternion& turn) {
    btVector3 inertia;
    shape.calculateLocalInertia(2, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(2, nullptr, &shape, inertia);
    info.m_startWorldTransform = btTransform(btQuaternion(V(0, 1, 0), 0.3f), V(0, 1, 0));
    parent = std::make_unique<btRigidBody>(info);
    const btVector3 joint = parent->getWorldTransform() * V(0, -0.2f, 0);
    // The child's centre sits 0.2 m below the joint, turned with it.
    const btQuaternion rot = parent->getWorldTransform().getRotation() * turn;
    info.m_startWorldTransform = btTransform(rot, joint + quatRotate(rot, V(0, -0.2f, 0)));
    info.m_mass = 1.5f;
    child = std::make_unique<btRigidBody>(info);
  }
  btTransform FrameChild() const { return btTransform(btQuaternion::getIdentity(), V(0, 0.2f, 0)); }
  // Where the child's frame was with the child untouched, seen from the parent.
  btTransform FrameParent(btScalar twistMiddle) const {
    return btTransform(btQuaternion::getIdentity(), V(0, -0.2f, 0)) *
           btTransform(btQuaternion(V(1, 0, 0), twistMiddle));
  }
};

// The rows one constraint hands the solver, filled the way Bullet's solver setup fills them.
struct Rows {
  btTypedConstraint::btConstraintInfo1 counts{};
  btSolverConstraint row[6];

  explicit Rows(btTypedConstraint& c) {
    c.getInfo1(&counts);
    for (btSolverConstraint& r : row) {
      std::memset(static_cast<void*>(&r), 0, sizeof r);  // as Bullet's setup clears its rows
      r.m_lowerLimit = -SIMD_INFINITY;
      r.m_upperLimit = SIMD_INFINITY;
    }
    btTypedConstraint::btConstraintInfo2 info{};
    info.fps = 120;
    info.erp = 0.2f;
    info.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
    info.m_J1linearAxis = row[0].m_contactNormal1.m_floats;
    info.m_J1angularAxis = row[0].m_relpos1CrossNormal.m_floats;
    info.m_J2linearAxis = row[0].m_contactNormal2.m_floats;
    info.m_J2angularAxis = row[0].m_relpos2CrossNormal.m_floats;
    info.m_constraintError = &row[0].m_rhs;
    info.cfm = &row[0].m_cfm;
    info.m_lowerLimit = &row[0].m_lowerLimit;
    info.m_upperLimit = &row[0].m_upperLimit;
    info.m_numIterations = 12;
    info.m_damping = 1;
    c.getInfo2(&info);
  }
};

void ExpectNear(const btVector3& got, const btVector3& want, const char* what, int row) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-5f) << what << " of row " << row << " [" << i << "]";
}

// Row for row what Bullet's cone-twist gives for the same joint and poses: inside the limits,
// past each limit alone and both together, on an uneven cone, with an uneven twist range, with a
// locked twist, and with a swing span under the fix threshold (left to Bullet's code).
TEST(ConeTwistLimitTest, HandsTheSolverBulletsConeTwistRows) {
  struct Case {
    const char* name;
    btQuaternion turn;          // the child, about the joint
    btScalar span1, span2, twist, twistMiddle;
    int limitRows;              // rows past the three pinning the anchors
  };
  const btQuaternion none = btQuaternion::getIdentity();
  const Case cases[] = {
      {"inside every limit", btQuaternion(V(0.3f, 1, 0.5f).normalized(), 0.2f), 0.6f, 0.8f, 0.5f, 0, 0},
      {"past the swing about z", btQuaternion(V(0, 0, 1), 0.7f), 0.5f, 0.9f, 0.5f, 0, 1},
      {"past the swing about y", btQuaternion(V(0, 1, 0), 1.0f), 0.5f, 0.9f, 0.5f, 0, 1},
      {"past an uneven cone between its axes", btQuaternion(V(0, 1, 1).normalized(), 0.6f), 0.3f, 0.9f, 0.5f, 0, 1},
      {"past the twist one way", btQuaternion(V(1, 0, 0), 0.8f), 0.5f, 0.5f, 0.4f, 0, 1},
      {"past the twist the other way", btQuaternion(V(1, 0, 0), -0.8f), 0.5f, 0.5f, 0.4f, 0, 1},
      {"past an uneven twist range", btQuaternion(V(1, 0, 0), -0.5f), 0.5f, 0.5f, 0.35f, 0.4f, 1},
      {"past swing and twist", btQuaternion(V(0, 0, 1), 0.9f) * btQuaternion(V(1, 0, 0), 0.9f), 0.4f, 0.6f, 0.3f, 0, 2},
      {"locked twist, twisted", btQuaternion(V(1, 0, 0), 0.1f), 0.5f, 0.5f, 0, 0, 1},
      {"a swing span under the fix threshold", btQuaternion(V(0, 0, 1), 0.3f), 0.01f, 0.8f, 0.5f, 0, -1},
      {"at rest", none, 0.5f, 0.5f, 0.5f, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Pair pair(k.turn);
    ConeTwistLimit ours(*pair.child, *pair.parent, pair.FrameChild(), pair.FrameParent(k.twistMiddle));
    btConeTwistConstraint theirs(*pair.child, *pair.parent, pair.FrameChild(), pair.FrameParent(k.twistMiddle));
    for (btConeTwistConstraint* c : {static_cast<btConeTwistConstraint*>(&ours), &theirs}) {
      c->setLimit(k.span1, k.span2, k.twist, 1.0f, 0.3f, 1.0f);
      c->setFixThresh(0.05f);
      for (int axis = 0; axis < 3; ++axis) c->setParam(BT_CONSTRAINT_ERP, 0.8f, axis);
    }
    const Rows got(ours), want(theirs);
    ASSERT_EQ(got.counts.m_numConstraintRows, want.counts.m_numConstraintRows);
    EXPECT_EQ(got.counts.nub, want.counts.nub);
    if (k.limitRows >= 0) {
      EXPECT_EQ(got.counts.m_numConstraintRows, 3 + k.limitRows);
    }
    for (int r = 0; r < got.counts.m_numConstraintRows; ++r) {
      ExpectNear(got.row[r].m_contactNormal1, want.row[r].m_contactNormal1, "J1 linear", r);
      ExpectNear(got.row[r].m_relpos1CrossNormal, want.row[r].m_relpos1CrossNormal, "J1 angular", r);
      ExpectNear(got.row[r].m_contactNormal2, want.row[r].m_contactNormal2, "J2 linear", r);
      ExpectNear(got.row[r].m_relpos2CrossNormal, want.row[r].m_relpos2CrossNormal, "J2 angular", r);
      EXPECT_NEAR(got.row[r].m_rhs, want.row[r].m_rhs, 1e-4f) << "error of row " << r;
      EXPECT_EQ(got.row[r].m_cfm, want.row[r].m_cfm) << "row " << r;
      EXPECT_EQ(got.row[r].m_lowerLimit, want.row[r].m_lowerLimit) << "row " << r;
      EXPECT_EQ(got.row[r].m_upperLimit, want.row[r].m_upperLimit) << "row " << r;
    }
  }
}

// Frames set after the joint is made are the ones its rows use.
TEST(ConeTwistLimitTest, FramesSetLaterAreUsed) {
  Pair pair(btQuaternion(V(1, 0, 0), 0.6f));
  ConeTwistLimit ours(*pair.child, *pair.parent, pair.FrameChild(), pair.FrameParent(0));
  btConeTwistConstraint theirs(*pair.child, *pair.parent, pair.FrameChild(), pair.FrameParent(0));
  for (btConeTwistConstraint* c : {static_cast<btConeTwistConstraint*>(&ours), &theirs}) {
    c->setLimit(0.5f, 0.5f, 0.3f, 1.0f, 0.3f, 1.0f);
    // Centred on the child's twist: now inside the range.
    c->setFrames(pair.FrameChild(), pair.FrameParent(0.6f));
  }
  const Rows got(ours), want(theirs);
  EXPECT_EQ(want.counts.m_numConstraintRows, 3);
  EXPECT_EQ(got.counts.m_numConstraintRows, want.counts.m_numConstraintRows);
}

}  // namespace

/*
 * Tests the closed-form contact between a capsule and a box at three levels. The closest-point
 * function is compared with a dense sampling of the segment, then whole contacts are compared with
 * those of an unmodified Bullet dispatcher for the same poses, and last a capsule is dropped on a
 * floor and must come to rest. ConfigureCollision is what switches a dispatcher over, and it is
 * called before the first collision pass.
 */
#include "engine/physics/detail/Access.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

using engine::physics_detail::SegmentBoxClosest;

namespace {

// ---- closest points ----------------------------------------------------------------

// Against a fine sampling of the segment: never further than the best sample, never nearer than
// the true minimum allows, and the reported points are on the segment and on the box.
TEST(SegmentBoxClosestTest, FindsTheMinimumASamplingApproaches) {
  struct Case {
    const char* name;
    btVector3 from, to;
  };
  // Half extents of a box centred on the origin and aligned with the axes. The first case runs at
  // height 1 over a top face at 0.5, so its squared distance is 0.25.
  const btVector3 e(1, 0.5f, 2);
  const Case cases[] = {
      {"parallel above a face", {-0.5f, 1, 0}, {0.5f, 1, 0}},
      {"tilted over a face", {-0.5f, 0.7f, -1}, {0.8f, 1.6f, 1}},
      {"closest at an inner point", {-3, 2, 0}, {3, 0.8f, 0.5f}},
      {"over an edge", {1.5f, 1.5f, -3}, {1.5f, 1.5f, 3}},
      {"near a corner", {1.2f, 0.9f, 2.3f}, {3, 3, 4}},
      {"crossing several face planes", {-2, -1, -3}, {2.5f, 1.2f, 3.5f}},
      {"a point", {0.3f, 1.1f, 0.2f}, {0.3f, 1.1f, 0.2f}},
  };
  // Squared distance from a point to the box: on each axis just the part beyond the half extent
  // counts. For (1.5, 1.5, 0) the excess is 0.5, 1 and 0, which gives 1.25; inside the box it is
  // 0.
  auto outside = [&](const btVector3& x) {
    btScalar s = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar o = std::max(std::fabs(x[i]) - e[i], btScalar(0));
      s += o * o;
    }
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    btVector3 onSegment, onBox;
    // The second argument is the segment's direction with its full length, not its end point, and
    // the result is a squared distance.
    const btScalar got = SegmentBoxClosest(c.from, c.to - c.from, e, onSegment, onBox);
    btScalar sampled = SIMD_INFINITY;
    for (int k = 0; k <= 20000; ++k) sampled = std::min(sampled, outside(c.from.lerp(c.to, btScalar(k) / 20000)));
    // A sample can never be nearer than the true minimum, so the result may not exceed the best
    // one beyond rounding. The looser bound below allows for the minimum falling between two
    // samples.
    EXPECT_LE(got, sampled + 1e-6f);
    EXPECT_GE(got, sampled - 1e-3f);
    EXPECT_NEAR((onSegment - onBox).length2(), got, 1e-5f);
    // Position along the segment, 0 at its start and 1 at its end. The zero-length case would
    // divide by zero, so it is set to 0.
    const btScalar along = (c.to - c.from).length2() > 0 ? (onSegment - c.from).dot(c.to - c.from) / (c.to - c.from).length2() : 0;
    EXPECT_GE(along, -1e-5f);
    EXPECT_LE(along, 1 + 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(onBox[i]), e[i] + 1e-6f);
  }
}

// ---- contacts -------------------------------------------------------------------------

// One capsule and one box in a world, with or without the closed-form pairs.
struct Pair {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCapsuleShape capsule{0.1f, 0.4f};
  btBoxShape box{btVector3(0.5f, 0.25f, 0.75f)};
  btCollisionObject capsuleObject, boxObject;

  Pair(bool ours, bool boxFirst, const btTransform& capsulePose, const btTransform& boxPose) {
    // Has to come before the detection below, since Bullet picks the algorithm for a pair when it
    // first processes it.
    if (ours) engine::physics_detail::ConfigureCollision(dispatcher);
    capsuleObject.setCollisionShape(&capsule);
    capsuleObject.setWorldTransform(capsulePose);
    boxObject.setCollisionShape(&box);
    boxObject.setWorldTransform(boxPose);
    if (boxFirst) world.addCollisionObject(&boxObject);
    world.addCollisionObject(&capsuleObject);
    if (!boxFirst) world.addCollisionObject(&boxObject);
    world.performDiscreteCollisionDetection();
  }
  // The objects are declared after the world and so are destroyed before it; they must be taken
  // out first, or the world would hold dangling pointers.
  ~Pair() {
    world.removeCollisionObject(&capsuleObject);
    world.removeCollisionObject(&boxObject);
  }
  // The nearest contact, seen from the box: normal toward the capsule, point on the box.
  bool Nearest(btScalar& distance, btVector3& normal, btVector3& onBox) {
    bool found = false;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
      // Bullet may store the box as either body of the manifold. Its normal points from B toward
      // A, so it already faces the capsule when the box is B and is negated otherwise; the point
      // is likewise taken from the box's side.
      const bool boxIsB = manifold->getBody1() == &boxObject;
      for (int k = 0; k < manifold->getNumContacts(); ++k) {
        const btManifoldPoint& p = manifold->getContactPoint(k);
        // The distance is read only once a contact has been found, so callers need not set it, and
        // it stays as it was when there is none.
        if (found && p.getDistance() >= distance) continue;
        found = true;
        distance = p.getDistance();
        normal = boxIsB ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
        onBox = boxIsB ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
      }
    }
    return found;
  }
};

// The nearest contact is the one Bullet's own convex test finds, in either order of the pair.
TEST(CapsuleBoxTest, NearestContactIsBulletsConvexTestsContact) {
  struct Case {
    const char* name;
    btTransform capsule, box;
  };
  const btQuaternion none = btQuaternion::getIdentity();
  // The capsule reaches 0.2 + 0.1 = 0.3 from its centre and the box top is at 0.25. Standing at
  // 0.55 it just touches, while at 0.9 a gap of 0.35 remains and no contact is expected. In the
  // sunk case the surface dips below the top but the inner segment stays above it.
  const Case cases[] = {
      {"standing on the top face", btTransform(none, {0.1f, 0.55f, 0.2f}), btTransform(none, {0, 0, 0})},
      {"tilted over the top face", btTransform(btQuaternion({0, 0, 1}, 0.6f), {0.2f, 0.5f, 0}), btTransform(none, {0, 0, 0})},
      {"over a rounded edge", btTransform(btQuaternion({1, 0, 0}, 1.2f), {0.55f, 0.32f, 0.1f}), btTransform(none, {0, 0, 0})},
      {"next to a corner", btTransform(btQuaternion({1, 1, 0}, 0.7f), {0.62f, 0.3f, 0.85f}), btTransform(none, {0, 0, 0})},
      {"against a turned box", btTransform(none, {0.0f, 0.57f, 0.0f}), btTransform(btQuaternion({0, 1, 1}, 0.5f), {0, 0, 0})},
      {"out of reach", btTransform(none, {0.0f, 0.9f, 0.0f}), btTransform(none, {0, 0, 0})},
      {"a little sunk into the face", btTransform(btQuaternion({0, 0, 1}, 1.4f), {0, 0.34f, 0}), btTransform(none, {0, 0, 0})},
  };
  for (const Case& c : cases) {
    for (bool boxFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (boxFirst ? ", box first" : ", capsule first"));
      Pair ours(true, boxFirst, c.capsule, c.box), bullet(false, boxFirst, c.capsule, c.box);
      btScalar d1 = 0, d2 = 0;
      btVector3 n1(0, 0, 0), n2(0, 0, 0), p1(0, 0, 0), p2(0, 0, 0);
      const bool theirs = bullet.Nearest(d2, n2, p2);
      ASSERT_EQ(ours.Nearest(d1, n1, p1), theirs);
      EXPECT_EQ(theirs, std::string(c.name) != "out of reach");
      // Without a contact the outputs are still zero, and there is nothing to compare.
      if (!theirs) continue;
      EXPECT_NEAR(d1, d2, 2e-4f);
      EXPECT_GT(n1.dot(n2), 0.999f);
      EXPECT_LT((p1 - p2).length(), 5e-3f);
    }
  }
}

// Cores that meet are left to Bullet's penetration solver, which still pushes the capsule out.
TEST(CapsuleBoxTest, DeepPenetrationFallsBackToBulletsTest) {
  // The inner segment runs from y = -0.1 to 0.3 and so passes through the top face at 0.25,
  // leaving no separating gap to measure from.
  const btTransform capsule(btQuaternion::getIdentity(), {0.1f, 0.1f, 0});
  const btTransform box = btTransform::getIdentity();
  Pair ours(true, false, capsule, box), bullet(false, false, capsule, box);
  btScalar d1 = 0, d2 = 0;
  btVector3 n1(0, 0, 0), n2(0, 0, 0), p1(0, 0, 0), p2(0, 0, 0);
  ASSERT_TRUE(ours.Nearest(d1, n1, p1));
  ASSERT_TRUE(bullet.Nearest(d2, n2, p2));
  // The radius is 0.1, so a depth beyond that shows that the inner segment itself is inside the
  // box.
  EXPECT_LT(d1, -0.1f);
  EXPECT_NEAR(d1, d2, 1e-4f);
}

// A capsule lying on a floor rests on both its ends from the first contact on, level and still.
TEST(CapsuleBoxTest, ALyingCapsuleRestsOnBothEnds) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  engine::physics_detail::ConfigureCollision(dispatcher);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  btBoxShape floorShape(btVector3(20, 0.5f, 20));
  btCollisionObject floor;
  floor.setCollisionShape(&floorShape);
  // Half the floor's thickness is 0.5, so this puts its top at y = 0.
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
  world.addCollisionObject(&floor);
  btCapsuleShapeZ shape(0.07f, 0.3f);
  btVector3 inertia;
  shape.calculateLocalInertia(8, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(8, nullptr, &shape, inertia);
  // No motion state is given, so the body takes its start pose from here: 0.01 above its resting
  // height of 0.07, the radius.
  info.m_startWorldTransform.setOrigin({0, 0.08f, 0});
  btRigidBody body(info);
  // Keeps the body from falling asleep, so the stillness measured at the end comes from the
  // contacts.
  body.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&body);
  // With zero substeps allowed, Bullet advances by exactly the time passed, so this is one second
  // in 120 equal steps.
  for (int i = 0; i < 120; ++i) world.stepSimulation(1.0f / 120, 0, 1.0f / 120);
  ASSERT_EQ(dispatcher.getNumManifolds(), 1);
  btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(0);
  ASSERT_EQ(m->getNumContacts(), 2);
  std::vector<btScalar> ends;
  for (int k = 0; k < 2; ++k) ends.push_back(m->getContactPoint(k).getPositionWorldOnB().z());
  // The cylinder part is 0.3 long and centred on the origin, which puts the two contacts under the
  // cap centres at z = -0.15 and 0.15. They may come in either order, hence the min and max.
  EXPECT_NEAR(std::min(ends[0], ends[1]), -0.15f, 1e-3f);
  EXPECT_NEAR(std::max(ends[0], ends[1]), 0.15f, 1e-3f);
  EXPECT_NEAR(body.getWorldTransform().getOrigin().y(), 0.07f, 1e-3f);
  EXPECT_LT(body.getAngularVelocity().length(), 1e-3f);
  // Both are removed while the world is still alive, because they are destroyed before it.
  world.removeRigidBody(&body);
  world.removeCollisionObject(&floor);
}

}  // namespace

#pragma once
// Capsule against box contacts in closed form, for ragdoll bones on floors and crates.
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <btBulletCollisionCommon.h>

namespace engine::physics_detail {

// The closest points of a capsule's core segment and a box's core (its half extents less its
// margin), found exactly; the contact is the one Bullet's convex-convex test reports for the pair
// (a capsule's margin is its radius, a box's margin rounds its edges), plus the capsule's ends when
// they are within contact reach. When the cores meet, or the shapes are set up in a way this does
// not cover, it falls back to Bullet's test.
class CapsuleBoxAlgorithm : public btConvexConvexAlgorithm {
 public:
  // `ownsManifold`: made for this pair (a compound shape's children share their parent's).
  CapsuleBoxAlgorithm(btPersistentManifold* manifold, bool ownsManifold, const btCollisionAlgorithmConstructionInfo& ci,
                      const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                      btConvexPenetrationDepthSolver* pdSolver);
  ~CapsuleBoxAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* result) override;
  void getAllContactManifolds(btManifoldArray& manifolds) override;

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
  };

 private:
  btPersistentManifold* m_manifold;
  bool m_ownsManifold;
};

// Closest points between the segment from p to p + d and the box of half extents e centred on the
// origin (all in the box's frame). Returns the squared distance; `onSegment` and `onBox` get the points.
btScalar SegmentBoxClosest(const btVector3& p, const btVector3& d, const btVector3& e, btVector3& onSegment,
                           btVector3& onBox);

// Capsule-box pairs of this dispatcher go through CapsuleBoxAlgorithm.
void ConfigureCollision(btCollisionDispatcher& dispatcher);

}  // namespace engine::physics_detail

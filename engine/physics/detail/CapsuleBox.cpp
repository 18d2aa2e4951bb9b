#include "engine/physics/detail/CapsuleBox.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {

btScalar SegmentBoxClosest(const btVector3& p, const btVector3& d, const btVector3& e, btVector3& onSegment,
                           btVector3& onBox) {
  // The squared distance from the segment's point at t to the box is convex in t and quadratic
  // between the t where the segment crosses a face plane, so each piece is minimised exactly.
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  cuts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (btScalar side : {-e[i], e[i]}) {
      const btScalar t = (side - p[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  for (int i = 1; i < n; ++i) {  // a handful of values
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  btScalar best = SIMD_INFINITY, bestT = 0;
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar lo = cuts[k], hi = cuts[k + 1];
    const btScalar mid = (lo + hi) / 2;
    // Which side of the box each axis is on over this piece.
    btScalar num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = p[i] + mid * d[i];
      const btScalar face = x > e[i] ? e[i] : (x < -e[i] ? -e[i] : x);
      if (face == x) continue;
      num -= d[i] * (p[i] - face);
      den += d[i] * d[i];
    }
    const btScalar t = den > 0 ? std::clamp(num / den, lo, hi) : lo;
    btScalar dist = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = p[i] + t * d[i];
      const btScalar out = x > e[i] ? x - e[i] : (x < -e[i] ? x + e[i] : 0);
      dist += out * out;
    }
    if (dist < best) {
      best = dist;
      bestT = t;
    }
  }
  onSegment = p + d * bestT;
  for (int i = 0; i < 3; ++i) onBox[i] = std::clamp(onSegment[i], -e[i], e[i]);
  onBox[3] = 0;
  return best;
}

CapsuleBoxAlgorithm::CapsuleBoxAlgorithm(btPersistentManifold* manifold, bool ownsManifold,
                                         const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                         btConvexPenetrationDepthSolver* pdSolver)
    // Bullet's test is handed the same manifold, so both kinds of contact land in one place.
    : btConvexConvexAlgorithm(manifold, ci, a, b, pdSolver, 0, 3), m_manifold(manifold), m_ownsManifold(ownsManifold) {}

CapsuleBoxAlgorithm::~CapsuleBoxAlgorithm() {
  if (m_ownsManifold) m_dispatcher->releaseManifold(m_manifold);
}

void CapsuleBoxAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  if (m_ownsManifold) manifolds.push_back(m_manifold);
}

namespace {

// Cores closer than this are left to Bullet's penetration solver.
constexpr btScalar kMinCoreGap = btScalar(1e-4);

}  // namespace

void CapsuleBoxAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                           const btDispatcherInfo& info, btManifoldResult* result) {
  const bool capsuleFirst = a->getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE;
  const btCollisionObjectWrapper* capsuleWrap = capsuleFirst ? a : b;
  const btCollisionObjectWrapper* boxWrap = capsuleFirst ? b : a;
  const auto* capsule = static_cast<const btCapsuleShape*>(capsuleWrap->getCollisionShape());
  const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
  const btVector3& core = box->getHalfExtentsWithoutMargin();
  const btScalar radius = capsule->getRadius();
  const bool covered = capsule->getShapeType() == CAPSULE_SHAPE_PROXYTYPE &&
                       box->getShapeType() == BOX_SHAPE_PROXYTYPE && core.x() >= 0 && core.y() >= 0 &&
                       core.z() >= 0 && std::fabs(capsule->getMargin() - radius) <= radius * btScalar(1e-5);
  if (covered) {
    const btTransform& boxPose = boxWrap->getWorldTransform();
    const btTransform& capsulePose = capsuleWrap->getWorldTransform();
    btVector3 half(0, 0, 0);
    half[capsule->getUpAxis()] = capsule->getHalfHeight();
    const btTransform toBox = boxPose.inverse() * capsulePose;
    const btVector3 p = toBox(-half);
    const btVector3 d = toBox(half) - p;
    btVector3 onSegment, onBox;
    const btScalar gap2 = SegmentBoxClosest(p, d, core, onSegment, onBox);
    if (gap2 > kMinCoreGap * kMinCoreGap) {
      const btScalar margin = box->getMargin();
      result->setPersistentManifold(m_manifold);
      auto add = [&](const btVector3& segmentPoint, const btVector3& boxPoint, btScalar length) {
        const btVector3 n = boxPose.getBasis() * ((segmentPoint - boxPoint) / length);  // from the box toward the capsule
        const btScalar distance = length - radius - margin;
        if (capsuleFirst) {
          result->addContactPoint(n, boxPose(boxPoint) + n * margin, distance);
        } else {
          result->addContactPoint(-n, boxPose(segmentPoint) - n * radius, distance);
        }
      };
      add(onSegment, onBox, btSqrt(gap2));
      // A capsule lying along a face would meet it at one end only, and rock until the manifold
      // caught up; its ends in reach are contacts too, as the manifold would gather them over steps.
      const btScalar reach = m_manifold->getContactBreakingThreshold() + radius + margin;
      for (const btVector3& end : {p, p + d}) {
        if ((end - onSegment).length2() < reach * reach * btScalar(0.01)) continue;  // the same contact
        btVector3 onFace;
        for (int i = 0; i < 3; ++i) onFace[i] = std::clamp(end[i], -core[i], core[i]);
        onFace[3] = 0;
        const btScalar length2 = (end - onFace).length2();
        if (length2 > kMinCoreGap * kMinCoreGap && length2 < reach * reach) add(end, onFace, btSqrt(length2));
      }
      if (m_ownsManifold) result->refreshContactPoints();
      return;
    }
  }
  btConvexConvexAlgorithm::processCollision(a, b, info, result);
  // As Bullet does for a manifold of the pair's own (the base class sees this one as lent to it).
  if (m_ownsManifold) result->refreshContactPoints();
}

btCollisionAlgorithm* CapsuleBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
  // The penetration solver Bullet's default configuration uses; it keeps no state.
  static btGjkEpaPenetrationDepthSolver epa;
  const bool own = ci.m_manifold == nullptr;
  btPersistentManifold* manifold =
      own ? ci.m_dispatcher1->getNewManifold(a->getCollisionObject(), b->getCollisionObject()) : ci.m_manifold;
  // Larger than the dispatcher's pooled algorithms may be; the dispatcher frees either kind.
  void* mem = btAlignedAlloc(sizeof(CapsuleBoxAlgorithm), 16);
  return new (mem) CapsuleBoxAlgorithm(manifold, own, ci, a, b, &epa);
}

void ConfigureCollision(btCollisionDispatcher& dispatcher) {
  static CapsuleBoxAlgorithm::CreateFunc create;
  dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &create);
}

}  // namespace engine::physics_detail

/*
 * Answers a yes-or-no ray question by letting Bullet walk the ray with a callback that filters
 * twice. Whole objects are dropped before their shapes are tested, then each reported hit is
 * checked by its own collider. The first hit that passes both ends the search, so it need not be
 * the nearest.
 */
#include "engine/physics/Probes.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/detail/Access.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {

using physics_detail::BodyRecord;
using physics_detail::ObjRecord;
using physics_detail::SceneImpl;
using physics_detail::StaticRecord;
using physics_detail::ToBt;

// A null on either side counts as outside, so a null hierarchy excludes nothing.
bool Within(const Transform* t, const Transform* hierarchy) { return t && hierarchy && t->IsChildOf(hierarchy); }

struct FirstOther : btCollisionWorld::RayResultCallback {
  explicit FirstOther(const Transform* h) : hierarchy(h) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (found) return false;
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    auto* rec = static_cast<const ObjRecord*>(o->getUserPointer());
    if (!rec || rec->kind == ObjRecord::Kind::Trigger) return false;  // no collider to report, or not solid
    // Every collider of a body sits on its object or below it.
    if (rec->kind == ObjRecord::Kind::Body) return !Within(static_cast<const BodyRecord*>(rec)->transform, hierarchy);
    const Collider* c = static_cast<const StaticRecord*>(rec)->collider;
    return !c || !Within(c->transform(), hierarchy);
  }
  // The second check is needed when `hierarchy` sits below a body's object: the body passes
  // needsCollision, yet the child collider hit may still be excluded.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const Collider* c = SceneImpl::ColliderOf(r.m_collisionObject, child);
    // Returning the fraction unchanged keeps the ray at full length, so colliders behind an
    // excluded one are still found.
    if (!c || Within(c->transform(), hierarchy)) return m_closestHitFraction;
    found = true;
    m_collisionObject = r.m_collisionObject;
    m_closestHitFraction = 0;  // the rest of the ray is not searched
    return 0;
  }
  const Transform* hierarchy;
  bool found = false;
};

}  // namespace

bool RayMeetsOtherThan(PhysicsScene& scene, Vector3 origin, Vector3 direction, float maxDistance,
                       const Transform* hierarchy) {
  // NaN must be refused here, as the isfinite test below would turn it into a 1e6 ray.
  if (!origin.IsFinite() || !direction.IsFinite() || direction.sqrMagnitude() < 1e-12f || std::isnan(maxDistance)) {
    return false;
  }
  SceneImpl& impl = physics_detail::Access::Impl(scene);
  impl.SyncStructure();
  const Vector3 dir = direction.normalized();
  const float dist = std::isfinite(maxDistance) ? std::max(0.0f, maxDistance) : 1e6f;
  FirstOther cb(hierarchy);
  impl.world().rayTest(ToBt(origin), ToBt(origin + dir * dist), cb);
  return cb.found;
}

}  // namespace engine

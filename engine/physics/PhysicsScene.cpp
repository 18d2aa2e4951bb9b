#include "engine/physics/PhysicsScene.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/BulletScene.h"
#include "engine/physics/detail/SlerpDriveConstraint.h"
#include "engine/physics/detail/CapsuleBox.h"
#include "engine/physics/detail/ConeTwistLimit.h"
#include "engine/physics/detail/PairDispatcher.h"
#include "engine/physics/detail/Prefetch.h"
#include "engine/physics/detail/SolverSetup.h"
#include "engine/physics/detail/SolverWorld.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"

namespace engine {

using physics_detail::BodyRecord;
using physics_detail::BodySettings;
using physics_detail::JointSettings;
using physics_detail::ShapeSettings;
using physics_detail::SlerpDriveConstraint;
using physics_detail::ContactPair;
using physics_detail::FromBt;
using physics_detail::JointRecord;
using physics_detail::ObjRecord;
using physics_detail::Prefetch;
using physics_detail::PrefetchBytes;
using physics_detail::PrefetchSpan;
using physics_detail::kBodiesPerChunk;
using physics_detail::SceneImpl;
using physics_detail::StaticRecord;
using physics_detail::ToBt;

namespace {

struct GlobalSettings {
  Vector3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;
  bool autoSimulation = false;
  int solverIterations = 12;
  int threads = physics_detail::StepThreads::DefaultCount();
  std::array<std::uint32_t, 32> matrix;  // bit b of row a: layers a and b collide
  GlobalSettings() { matrix.fill(0xffffffffu); }
};

GlobalSettings& Settings() {
  static GlobalSettings s;
  return s;
}

// Every physics scene alive, so that global changes reach them.
std::vector<SceneImpl*>& AllScenes() {
  static std::vector<SceneImpl*> v;
  return v;
}

struct WorldPhysics {
  std::unique_ptr<PhysicsScene> main;
  int hook = 0;
  int restHook = 0;
};

// The behaviours of an object that take contact and joint messages (the
// physics parts themselves take none), found once per change of its
// components: a contact then costs what its receivers cost, not a walk over
// every component of both objects.
const std::vector<Behaviour*>& Receivers(GameObject* go) {
  struct Entry {
    std::uint64_t version = 0;
    std::vector<Behaviour*> list;
  };
  static std::unordered_map<const GameObject*, Entry> cache;
  static const TypeInfo& behaviour = Behaviour::StaticType();
  static const TypeInfo& body = Rigidbody::StaticType();
  static const TypeInfo& collider = Collider::StaticType();
  static const TypeInfo& joint = Joint::StaticType();
  // Versions are unique, so entries of objects gone only cost memory; drop them now and then.
  if (cache.size() > 16384) cache.clear();
  Entry& e = cache[go];
  if (e.version != go->componentsVersion() || e.version == 0) {
    e.version = go->componentsVersion();
    e.list.clear();
    for (auto& c : go->components()) {
      const TypeInfo& t = c->GetType();
      if (!t.IsA(behaviour) || t.IsA(body) || t.IsA(collider) || t.IsA(joint)) continue;
      e.list.push_back(static_cast<Behaviour*>(c.get()));
    }
  }
  return e.list;
}

// Calls f on each active, enabled receiver of a and then of b.
template <class F>
void ForEachReceiver(GameObject* a, GameObject* b, F&& f) {
  auto visit = [&f](GameObject* go) {
    // A receiver may add components: walk a copy (on the stack for the usual
    // few). Removal waits for the end of the frame.
    const std::vector<Behaviour*>& found = Receivers(go);
    constexpr std::size_t kOnStack = 16;
    std::array<Behaviour*, kOnStack> local;
    std::vector<Behaviour*> spilled;
    Behaviour* const* list = local.data();
    const std::size_t n = found.size();
    if (n <= kOnStack) {
      std::copy(found.begin(), found.end(), local.begin());
    } else {
      spilled = found;
      list = spilled.data();
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (list[i]->isActiveAndEnabled()) f(list[i]);
    }
  };
  if (a) visit(a);
  if (b && b != a) visit(b);
}

// Whether an active, enabled receiver on a or b (either may be none) hears `m`.
bool AnyHears(GameObject* a, GameObject* b, Behaviour::Message m) {
  auto hears = [m](GameObject* go) {
    for (Behaviour* beh : Receivers(go)) {
      if (beh->Hears(m) && beh->isActiveAndEnabled()) return true;
    }
    return false;
  };
  return (a && hears(a)) || (b && b != a && hears(b));
}

// Two pointers as one key, for the maps a contact dispatch keeps for one step.
struct PtrPair {
  const void* a = nullptr;
  const void* b = nullptr;
  bool operator==(const PtrPair&) const = default;
};

// An open-addressing map from pointer pairs, emptied each step without giving
// back its room (the node maps it replaces cost an allocation per entry).
template <class Value>
class StepMap {
 public:
  void Clear() {
    if (++stamp_ == 0) {  // wrapped: every slot's stamp would look current
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
    count_ = 0;
  }
  // The entry for `key`, value-initialised when just added; valid until the next Insert.
  std::pair<Value*, bool> Insert(PtrPair key) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s.key = key;
        s.value = Value{};
        s.stamp = stamp_;
        ++count_;
        return {&s.value, true};
      }
      if (s.key == key) return {&s.value, false};
    }
  }
  const Value* Find(PtrPair key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.stamp != stamp_) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

 private:
  struct Slot {
    PtrPair key;
    Value value{};
    unsigned stamp = 0;
  };
  static std::size_t Hash(PtrPair k) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.a) * 0x9E3779B97F4A7C15ull ^
                      reinterpret_cast<std::uintptr_t>(k.b) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const unsigned live = stamp_;
    stamp_ = 1;
    count_ = 0;
    for (const Slot& s : old) {
      if (s.stamp == live) *Insert(s.key).first = s.value;
    }
  }
  std::vector<Slot> slots_;
  unsigned stamp_ = 1;
  std::size_t count_ = 0;
};

constexpr btScalar kJointErp = 0.8f;
// sqrt(0.6): the default friction, as Bullet multiplies the two objects' values.
constexpr btScalar kDefaultFrictionRoot = 0.7745967f;

// On the matrix itself: turning it into a quaternion costs a square root.
bool IsFinite(const btTransform& t) {
  const btVector3& o = t.getOrigin();
  const btMatrix3x3& m = t.getBasis();
  // A sum is finite only when every term is; the products keep NaN and infinity.
  const btScalar sum = o.x() + o.y() + o.z() + m[0].dot(m[0]) + m[1].dot(m[1]) + m[2].dot(m[2]);
  return std::isfinite(sum);
}

float Combine(PhysicMaterialCombine mode, float a, float b) {
  switch (mode) {
    case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum: return std::min(a, b);
    case PhysicMaterialCombine::Multiply: return a * b;
    case PhysicMaterialCombine::Maximum: return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

const PhysicMaterial& MaterialOf(const Collider* c) {
  static const PhysicMaterial defaults;
  return c && c->material() ? *c->material() : defaults;
}

// Friction and bounciness of a contact come from both colliders' materials.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                      const btCollisionObjectWrapper* w1, int, int index1) {
  const PhysicMaterial& a = MaterialOf(SceneImpl::ColliderOf(w0->getCollisionObject(), index0));
  const PhysicMaterial& b = MaterialOf(SceneImpl::ColliderOf(w1->getCollisionObject(), index1));
  // The stricter of the two combine modes wins, as Maximum > Multiply > Minimum > Average.
  auto pick = [](PhysicMaterialCombine x, PhysicMaterialCombine y) {
    return static_cast<int>(x) > static_cast<int>(y) ? x : y;
  };
  cp.m_combinedFriction = Combine(pick(a.frictionCombine, b.frictionCombine), a.dynamicFriction, b.dynamicFriction);
  cp.m_combinedRestitution = Combine(pick(a.bounceCombine, b.bounceCombine), a.bounciness, b.bounciness);
  return true;
}

// Local pose of a collider's shape relative to its body's frame, and the shape scale.
struct ShapePlace {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
};

ShapePlace PlaceIn(const Collider* c, Vector3 framePos, Quaternion frameRot) {
  const Transform* t = c->transform();
  Quaternion inv = Quaternion::Inverse(frameRot);
  Vector3 worldCenter = t->TransformPoint(c->center());
  return {inv * (worldCenter - framePos), Quaternion::Normalize(inv * t->rotation()), t->lossyScale()};
}

// World poses of bodies met in one pass over them, by body order. A bone's parent bone came a few
// bodies earlier, so a child's world pose follows from its parent's without walking up the hierarchy.
// Only poses whose whole chain of parents has unit scale are used so, where that shortcut is exact.
struct PassPose {
  const Transform* t = nullptr;
  Vector3 position;
  Quaternion rotation;
  bool known = false;  // its children may start from it
};

bool IsOne(Vector3 s) { return s.x == 1 && s.y == 1 && s.z == 1; }
bool ChainHasUnitScale(const Transform* t) {
  for (; t; t = t->parent()) {
    if (!IsOne(t->localScale())) return false;
  }
  return true;
}

// The pose of `parent` (the parent of body `i`'s object) when it is a body's met in this pass since
// body `first`. A parent that is not where the record last saw it asks for the parents to be found anew.
template <class Pose>
const Pose* ParentPose(const Pose* poses, int first, int i, const BodyRecord& r, const Transform* parent,
                       std::atomic<bool>& stale) {
  if (!parent) return nullptr;
  if (parent != r.parentSeen) {
    stale.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  const int pi = r.parentOrder;
  if (pi < first || pi >= i) return nullptr;  // not a body's, or not met in this pass
  const Pose& p = poses[pi];
  if (p.t != parent) {
    stale.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  return p.known ? &p : nullptr;
}

// Records the pose of `t` for its children.
void Keep(PassPose& out, const Transform* t, const PassPose* parent, Vector3 position, Quaternion rotation) {
  out.t = t;
  out.position = position;
  out.rotation = rotation;
  out.known = parent ? IsOne(t->localScale()) : ChainHasUnitScale(t);
}

// The world pose of `t`, through its parent's when that is known.
void ReadPose(const Transform* t, const PassPose* parent, Vector3& position, Quaternion& rotation) {
  if (parent) {
    position = parent->rotation * t->localPosition() + parent->position;
    rotation = parent->rotation * t->localRotation();
  } else {
    position = t->position();
    rotation = t->rotation();
  }
}

// Sets the world pose of `t`, as Transform::SetPositionAndRotation does.
void WritePose(Transform* t, const PassPose* parent, Vector3 position, Quaternion rotation) {
  if (!parent) {
    t->SetPositionAndRotation(position, rotation);
    return;
  }
  const Quaternion inv = Quaternion::Inverse(parent->rotation);
  t->SetLocalPosition(inv * (position - parent->position));
  t->SetLocalRotation(inv * rotation);  // normalised there
}

// The threads a scene's world steps on; its per-body passes use them too.
physics_detail::StepThreads& StepThreadsOf(btDiscreteDynamicsWorld& world) {
  return static_cast<physics_detail::SolverWorld&>(world).threads();
}

// The passes over the bodies chase pointers from each record to its components and Bullet body, which
// lie apart in memory; asking for a record, then its objects, then what those point to a few bodies
// ahead hides most of the wait.
constexpr int kRecordsAhead = 8, kObjectsAhead = 4, kFarObjectsAhead = 2;
// `settings`: also what the settings check reads, when every body is compared.
void PrefetchBodies(const std::vector<BodyRecord*>& bodies, int i, int end, bool settings = false) {
  if (i + kRecordsAhead < end) {
    // The part of the record the passes use (see BodyRecord).
    const BodyRecord* r = bodies[static_cast<std::size_t>(i + kRecordsAhead)];
    PrefetchSpan(&r->body, &r->good + 1);
  }
  if (i + kObjectsAhead < end) {
    const BodyRecord* r = bodies[static_cast<std::size_t>(i + kObjectsAhead)];
    r->transform->PrefetchPose();
    Prefetch(r->rb.get());
    Prefetch(&r->rb->getLinearVelocity());
    if (settings) {
      PrefetchBytes(r->body, sizeof(Rigidbody));
      Prefetch(r->builtShapes.data());
    }
  }
  if (settings && i + kFarObjectsAhead < end) {
    const BodyRecord* r = bodies[static_cast<std::size_t>(i + kFarObjectsAhead)];
    if (!r->builtShapes.empty()) r->builtShapes.front().PrefetchCollider();
  }
}

// A body's pose as read from Bullet for the write-back; its children start from it once written.
struct StagedPose : PassPose {
  enum State : unsigned char { kNone, kWrite, kBroken } state = kNone;
  const Transform* root = nullptr;  // of the body's object
};
// Runs of bodies under one root per chunk of the write-back (a ragdoll is one run).
constexpr int kRunsPerChunk = 8;

std::uint64_t Mix(std::uint64_t h, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) {
    h ^= (bits >> (8 * i)) & 0xffu;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

namespace physics_detail {

float ScaledVolume(const Collider& c, Vector3 s) {
  Vector3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  return c.LocalVolume() * a.x * a.y * a.z;
}

std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vector3 scale) {
  Vector3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    Vector3 h = Vector3::Scale(box->size(), s) * 0.5f;
    return std::make_unique<btBoxShape>(btVector3(std::max(h.x, 1e-4f), std::max(h.y, 1e-4f), std::max(h.z, 1e-4f)));
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    float r = sphere->radius() * std::max(s.x, std::max(s.y, s.z));
    return std::make_unique<btSphereShape>(std::max(r, 1e-4f));
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    int d = std::clamp(cap->direction(), 0, 2);
    float along = d == 0 ? s.x : (d == 1 ? s.y : s.z);
    float across = d == 0 ? std::max(s.y, s.z) : (d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    float r = std::max(cap->radius() * across, 1e-4f);
    float cyl = std::max(cap->height() * along - 2 * r, 0.0f);
    if (d == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
    if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
    return std::make_unique<btCapsuleShape>(r, cyl);
  }
  if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
    if (!mesh->convex() || mesh->points().size() < 4) {
      Debug::LogWarning("mesh collider on \"" + c.gameObject()->name() +
                        "\" needs convex on and at least 4 points; it does not collide");
      return nullptr;
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (Vector3 p : mesh->points()) hull->addPoint(ToBt(Vector3::Scale(p, scale)), false);
    hull->optimizeConvexHull();
    // Hulls grow by their margin; keep it to a few millimetres.
    hull->setMargin(0.005f);
    hull->recalcLocalAabb();
    return hull;
  }
  return nullptr;
}

BodyRecord::~BodyRecord() = default;

void BodyRecord::TakeStepSettings(const Rigidbody& b) {
  useGravity = b.useGravity();
  drag = b.drag();
  angularDrag = b.angularDrag();
  maxAngularVelocity = b.maxAngularVelocity();
}
JointRecord::~JointRecord() = default;

// New pairs of two moving bodies wait while the scene holds this many pairs,
// so a heap of bodies on one spot costs a bounded step and bounded memory;
// they form once earlier pairs part. Pairs with static and kinematic objects
// always form, so nothing falls through the floor.
class PairBudget : public btOverlapFilterCallback {
 public:
  static constexpr int kMaxPairs = 8192;
  btOverlappingPairCache* cache = nullptr;
  mutable bool refused = false;

  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask)) {
      return false;
    }
    auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    // Two static colliders never meet (the parts of one wall least of all).
    if (oa && ob && oa->isStaticObject() && ob->isStaticObject()) return false;
    if (!cache || cache->getNumOverlappingPairs() < kMaxPairs) return true;
    if (!oa || !ob || oa->isStaticOrKinematicObject() || ob->isStaticOrKinematicObject()) return true;
    refused = true;
    return false;
  }
};

SceneImpl::SceneImpl(PhysicsScene& o) : owner(o) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  auto dispatcher = std::make_unique<physics_detail::PairDispatcher>(config_.get());
  physics_detail::PairDispatcher& pairs = *dispatcher;
  dispatcher_ = std::move(dispatcher);
  physics_detail::ConfigureCollision(*dispatcher_);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  pairBudget_ = std::make_unique<PairBudget>();
  pairBudget_->cache = broadphase_->getOverlappingPairCache();
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(pairBudget_.get());
  solver_ = std::make_unique<physics_detail::RowSolver>();
  auto world = std::make_unique<physics_detail::SolverWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                             config_.get());
  // One solver more for each thread after the first; the world's own is the first thread's.
  world->SetSolverMaker([] { return std::make_unique<physics_detail::RowSolver>(); });
  world->SetThreadCount(Settings().threads);
  pairs.SetThreads(&world->threads());
  world_ = std::move(world);
  gravity = Settings().gravity;
  solverIterations = Settings().solverIterations;
  world_->setGravity(ToBt(gravity));
  world_->getSolverInfo().m_numIterations = solverIterations;
  physics_detail::ConfigureSolver(*world_);
  gContactAddedCallback = CombineMaterials;
  AllScenes().push_back(this);
}

BodySettings BodySettings::Of(const Rigidbody& b) {
  return {b.mass(), b.isKinematic(), b.automaticCenterOfMass(), b.centerOfMass(), b.collisionDetectionMode(),
          b.gameObject()->layer()};
}

bool BodySettings::Matches(const Rigidbody& b, bool layers) const {
  return SameBits(b.mass(), mass) && b.isKinematic() == kinematic &&
         b.automaticCenterOfMass() == automaticCenterOfMass && SameBits(b.centerOfMass(), centerOfMass) &&
         b.collisionDetectionMode() == collisionDetectionMode && (!layers || b.gameObject()->layer() == layer);
}

ShapeSettings ShapeSettings::Of(const Collider& c) {
  ShapeSettings s;
  s.collider = &c;
  s.center = c.center();
  s.trigger = c.isTrigger();
  s.material = c.material();
  s.layer = c.gameObject()->layer();
  const TypeInfo& type = c.GetType();
  if (&type == &BoxCollider::StaticType()) {
    s.shape = Shape::Box;
    s.size = static_cast<const BoxCollider&>(c).size();
  } else if (&type == &SphereCollider::StaticType()) {
    s.shape = Shape::Sphere;
    s.size.x = static_cast<const SphereCollider&>(c).radius();
  } else if (&type == &CapsuleCollider::StaticType()) {
    const auto& cap = static_cast<const CapsuleCollider&>(c);
    s.shape = Shape::Capsule;
    s.size = {cap.radius(), cap.height(), 0};
    s.direction = cap.direction();
  } else if (&type == &MeshCollider::StaticType()) {
    const auto& mesh = static_cast<const MeshCollider&>(c);
    s.shape = Shape::Mesh;
    s.points = mesh.points();
    s.convex = mesh.convex();
  }
  return s;
}

void ShapeSettings::PrefetchCollider() const {
  // The shape's own fields follow the collider's and end the object.
  switch (shape) {
    case Shape::Capsule: PrefetchBytes(collider, sizeof(CapsuleCollider)); break;
    case Shape::Box: PrefetchBytes(collider, sizeof(BoxCollider)); break;
    case Shape::Sphere: PrefetchBytes(collider, sizeof(SphereCollider)); break;
    case Shape::Mesh: PrefetchBytes(collider, sizeof(MeshCollider)); break;
    case Shape::Other: PrefetchBytes(collider, sizeof(Collider)); break;
  }
}

bool ShapeSettings::Matches(const Collider& c, bool layers) const {
  ZV_ASSERT(&c == collider, "shape settings compared with another collider");
  if (!SameBits(c.center(), center) || c.isTrigger() != trigger || (layers && c.gameObject()->layer() != layer) ||
      c.material() != material) {
    return false;
  }
  switch (shape) {
    case Shape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return SameBits(cap.radius(), size.x) && SameBits(cap.height(), size.y) && cap.direction() == direction;
    }
    case Shape::Box: return SameBits(static_cast<const BoxCollider&>(c).size(), size);
    case Shape::Sphere: return SameBits(static_cast<const SphereCollider&>(c).radius(), size.x);
    case Shape::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(c);
      const std::vector<Vector3>& now = mesh.points();
      if (mesh.convex() != convex || now.size() != points.size()) return false;
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (!SameBits(now[i], points[i])) return false;
      }
      return true;
    }
    case Shape::Other: return true;
  }
  return true;
}

JointSettings JointSettings::Of(const Joint& j, const ConfigurableJoint* cj) {
  JointSettings s;
  s.connected = j.connectedBody().get();
  s.anchor = j.anchor();
  s.connectedAnchor = j.connectedAnchor();
  s.axis = j.axis();
  s.autoConfigureConnectedAnchor = j.autoConfigureConnectedAnchor();
  s.breakable = std::isfinite(j.breakForce()) || std::isfinite(j.breakTorque());
  s.enableCollision = j.enableCollision();
  if (cj) {
    s.secondaryAxis = cj->secondaryAxis();
    s.motion = {cj->xMotion(),        cj->yMotion(),        cj->zMotion(),
                cj->angularXMotion(), cj->angularYMotion(), cj->angularZMotion()};
    s.linearLimit = cj->linearLimit();
    s.lowAngularXLimit = cj->lowAngularXLimit();
    s.highAngularXLimit = cj->highAngularXLimit();
    s.angularYLimit = cj->angularYLimit();
    s.angularZLimit = cj->angularZLimit();
    s.drive = cj->slerpDrive();
    s.targetRotation = cj->targetRotation();
  }
  return s;
}

namespace {

bool SameLimit(const SoftJointLimit& a, const SoftJointLimit& b) {
  return SameBits(a.limit, b.limit) && SameBits(a.bounciness, b.bounciness) &&
         SameBits(a.contactDistance, b.contactDistance);
}

bool SameDriveBits(const JointDrive& a, const JointDrive& b) {
  return SameBits(a.positionSpring, b.positionSpring) && SameBits(a.positionDamper, b.positionDamper) &&
         SameBits(a.maximumForce, b.maximumForce);
}

}  // namespace

bool JointSettings::Matches(const Joint& j, const ConfigurableJoint* cj) const {
  // The drive's target changes most often, so it is looked at first.
  if (cj && (!SameBits(cj->targetRotation(), targetRotation) || !SameDriveBits(cj->slerpDrive(), drive))) return false;
  if (j.connectedBody().get() != connected || !SameBits(j.anchor(), anchor) || !SameBits(j.axis(), axis) ||
      !SameBits(j.connectedAnchor(), connectedAnchor) ||
      j.autoConfigureConnectedAnchor() != autoConfigureConnectedAnchor || j.enableCollision() != enableCollision ||
      (std::isfinite(j.breakForce()) || std::isfinite(j.breakTorque())) != breakable) {
    return false;
  }
  if (!cj) return true;
  return SameBits(cj->secondaryAxis(), secondaryAxis) && cj->xMotion() == motion[0] && cj->yMotion() == motion[1] &&
         cj->zMotion() == motion[2] && cj->angularXMotion() == motion[3] && cj->angularYMotion() == motion[4] &&
         cj->angularZMotion() == motion[5] && SameLimit(cj->linearLimit(), linearLimit) &&
         SameLimit(cj->lowAngularXLimit(), lowAngularXLimit) && SameLimit(cj->highAngularXLimit(), highAngularXLimit) &&
         SameLimit(cj->angularYLimit(), angularYLimit) && SameLimit(cj->angularZLimit(), angularZLimit);
}

bool JointSettings::SameFrame(const JointSettings& o) const {
  return connected == o.connected && SameBits(anchor, o.anchor) && SameBits(connectedAnchor, o.connectedAnchor) &&
         SameBits(axis, o.axis) && SameBits(secondaryAxis, o.secondaryAxis) &&
         autoConfigureConnectedAnchor == o.autoConfigureConnectedAnchor;
}

bool JointSettings::SameLimits(const JointSettings& o) const {
  return breakable == o.breakable && enableCollision == o.enableCollision && motion == o.motion &&
         SameLimit(linearLimit, o.linearLimit) && SameLimit(lowAngularXLimit, o.lowAngularXLimit) &&
         SameLimit(highAngularXLimit, o.highAngularXLimit) && SameLimit(angularYLimit, o.angularYLimit) &&
         SameLimit(angularZLimit, o.angularZLimit);
}

bool JointSettings::SameDrive(const JointSettings& o) const { return SameDriveBits(drive, o.drive); }

namespace {

bool DriveIsValid(const JointDrive& d) {
  return std::isfinite(d.positionSpring) && std::isfinite(d.positionDamper) && !std::isnan(d.maximumForce) &&
         d.positionSpring >= 0 && d.positionDamper >= 0 && d.maximumForce >= 0;
}

bool DriveIsOn(const JointDrive& d) { return d.positionSpring > 0 || d.positionDamper > 0; }

}  // namespace

SceneImpl::~SceneImpl() {
  std::erase(AllScenes(), this);
  // Components outliving their scene lose their records, not their settings.
  for (JointRecord* r : joints) {
    TakeOutJoint(*r);
    r->joint->scene_ = nullptr;
    r->joint->handle_ = {};
  }
  for (BodyRecord* r : bodies) {
    RemoveBodyFromWorld(*r);
    r->body->scene_ = nullptr;
    r->body->handle_ = {};
  }
  for (Collider* c : colliders) {
    c->scene_ = nullptr;
    c->builtInto_ = {};
  }
  for (auto& s : statics) {
    if (s->inWorld) world_->removeCollisionObject(s->object.get());
  }
  // Joints go before the bodies they hold.
  for (JointRecord* r : joints) jointPool_.Free(r->handle);
  joints.clear();
  for (BodyRecord* r : bodies) bodyPool_.Free(r->handle);
  bodies.clear();
}

Collider* SceneImpl::ColliderOf(const btCollisionObject* obj, int childIndex) {
  auto* rec = static_cast<ObjRecord*>(obj->getUserPointer());
  if (!rec) return nullptr;
  if (rec->kind == ObjRecord::Kind::Body) {
    // A body with one shape uses it directly: no child index then.
    auto* b = static_cast<BodyRecord*>(rec);
    if (childIndex >= 0 && childIndex < static_cast<int>(b->colliders.size())) return b->colliders[childIndex];
    return b->colliders.empty() ? nullptr : b->colliders.front();
  }
  return static_cast<StaticRecord*>(rec)->collider;
}

// ---- registration --------------------------------------------------------------

void SceneImpl::AddBody(Rigidbody* body) {
  if (Body(body->handle_)) return;  // already here
  auto [r, handle] = bodyPool_.Make();
  r->handle = handle;
  r->body = body;
  r->transform = body->transform();
  r->order = bodies.size();
  body->handle_ = r->handle;
  bodies.push_back(r);
  parentsStale_ = true;
  runsFor_ = -1;
  MarkBodyDirty(*r);
  // Colliders below it that were static (or in a parent's body) now move with it.
  staticsDirty_ = true;
  if (Transform* p = r->transform->parent()) {
    if (auto* parentBody = p->gameObject()->GetComponentInParent<Rigidbody>()) MarkBodyDirty(parentBody);
  }
}

void SceneImpl::RemoveBody(Rigidbody* body) {
  BodyRecord* r = Body(body->handle_);
  if (!r) return;
  ZV_ASSERT(r->body == body && bodies[r->order] == r, "a body's record is out of place");
  // Joints on or to this body let go of its Bullet body first.
  if (r->rb) {
    for (JointRecord* j : joints) {
      if (j->builtA == r->rb.get() || j->builtB == r->rb.get()) {
        DropJointConstraints(*j);
        MarkJointDirty(*j);
      }
    }
  }
  // Its colliders fall to a parent's body or become static.
  for (Collider* c : r->colliders) {
    if (c) MarkBodyDirty(c->attachedRigidbody());
  }
  for (const ShapeSettings& s : r->builtShapes) const_cast<Collider*>(s.collider)->builtInto_ = {};
  RemoveBodyFromWorld(*r);
  bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(r->order));
  for (std::size_t i = r->order; i < bodies.size(); ++i) bodies[i]->order = i;
  std::erase(moving_, r);
  if (r->listed) std::erase(changedBodies_, r);
  parentsStale_ = true;
  runsFor_ = -1;
  bodyPool_.Free(r->handle);
  body->handle_ = {};
  staticsDirty_ = true;
}

void SceneImpl::AddCollider(Collider* c) {
  if (c->sceneIndex_ < colliders.size() && colliders[c->sceneIndex_] == c) return;
  c->sceneIndex_ = colliders.size();
  colliders.push_back(c);
  Rigidbody* rb = c->attachedRigidbody();
  if (c->isTrigger() || !rb) {
    staticsDirty_ = true;
  } else {
    MarkBodyDirty(rb);
  }
}

void SceneImpl::RemoveCollider(Collider* c) {
  if (c->sceneIndex_ >= colliders.size() || colliders[c->sceneIndex_] != c) return;
  colliders.erase(colliders.begin() + static_cast<std::ptrdiff_t>(c->sceneIndex_));
  for (std::size_t i = c->sceneIndex_; i < colliders.size(); ++i) colliders[i]->sceneIndex_ = i;
  for (auto& s : statics) {
    if (s->collider == c) {
      if (s->inWorld) world_->removeCollisionObject(s->object.get());
      s->inWorld = false;
      s->collider = nullptr;
    }
  }
  std::erase_if(statics, [](const std::unique_ptr<StaticRecord>& s) { return s->collider == nullptr; });
  // A body holding its shape is rebuilt before anyone uses it again.
  if (BodyRecord* r = Body(c->builtInto_)) {
    for (auto& rc : r->colliders) {
      if (rc == c) rc = nullptr;
    }
    std::erase_if(r->builtShapes, [c](const ShapeSettings& s) { return s.collider == c; });
    r->receiversFound = false;  // its object may go with it
    r->heardOn.clear();
    MarkBodyDirty(*r);
  }
  c->builtInto_ = {};
}

void SceneImpl::AddJoint(Joint* j) {
  if (JointOf(j->handle_)) return;
  auto [r, handle] = jointPool_.Make();
  r->handle = handle;
  r->joint = j;
  r->configurable = dynamic_cast<ConfigurableJoint*>(j);
  r->order = joints.size();
  j->handle_ = r->handle;
  joints.push_back(r);
  MarkJointDirty(*r);
}

void SceneImpl::RemoveJoint(Joint* j) {
  JointRecord* r = JointOf(j->handle_);
  if (!r) return;
  ZV_ASSERT(r->joint == j && joints[r->order] == r, "a joint's record is out of place");
  TakeOutJoint(*r);
  // Off every list before its record goes, so no step looks at a freed record.
  if (r->changes) std::erase(changedJoints_, r);
  if (r->onBreakable) std::erase(breakableJoints_, r);
  if (r->onWaiting) std::erase(waitingJoints_, r);
  joints.erase(joints.begin() + static_cast<std::ptrdiff_t>(r->order));
  for (std::size_t i = r->order; i < joints.size(); ++i) joints[i]->order = i;
  jointPool_.Free(r->handle);
  j->handle_ = {};
}

void SceneImpl::MarkBodyDirty(Rigidbody* b) {
  if (!b) return;
  if (BodyRecord* r = Body(b->handle_)) MarkBodyDirty(*r);
}

void SceneImpl::MarkBodyDirty(BodyRecord& r) {
  r.dirty = true;
  anyBodyDirty_ = true;
}

void SceneImpl::MarkJointDirty(JointRecord& r) {
  r.dirty = true;
  anyJointDirty_ = true;
}

void SceneImpl::NoteJointChange(JointRecord& r, unsigned char change) {
  if (r.dirty) return;  // built from its values at the next step anyway
  if (!r.changes) changedJoints_.push_back(&r);
  r.changes |= change;
}

void SceneImpl::NoteBodyChanged(BodyRecord& r) {
  if (r.listed) return;
  r.listed = true;
  changedBodies_.push_back(&r);
}

void SceneImpl::NoteColliderChanged(const Collider& c) {
  // A collider in no body's shape is a static or trigger, or waits for a body that builds it anyway.
  if (BodyRecord* r = Body(c.builtInto_)) {
    NoteBodyChanged(*r);
  } else {
    staticsChanged_ = true;
  }
}

void SceneImpl::ClearChangedBodies() {
  for (BodyRecord* r : changedBodies_) r->listed = false;
  changedBodies_.clear();
}

void SceneImpl::MarkEverythingDirty() {
  for (BodyRecord* r : bodies) MarkBodyDirty(*r);
  for (JointRecord* r : joints) MarkJointDirty(*r);
  staticsDirty_ = true;
}

// ---- settings written since the last build -----------------------------------------

// What a body's settings check found.
enum BodyChange : unsigned char { kSame, kChanged, kBecameTrigger };

unsigned char SceneImpl::CheckBody(const BodyRecord& r, bool layers) {
  if (!r.built.Matches(*r.body, layers)) return kChanged;
  for (const ShapeSettings& s : r.builtShapes) {
    // A collider turned into a trigger leaves the body for the statics.
    if (!s.Matches(*s.collider, layers)) return s.trigger != s.collider->isTrigger() ? kBecameTrigger : kChanged;
  }
  return kSame;
}

void SceneImpl::MarkChangedBodies(const std::vector<unsigned char>& change) {
  for (std::size_t k = 0; k < change.size(); ++k) {
    if (change[k] == kSame) continue;
    if (change[k] == kBecameTrigger) staticsDirty_ = true;
    MarkBodyDirty(*bodies[k]);
  }
}

void SceneImpl::DetectBodyChanges() {
  // A body to be rebuilt anyway is not compared, but a collider of it turned trigger still needs the
  // statics rebuilt, where it goes.
  for (const BodyRecord* r : changedBodies_) {
    if (!r->dirty) continue;
    for (const ShapeSettings& s : r->builtShapes) {
      if (s.trigger != s.collider->isTrigger()) staticsDirty_ = true;
    }
  }
  if (!checkLayers_) {
    // Only the bodies written to, in body order.
    std::sort(changedBodies_.begin(), changedBodies_.end(),
              [](const BodyRecord* a, const BodyRecord* b) { return a->order < b->order; });
    for (BodyRecord* r : changedBodies_) {
      const unsigned char now = r->dirty ? static_cast<unsigned char>(kSame) : CheckBody(*r, false);
      if (now == kBecameTrigger) staticsDirty_ = true;
      if (now != kSame) MarkBodyDirty(*r);
    }
    ClearChangedBodies();
    return;
  }
  // Every body, for the layers: compared across the threads (reads only); what changed is marked
  // here, in order.
  ClearChangedBodies();
  const int n = static_cast<int>(bodies.size());
  static thread_local std::vector<unsigned char> buffer;  // this thread's, handed over by reference
  std::vector<unsigned char>& change = buffer;
  change.assign(static_cast<std::size_t>(n), kSame);
  StepThreadsOf(*world_).For(n, kBodiesPerChunk, [this, &change](int begin, int end, int) {
    for (int k = begin; k < end; ++k) {
      const BodyRecord* r = bodies[static_cast<std::size_t>(k)];
      if (!r->dirty) change[static_cast<std::size_t>(k)] = CheckBody(*r, checkLayers_);
    }
  });
  MarkChangedBodies(change);
}

bool SceneImpl::DetectOtherChanges() {
  // Every static is looked at, after a static's setting or a layer was written, even when the
  // statics are already to be rebuilt: a trigger turned solid must still reach the body above it.
  for (std::size_t i = 0; (staticsChanged_ || checkLayers_) && i < statics.size(); ++i) {
    const StaticRecord& s = *statics[i];
    if (s.built.Matches(*s.collider)) continue;
    staticsDirty_ = true;
    // A trigger turned solid joins the body above it.
    if (s.built.trigger != s.collider->isTrigger()) MarkBodyDirty(s.collider->attachedRigidbody());
  }
  staticsChanged_ = false;
  // Joints: those whose setters wrote something, in joint order, as a drive change is set on the
  // built constraint at once; and those waiting for their bodies, whose connected body may have
  // gone without a setter.
  bool unplaced = false;
  for (JointRecord* r : waitingJoints_) {
    if (r->dirty || r->joint->IsBroken()) continue;
    if (!r->hasFrameB) unplaced = true;
    if (r->joint->connectedBody().get() != r->built.connected) NoteJointChange(*r, Joint::kFrame);
  }
  if (!changedJoints_.empty()) {
    std::sort(changedJoints_.begin(), changedJoints_.end(),
              [](const JointRecord* a, const JointRecord* b) { return a->order < b->order; });
    for (JointRecord* r : changedJoints_) {
      const unsigned char change = r->changes;
      r->changes = 0;
      if (!r->dirty && !r->joint->IsBroken()) DetectJointChanges(*r, change);
    }
    changedJoints_.clear();
  }
  return unplaced;
}

void SceneImpl::DetectJointChanges(JointRecord& r, unsigned char change) {
  const ConfigurableJoint* cj = r.configurable;
  // A drive's target alone, which animation moves at every step: set on the built drive.
  if (change == Joint::kTarget && cj) {
    if (SameBits(cj->targetRotation(), r.built.targetRotation)) return;
    if (r.drive && cj->targetRotation().IsFinite()) {
      r.drive->SetTargetRelativeRotation(ToBt(cj->DriveTarget()));
      if (r.builtA) r.builtA->activate(true);
      r.built.targetRotation = cj->targetRotation();
      return;
    }
  }
  // Written back as it was, or what does not count changed (a finite break force for another).
  if (r.built.Matches(*r.joint, cj)) return;
  JointSettings now = JointSettings::Of(*r.joint, cj);
  if (!now.SameFrame(r.built)) {
    r.hasFrameB = false;  // placed anew from the poses at this step
    MarkJointDirty(r);
    return;
  }
  if (!now.SameLimits(r.built)) {
    MarkJointDirty(r);
    return;
  }
  // Only the drive or its target: set on the built constraint.
  if (!now.SameDrive(r.built)) {
    if (!r.drive || !DriveIsValid(now.drive)) {
      MarkJointDirty(r);  // a drive to add, or one to refuse
      return;
    }
    r.drive->SetDrive(now.drive.positionSpring, now.drive.positionDamper, now.drive.maximumForce);
  }
  if (r.drive && !SameBits(now.targetRotation, r.built.targetRotation)) {
    if (!now.targetRotation.IsFinite()) {
      MarkJointDirty(r);  // refused with its log line there
      return;
    }
    r.drive->SetTargetRelativeRotation(ToBt(cj->DriveTarget()));
  }
  if (r.drive && r.builtA) r.builtA->activate(true);
  r.built = now;
}

// ---- building ----------------------------------------------------------------------

void SceneImpl::RemoveBodyFromWorld(BodyRecord& r) {
  if (r.inWorld && r.rb) world_->removeRigidBody(r.rb.get());
  r.inWorld = false;
}

void SceneImpl::BuildBody(BodyRecord& rec) {
  BodyRecord* r = &rec;
  Rigidbody* body = r->body;
  r->dirty = false;
  r->receiversFound = false;
  RemoveBodyFromWorld(*r);
  GameObject* go = body->gameObject();
  Transform* t = r->transform;
  Vector3 pos = t->position();
  Quaternion rot = t->rotation();

  // The colliders that move with this body: on its object and on children without a body.
  std::vector<Collider*> mine;
  if (auto it = collidersByBody_.find(body); it != collidersByBody_.end()) mine = it->second;
  r->built = BodySettings::Of(*body);
  r->TakeStepSettings(*body);
  // A collider that leaves this body's shape (turned trigger, or gone to another body) no longer
  // points here, so that its setters reach the statics or the other body.
  for (const ShapeSettings& s : r->builtShapes) {
    Collider* c = const_cast<Collider*>(s.collider);
    if (c->builtInto_.index == r->handle.index && c->builtInto_.generation == r->handle.generation) {
      c->builtInto_ = {};
    }
  }
  r->builtShapes.clear();
  for (Collider* c : mine) {
    r->builtShapes.push_back(ShapeSettings::Of(*c));
    c->builtInto_ = r->handle;
  }
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(mine.size()));
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<Collider*> kept;
  std::vector<ShapePlace> places;
  std::vector<float> volumes;
  for (Collider* c : mine) {
    ShapePlace p = PlaceIn(c, pos, rot);
    auto shape = MakeShape(*c, p.scale);
    if (!shape) continue;
    places.push_back(p);
    volumes.push_back(std::max(ScaledVolume(*c, p.scale), 1e-9f));
    kept.push_back(c);
    shapes.push_back(std::move(shape));
  }
  float totalVolume = 0;
  for (float v : volumes) totalVolume += v;
  Vector3 com;
  if (body->automaticCenterOfMass() && !kept.empty()) {
    for (std::size_t i = 0; i < kept.size(); ++i) com += places[i].position * (volumes[i] / totalVolume);
  } else {
    com = Vector3::Scale(t->lossyScale(), body->centerOfMass());
  }
  r->com = com;

  if (!(std::isfinite(body->mass()) && body->mass() > 0)) {
    Debug::LogError("the rigid body of \"" + go->name() + "\" has a mass of " + std::to_string(body->mass()) +
                    "; it is simulated with a mass of 1");
  }
  float mass = std::isfinite(body->mass()) && body->mass() > 0 ? body->mass() : 1.0f;
  // Inertia about the centre of mass in the body frame; products of inertia are dropped.
  btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    btTransform local(ToBt(places[i].rotation), ToBt(places[i].position - com));
    compound->addChildShape(local, shapes[i].get());
    float m = mass * volumes[i] / totalVolume;
    btVector3 d;
    shapes[i]->calculateLocalInertia(m, d);
    btMatrix3x3 basis = local.getBasis();
    btMatrix3x3 diag(d.x(), 0, 0, 0, d.y(), 0, 0, 0, d.z());
    btMatrix3x3 rotated = basis * diag * basis.transpose();
    btVector3 o = local.getOrigin();
    btScalar oo = o.dot(o);
    btMatrix3x3 parallel(oo - o.x() * o.x(), -o.x() * o.y(), -o.x() * o.z(), -o.y() * o.x(), oo - o.y() * o.y(),
                         -o.y() * o.z(), -o.z() * o.x(), -o.z() * o.y(), oo - o.z() * o.z());
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) inertia[a][b] += rotated[a][b] + parallel[a][b] * m;
    }
  }
  btVector3 diagInertia(inertia[0][0], inertia[1][1], inertia[2][2]);
  if (kept.empty()) diagInertia = btVector3(0.1f, 0.1f, 0.1f) * mass;  // a body with no shape still turns

  btTransform bodyPose(ToBt(rot), ToBt(pos + rot * com));
  // One shape centred on the centre of mass is used as it is: Bullet sweeps
  // fast bodies only when their shape is convex, not a compound.
  btCollisionShape* shape = compound.get();
  if (kept.size() == 1 && (places[0].position - com).sqrMagnitude() < 1e-10f &&
      Quaternion::Angle(places[0].rotation, Quaternion::identity()) < 1e-3f) {
    shape = shapes[0].get();
  }
  if (!r->rb) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, diagInertia);
    r->rb = std::make_unique<btRigidBody>(info);
    r->rb->setUserPointer(static_cast<ObjRecord*>(r));
    r->rb->setWorldTransform(bodyPose);
    r->rb->setInterpolationWorldTransform(bodyPose);
  } else {
    r->rb->setCollisionShape(shape);
    r->rb->setWorldTransform(bodyPose);
    r->rb->setInterpolationWorldTransform(bodyPose);
  }
  r->compound = std::move(compound);
  r->shapes = std::move(shapes);
  r->colliders = std::move(kept);
  r->good = bodyPose;
  r->lastPos = pos;
  r->lastRot = rot;

  btRigidBody& rb = *r->rb;
  int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  bool customMaterial = false;
  for (Collider* c : r->colliders) customMaterial = customMaterial || (c && c->material());
  if (customMaterial) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  // Two default materials meet through Bullet's own product rule, which these values make the average.
  rb.setFriction(kDefaultFrictionRoot);
  rb.setRestitution(0);
  if (r->built.kinematic) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setActivationState(DISABLE_DEACTIVATION);
  } else {
    flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    rb.setMassProps(mass, diagInertia);
    if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
  }
  rb.setCollisionFlags(flags);
  rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rb.setDamping(0, 0);
  rb.updateInertiaTensor();

  bool ccd = body->collisionDetectionMode() != CollisionDetectionMode::Discrete && !r->colliders.empty();
  if (ccd) {
    btVector3 lo, hi;
    r->compound->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = (hi - lo) * 0.5f;
    float smallest = std::max(1e-3f, std::min(ext.x(), std::min(ext.y(), ext.z())));
    // Bullet sweeps only when a step moves the body further than the threshold.
    rb.setCcdMotionThreshold(smallest * 0.5f);
    rb.setCcdSweptSphereRadius(smallest * 0.8f);
  } else {
    rb.setCcdMotionThreshold(0);
    rb.setCcdSweptSphereRadius(0);
  }

  int layer = go->layer();
  r->group = static_cast<int>(1u << layer);
  r->mask = static_cast<int>(Physics::CollisionMask(layer));
  world_->addRigidBody(&rb, r->group, r->mask);
  // Bullet puts kinematic bodies to sleep when they are added; ours move every step.
  if (r->built.kinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
  r->inWorld = true;
  body->ReplayDeferred();
}


void SceneImpl::BuildStatics() {
  for (auto& st : statics) {
    if (st->inWorld) world_->removeCollisionObject(st->object.get());
  }
  statics.clear();
  std::unordered_map<const Collider*, bool> moving;
  for (auto& [b, list] : collidersByBody_) {
    for (Collider* c : list) moving[c] = true;
  }
  for (Collider* c : colliders) {
    if (c->isTrigger()) {
      BuildStatic(c, ObjRecord::Kind::Trigger);
    } else if (!moving.count(c)) {
      BuildStatic(c, ObjRecord::Kind::Static);
    }
  }
  staticsDirty_ = false;
}

void SceneImpl::BuildStatic(Collider* c, ObjRecord::Kind kind) {
  Transform* t = c->transform();
  Vector3 scale = t->lossyScale();
  auto shape = MakeShape(*c, scale);
  auto rec = std::make_unique<StaticRecord>(kind);
  rec->collider = c;
  rec->transform = t;
  rec->built = ShapeSettings::Of(*c);
  if (!shape) {
    // Kept without an object, so a fix to its settings is seen.
    statics.push_back(std::move(rec));
    return;
  }
  rec->onBody = kind == ObjRecord::Kind::Trigger && c->attachedRigidbody();
  rec->shape = std::move(shape);
  rec->object = std::make_unique<btCollisionObject>();
  rec->object->setCollisionShape(rec->shape.get());
  rec->object->setUserPointer(static_cast<ObjRecord*>(rec.get()));
  Vector3 pos = t->TransformPoint(c->center());
  Quaternion rot = t->rotation();
  rec->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
  rec->lastPos = pos;
  rec->lastRot = rot;
  rec->lastScale = scale;
  int flags = c->material() ? btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK : 0;
  rec->object->setFriction(kDefaultFrictionRoot);
  rec->object->setRestitution(0);
  if (kind == ObjRecord::Kind::Trigger) {
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger on a body moves with it, so it must meet static colliders too.
    flags |= rec->onBody ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
  }
  rec->object->setCollisionFlags(flags);
  int layer = c->gameObject()->layer();
  rec->group = static_cast<int>(1u << layer);
  rec->mask = static_cast<int>(Physics::CollisionMask(layer));
  world_->addCollisionObject(rec->object.get(), rec->group, rec->mask);
  if (rec->onBody) rec->object->forceActivationState(DISABLE_DEACTIVATION);
  rec->inWorld = true;
  statics.push_back(std::move(rec));
}

// ---- joints ------------------------------------------------------------------------

namespace {

struct JointFrames {
  btTransform a, b;  // on each body, relative to its centre of mass (B: the world when none)
};

// The joint frame on A from its anchor and axes, and the same place seen from B,
// fixed when the joint is first made (or from the configured connected anchor).
JointFrames PlaceFrames(JointRecord& r, const BodyRecord& a, const BodyRecord* b) {
  const Joint& j = *r.joint;
  const Quaternion frame = r.configurable ? r.configurable->JointFrame() : Quaternion::identity();
  const Vector3 anchorLocal = Vector3::Scale(a.transform->lossyScale(), j.anchor()) - a.com;
  JointFrames f;
  f.a = btTransform(ToBt(frame), ToBt(anchorLocal));
  const Vector3 comB = b ? b->com : Vector3();
  if (!r.hasFrameB) {
    btTransform worldA = a.rb->getWorldTransform() * f.a;
    btTransform bodyB = b ? b->rb->getWorldTransform() : btTransform::getIdentity();
    btTransform frameB = bodyB.inverse() * worldA;
    frameB.setOrigin(frameB.getOrigin() + ToBt(comB));
    if (!j.autoConfigureConnectedAnchor()) {
      Vector3 ca = b ? Vector3::Scale(b->transform->lossyScale(), j.connectedAnchor()) : j.connectedAnchor();
      frameB.setOrigin(ToBt(ca));
    }
    r.frameBInObject = frameB;
    r.hasFrameB = true;
  }
  f.b = r.frameBInObject;
  f.b.setOrigin(f.b.getOrigin() - ToBt(comB));
  return f;
}

bool IsPinned(const ConfigurableJoint* cj) {
  return cj && cj->xMotion() == ConfigurableJointMotion::Locked && cj->yMotion() == ConfigurableJointMotion::Locked &&
         cj->zMotion() == ConfigurableJointMotion::Locked;
}

// A pinned joint (every ragdoll joint) is a twist about x and a swing of y and
// z: Bullet's cone-twist adds limit rows only when a limit is reached, where a
// six-axis joint keeps two rows per limited axis.
std::unique_ptr<btTypedConstraint> ConeTwistFor(const ConfigurableJoint& cj, btRigidBody& a, btRigidBody& b,
                                                const JointFrames& f) {
  auto span = [](ConfigurableJointMotion m, float limitDeg) -> btScalar {
    if (m == ConfigurableJointMotion::Locked) return 0;
    if (m == ConfigurableJointMotion::Free) return SIMD_2_PI;
    return std::fabs(limitDeg) * Mathf::Deg2Rad;
  };
  const bool limitedTwist = cj.angularXMotion() == ConfigurableJointMotion::Limited;
  btScalar lo = cj.lowAngularXLimit().limit * Mathf::Deg2Rad, hi = cj.highAngularXLimit().limit * Mathf::Deg2Rad;
  btScalar twist = limitedTwist ? std::fabs(hi - lo) * 0.5f : span(cj.angularXMotion(), 0);
  btScalar middle = limitedTwist ? (lo + hi) * 0.5f : 0;
  btScalar swingY = span(cj.angularYMotion(), cj.angularYLimit().limit);
  btScalar swingZ = span(cj.angularZMotion(), cj.angularZLimit().limit);
  // The cone's ellipse cannot have one axis of zero; a locked one next to a free one is nearly closed.
  const btScalar fix = 0.05f;
  if (swingY >= fix || swingZ >= fix) {
    swingY = std::max(swingY, fix * 0.2f);
    swingZ = std::max(swingZ, fix * 0.2f);
  }
  // An uneven twist range is centred by turning the frame on B by its middle.
  btTransform frameBTwisted = f.b * btTransform(btQuaternion(btVector3(1, 0, 0), middle));
  auto cone = std::make_unique<ConeTwistLimit>(a, b, f.a, frameBTwisted);
  cone->setLimit(swingZ, swingY, twist, 1.0f, 0.3f, 1.0f);
  cone->setFixThresh(fix);
  for (int axis = 0; axis < 3; ++axis) cone->setParam(BT_CONSTRAINT_ERP, kJointErp, axis);
  return cone;
}

// Six axes, each locked, limited or free; every axis locked for a fixed joint (no `cj`).
std::unique_ptr<btTypedConstraint> SixAxisFor(const ConfigurableJoint* cj, btRigidBody& a, btRigidBody& b,
                                              const JointFrames& f) {
  auto dof = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, f.a, f.b, RO_XYZ);
  auto set = [&](int axis, ConfigurableJointMotion m, btScalar lo, btScalar hi) {
    if (m == ConfigurableJointMotion::Locked) {
      dof->setLimit(axis, 0, 0);
    } else if (m == ConfigurableJointMotion::Limited) {
      dof->setLimit(axis, std::min(lo, hi), std::max(lo, hi));
    } else {
      dof->setLimit(axis, 1, -1);  // lower above upper: free
    }
  };
  if (cj) {
    const btScalar d = std::fabs(cj->linearLimit().limit);
    set(0, cj->xMotion(), -d, d);
    set(1, cj->yMotion(), -d, d);
    set(2, cj->zMotion(), -d, d);
    const btScalar toRad = Mathf::Deg2Rad;
    set(3, cj->angularXMotion(), cj->lowAngularXLimit().limit * toRad, cj->highAngularXLimit().limit * toRad);
    set(4, cj->angularYMotion(), -cj->angularYLimit().limit * toRad, cj->angularYLimit().limit * toRad);
    set(5, cj->angularZMotion(), -cj->angularZLimit().limit * toRad, cj->angularZLimit().limit * toRad);
  } else {
    for (int i = 0; i < 6; ++i) dof->setLimit(i, 0, 0);
  }
  // Loaded chains drift apart at the default 0.2; pull joined anchors back harder.
  for (int axis = 0; axis < 6; ++axis) dof->setParam(BT_CONSTRAINT_STOP_ERP, kJointErp, axis);
  return dof;
}

}  // namespace

void SceneImpl::DropJointConstraints(JointRecord& r) {
  TakeOutJoint(r);
  r.limits.reset();
  r.drive.reset();
  r.builtA = r.builtB = nullptr;
}

void SceneImpl::BuildJoint(JointRecord& r) {
  // Left on the changed list if it was there: the step then finds its settings as built.
  MakeJoint(r);
  auto keep = [&r](std::vector<JointRecord*>& list, bool& on, bool want) {
    if (on == want) return;
    on = want;
    if (!want) {
      std::erase(list, &r);
      return;
    }
    auto byOrder = [](const JointRecord* a, const JointRecord* b) { return a->order < b->order; };
    list.insert(std::lower_bound(list.begin(), list.end(), &r, byOrder), &r);
  };
  keep(breakableJoints_, r.onBreakable, r.built.breakable);
  keep(waitingJoints_, r.onWaiting, !r.inWorld);
}

void SceneImpl::MakeJoint(JointRecord& r) {
  Joint& j = *r.joint;
  DropJointConstraints(r);
  r.dirty = false;
  // Taken now, so a joint that cannot be built says so once, not at every step.
  r.built = JointSettings::Of(j, r.configurable);
  BodyRecord* a = BuiltBody(j.GetComponent<Rigidbody>() ? j.GetComponent<Rigidbody>()->handle_ : PhysicsHandle{});
  if (!a || !a->inWorld) {
    Debug::LogError("joint on \"" + j.gameObject()->name() + "\" needs an enabled rigid body on its object");
    return;
  }
  Rigidbody* other = j.connectedBody().get();
  BodyRecord* b = other ? BuiltBody(other->handle_) : nullptr;
  if (other && (!b || !b->inWorld)) {
    Debug::LogError("joint on \"" + j.gameObject()->name() + "\" is connected to a body that is not simulated");
    return;
  }
  btRigidBody& rbA = *a->rb;
  btRigidBody& rbB = b ? *b->rb : btTypedConstraint::getFixedBody();
  const JointFrames frames = PlaceFrames(r, *a, b);

  r.limits = IsPinned(r.configurable) ? ConeTwistFor(*r.configurable, rbA, rbB, frames)
                                      : SixAxisFor(r.configurable, rbA, rbB, frames);
  // Forces are measured for joints that can break; the rest skip the cost.
  r.feedback = btJointFeedback{};
  if (r.built.breakable) {
    r.limits->setJointFeedback(&r.feedback);
    r.limits->enableFeedback(true);
  }
  if (r.configurable) {
    const ConfigurableJoint& cj = *r.configurable;
    if (!DriveIsValid(cj.slerpDrive()) || !cj.targetRotation().IsFinite()) {
      Debug::LogError("joint on \"" + j.gameObject()->name() + "\" has a non-finite or negative drive; it is off");
    } else if (DriveIsOn(cj.slerpDrive())) {
      auto drive = std::make_unique<SlerpDriveConstraint>(rbA, b ? &rbB : nullptr);
      const JointDrive& d = cj.slerpDrive();
      drive->SetDrive(d.positionSpring, d.positionDamper, d.maximumForce);
      drive->SetTargetRelativeRotation(ToBt(cj.DriveTarget()));
      r.drive = std::move(drive);
    }
  }
  const bool noCollide = !j.enableCollision();
  world_->addConstraint(r.limits.get(), noCollide);
  if (r.drive) world_->addConstraint(r.drive.get(), noCollide);
  r.builtA = &rbA;
  r.builtB = &rbB;
  r.inWorld = true;
}

void SceneImpl::TakeOutJoint(JointRecord& r) {
  if (!r.inWorld) return;
  if (r.drive) world_->removeConstraint(r.drive.get());
  if (r.limits) world_->removeConstraint(r.limits.get());
  r.inWorld = false;
}

void SceneImpl::SyncStructure() {
  if (!anyBodyDirty_ && !anyJointDirty_ && !staticsDirty_) return;
  // Joints on a rebuilt body are rebuilt too: their frames hang on its centre of mass.
  for (JointRecord* r : joints) {
    if (!r->dirty) {
      const Rigidbody* self = r->joint->GetComponent<Rigidbody>();
      const Rigidbody* other = r->joint->connectedBody().get();
      const BodyRecord* a = self ? Body(self->handle_) : nullptr;
      const BodyRecord* b = other ? Body(other->handle_) : nullptr;
      if ((a && a->dirty) || (b && b->dirty)) MarkJointDirty(*r);
    }
    if (r->dirty) TakeOutJoint(*r);
  }
  if (anyBodyDirty_ || staticsDirty_) {
    // Each collider's body, found once (in registration order, so that the
    // same scene builds the same way).
    collidersByBody_.clear();
    for (Collider* c : colliders) {
      if (c->isTrigger()) continue;
      if (Rigidbody* rb = c->attachedRigidbody()) collidersByBody_[rb].push_back(c);
    }
  }
  if (anyBodyDirty_) {
    for (BodyRecord* r : bodies) {
      if (r->dirty) BuildBody(*r);
    }
    anyBodyDirty_ = false;
  }
  if (staticsDirty_) BuildStatics();
  if (anyJointDirty_) {
    for (JointRecord* r : joints) {
      if (r->dirty && !r->joint->IsBroken()) BuildJoint(*r);
    }
    anyJointDirty_ = false;
  }
}

namespace {

// Reads a body's object: a kinematic body follows it, a moved one teleports.
void PullTransform(BodyRecord& r, const PassPose* parent, PassPose& seen, float dt) {
  Transform* t = r.transform;
  Vector3 pos;
  Quaternion rot;
  ReadPose(t, parent, pos, rot);
  btRigidBody& rb = *r.rb;
  if (r.built.kinematic) {
    if (r.hasMove) {  // its object was put there before this pass (see PullTransforms)
      pos = r.movePos;
      rot = r.moveRot;
      r.hasMove = false;
    }
    Keep(seen, t, parent, pos, rot);
    btTransform target(ToBt(rot), ToBt(pos + rot * r.com));
    btTransform from = rb.getWorldTransform();
    // Bodies pushed by a kinematic one see its velocity.
    btVector3 lin, ang;
    btTransformUtil::calculateVelocity(from, target, dt, lin, ang);
    rb.setLinearVelocity(lin);
    rb.setAngularVelocity(ang);
    rb.setInterpolationWorldTransform(from);
    rb.setWorldTransform(target);
    r.lastPos = pos;
    r.lastRot = rot;
    return;
  }
  Keep(seen, t, parent, pos, rot);
  // Above the rounding of a pose written through parent transforms (0.1 mm, 0.01°).
  bool moved = (pos - r.lastPos).sqrMagnitude() > 1e-8f || std::fabs(Quaternion::Dot(rot, r.lastRot)) < 1 - 1e-8f;
  if (moved) {
    // Moving the object teleports the body, keeping its velocity.
    btTransform pose(ToBt(rot), ToBt(pos + rot * r.com));
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);
    rb.activate(true);
    r.lastPos = pos;
    r.lastRot = rot;
  }
}

void ApplyForcesAndDrag(BodyRecord& r, const btVector3& g, float dt) {
  // The settings come from the record, not the Rigidbody (copied there when set).
  btRigidBody& rb = *r.rb;
  r.preStepVelocity = FromBt(rb.getLinearVelocity());
  if (r.built.kinematic) return;
  // Set only when it differs: Bullet's setter also scales it by the mass every time.
  const btVector3 gravity = r.useGravity ? g : btVector3(0, 0, 0);
  if (rb.getGravity() != gravity) rb.setGravity(gravity);
  // Drag is per second: a drag of 1 removes all velocity in one second at most.
  float lin = 1.0f - std::min(1.0f, std::max(0.0f, r.drag) * dt);
  float ang = 1.0f - std::min(1.0f, std::max(0.0f, r.angularDrag) * dt);
  rb.setLinearVelocity(rb.getLinearVelocity() * lin);
  btVector3 w = rb.getAngularVelocity() * ang;
  float maxW = r.maxAngularVelocity > 0 ? r.maxAngularVelocity : 1e9f;
  if (w.length2() > maxW * maxW) w *= maxW / w.length();
  rb.setAngularVelocity(w);
  if (r.force.sqrMagnitude() > 0 || r.torque.sqrMagnitude() > 0) {
    rb.applyCentralForce(ToBt(r.force));
    rb.applyTorque(ToBt(r.torque));
    rb.activate(true);
  }
  r.force = {};
  r.torque = {};
}

}  // namespace

void SceneImpl::FindParentBodies() {
  if (!parentsStale_.load(std::memory_order_relaxed)) return;
  parentsStale_ = false;
  std::unordered_map<const Transform*, int> orderOf;
  orderOf.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) orderOf.emplace(bodies[i]->transform, static_cast<int>(i));
  for (BodyRecord* r : bodies) {
    r->parentSeen = r->transform->parent();
    const auto it = r->parentSeen ? orderOf.find(r->parentSeen) : orderOf.end();
    r->parentOrder = it != orderOf.end() ? it->second : -1;
  }
}

bool SceneImpl::WriteMoves(bool check) {
  // Kinematic bodies moved by MovePosition put their objects there first, in order, as other
  // bodies' objects may hang under them.
  if (moving_.empty()) return true;
  std::sort(moving_.begin(), moving_.end(), [](const BodyRecord* a, const BodyRecord* b) { return a->order < b->order; });
  if (check) {
    for (const BodyRecord* r : moving_) {
      if (ToCompare(*r) && CheckBody(*r, checkLayers_) != kSame) return false;
    }
  }
  for (BodyRecord* r : moving_) {
    if (r->built.kinematic && r->hasMove) r->transform->SetPositionAndRotation(r->movePos, r->moveRot);
  }
  return true;
}

void SceneImpl::PullTransforms(float dt, bool check) {
  // The objects are only read here, across the threads, in chunks of a fixed size with parent poses
  // of their own, so any thread count reads the same. With `check`, each body's settings are
  // compared first (those written to, or every one after a layer change), while its memory is at
  // hand; one that changed is rebuilt and pulled after.
  FindParentBodies();
  const btVector3 g = ToBt(gravity);
  const int n = static_cast<int>(bodies.size());
  const int chunks = (n + kBodiesPerChunk - 1) / kBodiesPerChunk;
  static thread_local std::vector<PassPose> poseBuffer;  // this thread's, handed over by reference
  static thread_local std::vector<unsigned char> changeBuffer;
  std::vector<PassPose>& poses = poseBuffer;
  std::vector<unsigned char>& change = changeBuffer;
  poses.resize(static_cast<std::size_t>(n));
  if (check) change.assign(static_cast<std::size_t>(n), kSame);
  std::atomic<bool> anyChanged{false};
  StepThreadsOf(*world_).For(chunks, 1, [this, n, &g, dt, &poses, &change, &anyChanged, check](int firstChunk, int endChunk, int) {
    for (int c = firstChunk; c < endChunk; ++c) {
      const int first = c * kBodiesPerChunk;
      const int last = std::min(n, first + kBodiesPerChunk);
      for (int i = first; i < last; ++i) {
        PrefetchBodies(bodies, i, last, check && checkLayers_);
        BodyRecord& r = *bodies[static_cast<std::size_t>(i)];
        ZV_ASSERT(r.rb && !r.dirty, "a body is stepped before it was built");
        PassPose& seen = poses[static_cast<std::size_t>(i)];
        if (check && ToCompare(r)) {
          const unsigned char now = CheckBody(r, checkLayers_);
          if (now != kSame) {
            change[static_cast<std::size_t>(i)] = now;
            anyChanged.store(true, std::memory_order_relaxed);
            seen.t = r.transform;
            seen.known = false;
            continue;
          }
        }
        const PassPose* parent = ParentPose(poses.data(), first, i, r, r.transform->parent(), parentsStale_);
        PullTransform(r, parent, seen, dt);
        ApplyForcesAndDrag(r, g, dt);  // in the same pass, while the body is at hand
      }
    }
  });
  if (check) ClearChangedBodies();
  if (anyChanged.load(std::memory_order_relaxed)) {
    MarkChangedBodies(change);
    SyncStructure();
    for (int i = 0; i < n; ++i) {
      if (change[static_cast<std::size_t>(i)] == kSame) continue;
      BodyRecord& r = *bodies[static_cast<std::size_t>(i)];
      PassPose seen;
      PullTransform(r, nullptr, seen, dt);
      ApplyForcesAndDrag(r, g, dt);
    }
  }
  std::erase_if(moving_, [](const BodyRecord* r) { return !r->hasMove; });
  for (auto& s : statics) {
    if (!s->object) continue;
    Transform* t = s->transform;
    Vector3 pos = t->TransformPoint(s->collider->center());
    Quaternion rot = t->rotation();
    if ((pos - s->lastPos).sqrMagnitude() > 1e-12f || std::fabs(Quaternion::Dot(rot, s->lastRot)) < 1 - 1e-9f) {
      s->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
      s->lastPos = pos;
      s->lastRot = rot;
      world_->updateSingleAabb(s->object.get());
    }
  }
}

void SceneImpl::WriteBack() {
  // Poses are read from Bullet across the threads. One body's object may hang under another's, so
  // the objects are written in order within each root; objects under different roots (different
  // ragdolls) are independent, and their runs of bodies are written across the threads.
  const int n = static_cast<int>(bodies.size());
  // Kept between steps for its room; this thread's, handed to the others by reference.
  static thread_local std::vector<StagedPose> buffer;
  std::vector<StagedPose>& staged = buffer;
  staged.resize(static_cast<std::size_t>(n));
  StepThreads& threads = StepThreadsOf(*world_);
  std::atomic<bool> anyBroken{false};
  // With the tree as the last write-back checked it, parents and roots are known without reading
  // the objects, which are then only written.
  const bool treeKnown = treeSeen_ == Transform::parentOrScaleChanges() && !parentsStale_ && runsApart_ &&
                         runsFor_ == n;
  // Reads body i's pose from Bullet and finds its root (`root`, when known); `first`: the first body
  // of this chunk.
  auto stage = [this, &staged, &anyBroken](int i, int first, const Transform* root) -> StagedPose& {
    StagedPose& out = staged[static_cast<std::size_t>(i)];
    BodyRecord& r = *bodies[static_cast<std::size_t>(i)];
    const Transform* t = r.transform;
    out.t = t;
    if (root) {
      out.root = root;
    } else {
      const Transform* parent = t->parent();
      // Found anew at the next step (even when it has none now): trusted only once it is right.
      if (parent != r.parentSeen) parentsStale_.store(true, std::memory_order_relaxed);
      // A parent body's root, when it was met just before; else found by walking up.
      const int pi = r.parentOrder;
      if (parent && parent == r.parentSeen && pi >= first && pi < i &&
          staged[static_cast<std::size_t>(pi)].t == parent) {
        out.root = staged[static_cast<std::size_t>(pi)].root;
        r.unitChain = IsOne(t->localScale()) && bodies[static_cast<std::size_t>(pi)]->unitChain;
      } else {
        const Transform* top = t;
        bool unit = IsOne(t->localScale());
        while (const Transform* up = top->parent()) {
          top = up;
          unit = unit && IsOne(up->localScale());
        }
        out.root = top;
        r.unitChain = unit;
      }
    }
    out.state = StagedPose::kNone;
    out.known = false;
    if (r.built.kinematic) return out;
    btRigidBody& rb = *r.rb;
    const btTransform& pose = rb.getWorldTransform();
    if (!IsFinite(pose) || !std::isfinite(rb.getLinearVelocity().length2()) ||
        !std::isfinite(rb.getAngularVelocity().length2())) {
      out.state = StagedPose::kBroken;
      anyBroken.store(true, std::memory_order_relaxed);
      return out;
    }
    r.good = pose;
    if (!rb.isActive()) return out;
    out.rotation = FromBt(pose.getRotation()).normalized();
    out.position = FromBt(pose.getOrigin()) - out.rotation * r.com;
    out.state = StagedPose::kWrite;
    return out;
  };
  // Writes body i's object from its staged pose; `first`: the first body of this chunk.
  auto write = [this, &staged, treeKnown](int i, int first) {
    StagedPose& p = staged[static_cast<std::size_t>(i)];
    if (p.state == StagedPose::kNone) return;
    BodyRecord& r = *bodies[static_cast<std::size_t>(i)];
    if (p.state == StagedPose::kBroken) {
      btRigidBody& rb = *r.rb;
      Debug::LogError("the rigid body of \"" + r.body->gameObject()->name() +
                      "\" reached a non-finite pose; it was reset to its last good pose");
      rb.setWorldTransform(r.good);
      rb.setInterpolationWorldTransform(r.good);
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
      rb.clearForces();
      p.state = StagedPose::kNone;  // reset once, even when written again
      if (!rb.isActive()) return;
      p.rotation = FromBt(r.good.getRotation()).normalized();
      p.position = FromBt(r.good.getOrigin()) - p.rotation * r.com;
      p.state = StagedPose::kWrite;
    }
    Transform* t = r.transform;
    // Parents are under the same root, so within the runs of this chunk.
    const PassPose* parent =
        ParentPose(staged.data(), first, i, r, treeKnown ? r.parentSeen : t->parent(), parentsStale_);
    WritePose(t, parent, p.position, p.rotation);
    if (treeKnown) {
      p.t = t;  // as Keep would, from what the tree's last check found
      p.known = r.unitChain;
    } else {
      Keep(p, t, parent, p.position, p.rotation);
    }
    r.lastPos = p.position;
    r.lastRot = p.rotation;
  };
  auto runBegin = [this, n](int run) {
    return run < static_cast<int>(runs_.size()) ? runs_[static_cast<std::size_t>(run)].begin : n;
  };
  auto writeRuns = [this, &write, &runBegin](int firstRun, int endRun, int) {
    const int first = runBegin(firstRun), end = runBegin(endRun);
    for (int i = first; i < end; ++i) {
      PrefetchBodies(bodies, i, end);
      write(i, first);
    }
  };

  // The runs found apart at the last step are used again when every body is still under its
  // run's root: each body is then read and written in one pass. A body under another root, or a
  // broken one, has everything written again below, in order.
  bool again = true;
  if (runsApart_ && runsFor_ == n && n > 0) {
    std::atomic<bool> moved{false};
    threads.For(static_cast<int>(runs_.size()), kRunsPerChunk, [&](int firstRun, int endRun, int) {
      const int first = runBegin(firstRun);
      for (int run = firstRun; run < endRun; ++run) {
        const Transform* root = runs_[static_cast<std::size_t>(run)].root;
        const int end = runBegin(run + 1), chunkEnd = runBegin(endRun);
        for (int i = runBegin(run); i < end; ++i) {
          PrefetchBodies(bodies, i, chunkEnd);
          StagedPose& p = stage(i, first, treeKnown ? root : nullptr);
          if (p.root != root) moved.store(true, std::memory_order_relaxed);
          if (p.root != root || p.state == StagedPose::kBroken) continue;
          write(i, first);
        }
      }
    });
    again = moved.load(std::memory_order_relaxed) || anyBroken.load(std::memory_order_relaxed);
    if (moved.load(std::memory_order_relaxed)) runsFor_ = -1;
    // Checked: every body under its run's root. A parent out of place shows in parentsStale_.
    if (!treeKnown && !moved.load(std::memory_order_relaxed) && !parentsStale_) {
      treeSeen_ = Transform::parentOrScaleChanges();
    }
  } else {
    threads.For(n, kBodiesPerChunk, [&](int begin, int end, int) {
      for (int i = begin; i < end; ++i) {
        PrefetchBodies(bodies, i, end);
        stage(i, begin, nullptr);
      }
    });
  }
  if (again) {
    if (runsFor_ != n) {
      // Runs of bodies under one root, apart when no root has two of them.
      runs_.clear();
      for (int i = 0; i < n; ++i) {
        if (i == 0 || staged[static_cast<std::size_t>(i)].root != staged[static_cast<std::size_t>(i - 1)].root) {
          runs_.push_back({i, staged[static_cast<std::size_t>(i)].root});
        }
      }
      std::vector<const Transform*> roots;
      roots.reserve(runs_.size());
      for (const Run& run : runs_) roots.push_back(run.root);
      std::sort(roots.begin(), roots.end());
      runsApart_ = std::adjacent_find(roots.begin(), roots.end()) == roots.end();
      runsFor_ = n;
    }
    // A broken body logs and is reset in order, so then everything is written here.
    if (runsApart_ && !anyBroken.load(std::memory_order_relaxed)) {
      threads.For(static_cast<int>(runs_.size()), kRunsPerChunk, writeRuns);
    } else {
      writeRuns(0, static_cast<int>(runs_.size()), 0);
    }
  }
  // Triggers on bodies follow them.
  for (auto& s : statics) {
    if (!s->onBody || !s->object) continue;
    Transform* t = s->transform;
    Vector3 pos = t->TransformPoint(s->collider->center());
    Quaternion rot = t->rotation();
    s->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
    s->lastPos = pos;
    s->lastRot = rot;
  }
}

void SceneImpl::CheckJoints() {
  std::vector<Handle<Joint>> broken;
  for (JointRecord* r : breakableJoints_) {
    if (!r->inWorld) continue;
    const Joint* j = r->joint;
    const float breakForce = j->breakForce(), breakTorque = j->breakTorque();
    bool finiteForce = std::isfinite(breakForce), finiteTorque = std::isfinite(breakTorque);
    float force = FromBt(r->feedback.m_appliedForceBodyA).magnitude();
    float torque = FromBt(r->feedback.m_appliedTorqueBodyA).magnitude();
    if ((finiteForce && force > breakForce) || (finiteTorque && torque > breakTorque)) {
      broken.emplace_back(r->joint);
    }
  }
  for (const Handle<Joint>& h : broken) {
    Joint* j = h.get();
    if (!j) continue;  // destroyed by the handler of another
    // Taken out now: a handler below may remove other joints, never this one's record.
    if (JointRecord* r = JointOf(j->handle_)) TakeOutJoint(*r);
    j->broken_ = true;
    float breakForce = j->breakForce();
    Handle<Joint> alive(j);
    ForEachReceiver(j->gameObject(), nullptr, [breakForce](Behaviour* b) { b->OnJointBreak(breakForce); });
    if (alive) Destroy(j);
  }
}

void SceneImpl::FindReceivers(ObjRecord& rec) {
  rec.heardOn.clear();
  rec.receivers.clear();
  auto add = [&rec](const GameObject* go) {
    if (!go) return;
    for (const ObjRecord::HeardOn& h : rec.heardOn) {
      if (h.object == go) return;
    }
    rec.heardOn.push_back({go, go->componentsVersion()});
    const auto& list = Receivers(const_cast<GameObject*>(go));
    rec.receivers.insert(rec.receivers.end(), list.begin(), list.end());
  };
  if (rec.kind == ObjRecord::Kind::Body) {
    auto& br = static_cast<BodyRecord&>(rec);
    for (Collider* c : br.colliders) {
      if (c) add(c->gameObject());
    }
    if (!br.colliders.empty()) add(br.body->gameObject());
  } else if (Collider* c = static_cast<StaticRecord&>(rec).collider) {
    add(c->gameObject());
    if (Rigidbody* rb = c->attachedRigidbody()) add(rb->gameObject());
  }
  rec.receiversFound = true;
}

void SceneImpl::SortOutSilentContacts() {
  silentCount_ = -1;
  StepThreads& threads = StepThreadsOf(*world_);
  // On one thread the dispatch's own pass does the same reads.
  if (threads.count() <= 1) return;
  const std::uint64_t stamp = Behaviour::StateVersion();
  if (Quiet(stamp)) return;
  const int n = dispatcher_->getNumManifolds();
  silentManifolds_.resize(static_cast<std::size_t>(n));
  // Records are only read here; one whose answer is not current leaves its manifolds to the dispatch.
  auto silent = [stamp](const btCollisionObject* o) {
    const auto* rec = static_cast<const ObjRecord*>(o->getUserPointer());
    return !rec || (rec->listensAt == stamp && rec->receiversFound && !rec->listens);
  };
  constexpr int kManifoldsPerChunk = 256;
  threads.For(n, kManifoldsPerChunk, [this, &silent](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
      silentManifolds_[static_cast<std::size_t>(i)] =
          m->getNumContacts() == 0 || (silent(m->getBody0()) && silent(m->getBody1()));
    }
  });
  silentStamp_ = stamp;
  silentCount_ = n;
}

bool SceneImpl::RecordListens(ObjRecord& rec, std::uint64_t stamp) {
  if (rec.listensAt != stamp || !rec.receiversFound) {
    rec.listensAt = stamp;
    bool current = rec.receiversFound;
    for (const ObjRecord::HeardOn& h : rec.heardOn) current = current && h.object->componentsVersion() == h.version;
    if (!current) FindReceivers(rec);
    rec.listens = false;
    for (Behaviour* b : rec.receivers) rec.listens = rec.listens || b->isActiveAndEnabled();
  }
  return rec.listens;
}

bool SceneImpl::AnyRecordListens(std::uint64_t stamp) {
  for (BodyRecord* r : bodies) {
    if (RecordListens(*r, stamp)) return true;
  }
  for (auto& s : statics) {
    if (RecordListens(*s, stamp)) return true;
  }
  return false;
}

namespace {

// What a contact dispatch knows of one collider for a step.
struct ColliderInfo {
  std::uint64_t pass = 0;  // the dispatch that last used it
  Rigidbody* body = nullptr;
  bool bodyKnown = false;
  bool listensKnown = false;
  bool listens = false;  // an active receiver on its object or its body's
  std::uint8_t unheard = 0;  // messages none of those receivers hears
};

// The maps of one dispatch, kept between steps for their room.
struct DispatchScratch {
  // Kept across steps while nothing that decides them changed (`stamp`).
  StepMap<ColliderInfo> colliders;
  std::uint64_t stamp = 0;
  std::uint64_t pass = 0;  // dispatches so far
  StepMap<std::size_t> pairs;  // this step's pairs by their colliders, to index
  StepMap<bool> before;        // last step's pairs
  std::vector<std::uint8_t> pointsKept;  // by pair: its points were gathered
  std::vector<std::uint8_t> wasOpen;     // by pair: it touched at the last step too
};

}  // namespace

void SceneImpl::DispatchContacts() {
  // Taken before any handler runs: a change a handler makes shows at the next step.
  const std::uint64_t stamp = Behaviour::StateVersion();
  if (Quiet(stamp)) return;
  // A handler may step another scene: a dispatch inside a dispatch has maps of its own.
  static thread_local DispatchScratch shared;
  static thread_local int depth = 0;
  std::unique_ptr<DispatchScratch> own;
  DispatchScratch& scratch = depth == 0 ? shared : *(own = std::make_unique<DispatchScratch>());
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } nested(depth);
  if (scratch.stamp != stamp) {
    scratch.colliders.Clear();
    scratch.stamp = stamp;
  }
  const std::uint64_t pass = ++scratch.pass;
  scratch.pairs.Clear();
  scratch.before.Clear();
  scratch.pointsKept.clear();
  scratch.wasOpen.clear();

  std::vector<ContactPair> pairs;
  pairs.reserve(previousPairs_.size());
  // Pairs by their two colliders, either way round.
  auto key = [](const Collider* a, const Collider* b) { return a < b ? PtrPair{a, b} : PtrPair{b, a}; };
  // Found once while the state version holds: the search walks every
  // component of the collider's object and its parents.
  // A collider first met after a handler changed something is looked at anew, as if the dispatch began then.
  auto InfoOf = [&scratch, stamp, pass](Collider* c) -> ColliderInfo& {
    ColliderInfo& info = *scratch.colliders.Insert({c, nullptr}).first;
    if (info.pass != pass) {
      if (info.pass != 0 && Behaviour::StateVersion() != stamp) info = ColliderInfo{};
      info.pass = pass;
    }
    return info;
  };
  auto BodyIn = [](ColliderInfo& info, Collider* c) {
    if (!info.bodyKnown) {
      info.bodyKnown = true;
      info.body = c->attachedRigidbody();
    }
    return info.body;
  };
  auto BodyOf = [&](Collider* c) { return BodyIn(InfoOf(c), c); };
  // Whether c listens; `unheard` gets the messages none of its receivers hears.
  auto Listens = [&](Collider* c, std::uint8_t& unheard) {
    ColliderInfo& info = InfoOf(c);
    Rigidbody* rb = BodyIn(info, c);
    if (!info.listensKnown) {
      info.listensKnown = true;
      info.unheard = 0xff;
      auto look = [&info](GameObject* go) {
        for (Behaviour* b : Receivers(go)) {
          if (!b->isActiveAndEnabled()) continue;
          info.listens = true;
          for (Behaviour::Message m : {Behaviour::kCollisionEnter, Behaviour::kCollisionStay, Behaviour::kCollisionExit,
                                       Behaviour::kTriggerEnter, Behaviour::kTriggerStay, Behaviour::kTriggerExit}) {
            if (b->Hears(m)) info.unheard &= static_cast<std::uint8_t>(~m);
          }
        }
      };
      look(c->gameObject());
      if (rb && rb->gameObject() != c->gameObject()) look(rb->gameObject());
    }
    unheard = info.unheard;
    return info.listens;
  };
  // Whether anything on an object listens, from the receivers kept on its
  // record; found again when the state version or the record changed.
  auto ObjectListens = [&](const btCollisionObject* o) {
    auto* rec = static_cast<ObjRecord*>(o->getUserPointer());
    return rec && RecordListens(*rec, stamp);
  };
  for (const ContactPair& q : previousPairs_) scratch.before.Insert(key(q.a.get(), q.b.get()));
  auto seenBefore = [&](const ContactPair& p) { return scratch.before.Find(key(p.a.get(), p.b.get())) != nullptr; };
  int n = dispatcher_->getNumManifolds();
  // Sorted out across the threads at the end of this step, and nothing changed since.
  const bool sorted = silentCount_ == n && silentStamp_ == stamp;
  silentCount_ = -1;
  for (int i = 0; i < n; ++i) {
    if (sorted && silentManifolds_[static_cast<std::size_t>(i)]) continue;
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (m->getNumContacts() == 0 || (!ObjectListens(o0) && !ObjectListens(o1))) continue;
    bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
    // A manifold's points mostly join the same two colliders: each side is looked up once for a run of them.
    Collider* lastA = nullptr;
    Collider* lastB = nullptr;
    bool listensA = false, listensB = false;
    std::uint8_t unheardA = 0, unheardB = 0;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > 0.001f) continue;
      Collider* ca = ColliderOf(o0, pt.m_index0);
      Collider* cb = ColliderOf(o1, pt.m_index1);
      if (!ca || !cb || ca == cb) continue;
      if (ca != lastA) {
        lastA = ca;
        listensA = Listens(ca, unheardA);
      }
      if (cb != lastB) {
        lastB = cb;
        listensB = Listens(cb, unheardB);
      }
      // Most contacts (a ragdoll's parts on the floor) have no listener.
      if (!listensA && !listensB) continue;
      auto [slot, added] = scratch.pairs.Insert(key(ca, cb));
      if (added) {
        *slot = pairs.size();
        pairs.push_back({Handle<Collider>(ca), Handle<Collider>(cb), trigger, {}, {}});
        // Points and impulse only for a message someone hears: a pair that
        // only hears of its start (a bone's hit sound) costs nothing while it lasts.
        scratch.wasOpen.push_back(seenBefore(pairs.back()));
        const Behaviour::Message wanted = scratch.wasOpen.back() ? Behaviour::kCollisionStay : Behaviour::kCollisionEnter;
        scratch.pointsKept.push_back(!trigger && !(unheardA & unheardB & wanted));
      }
      const std::size_t index = *slot;
      if (!scratch.pointsKept[index]) continue;
      ContactPair* pair = &pairs[index];
      // Seen from the pair's first collider, whichever object Bullet put first.
      float sign = pair->a.get() == ca ? 1.0f : -1.0f;
      Vector3 normal = FromBt(pt.m_normalWorldOnB) * sign;  // from b toward a
      Vector3 point = (FromBt(pt.getPositionWorldOnA()) + FromBt(pt.getPositionWorldOnB())) * 0.5f;
      pair->points.push_back({point, normal, pt.getDistance(), pair->a.get(), pair->b.get()});
      pair->impulseOnA += (FromBt(pt.m_normalWorldOnB) * pt.getAppliedImpulse() +
                           FromBt(pt.m_lateralFrictionDir1) * pt.m_appliedImpulseLateral1 +
                           FromBt(pt.m_lateralFrictionDir2) * pt.m_appliedImpulseLateral2) *
                          sign;
    }
  }

  auto bodyVelocity = [this](Rigidbody* rb) {
    const BodyRecord* r = rb ? Body(rb->handle_) : nullptr;
    return r ? r->preStepVelocity : Vector3();
  };
  constexpr Behaviour::Message kCollisionMessage[] = {Behaviour::kCollisionEnter, Behaviour::kCollisionStay,
                                                      Behaviour::kCollisionExit};
  constexpr Behaviour::Message kTriggerMessage[] = {Behaviour::kTriggerEnter, Behaviour::kTriggerStay,
                                                    Behaviour::kTriggerExit};
  // `pointsKept`: false when the points were left out as no one heard them
  // then; a receiver turned on since by another's handler hears from the next step.
  auto deliver = [&](const ContactPair& p, int phase, bool pointsKept) {
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (!a || !b) return;
    Rigidbody* ra = BodyOf(a);
    Rigidbody* rbB = BodyOf(b);
    if (p.trigger) {
      if (!ra && !rbB) return;  // a static trigger meets only bodies
      const Behaviour::Message m = kTriggerMessage[phase];
      auto send = [phase, m](Behaviour* beh, Collider* other) {
        if (!beh->Hears(m)) return;
        if (phase == 0) beh->OnTriggerEnter(other);
        if (phase == 1) beh->OnTriggerStay(other);
        if (phase == 2) beh->OnTriggerExit(other);
      };
      ForEachReceiver(ra ? ra->gameObject() : nullptr, a->gameObject(), [&](Behaviour* beh) { send(beh, b); });
      if (p.b.get() && p.a.get())
        ForEachReceiver(rbB ? rbB->gameObject() : nullptr, b->gameObject(), [&](Behaviour* beh) { send(beh, a); });
      return;
    }
    const Behaviour::Message m = kCollisionMessage[phase];
    if (!pointsKept && phase != 2) return;
    auto sendCollision = [phase, m](Behaviour* beh, const Collision& c) {
      if (!beh->Hears(m)) return;
      if (phase == 0) beh->OnCollisionEnter(c);
      if (phase == 1) beh->OnCollisionStay(c);
      if (phase == 2) beh->OnCollisionExit(c);
    };
    GameObject* aBodyObj = ra ? ra->gameObject() : nullptr;
    GameObject* bBodyObj = rbB ? rbB->gameObject() : nullptr;
    if (AnyHears(aBodyObj, a->gameObject(), m)) {
      Collision c{b, rbB, b->gameObject(), b->transform(), p.points, bodyVelocity(rbB) - bodyVelocity(ra), p.impulseOnA};
      ForEachReceiver(aBodyObj, a->gameObject(), [&](Behaviour* beh) { sendCollision(beh, c); });
    }
    if (!p.a.get() || !p.b.get()) return;
    if (AnyHears(bBodyObj, b->gameObject(), m)) {
      Collision c{a, ra, a->gameObject(), a->transform(), {}, bodyVelocity(ra) - bodyVelocity(rbB), -p.impulseOnA};
      c.contacts.reserve(p.points.size());
      for (const ContactPoint& cp : p.points) c.contacts.push_back({cp.point, -cp.normal, cp.separation, b, a});
      ForEachReceiver(bBodyObj, b->gameObject(), [&](Behaviour* beh) { sendCollision(beh, c); });
    }
  };

  for (std::size_t i = 0; i < pairs.size(); ++i) {
    deliver(pairs[i], scratch.wasOpen[i] ? 1 : 0, scratch.pointsKept[i] != 0);
  }
  for (auto& q : previousPairs_) {
    if (!scratch.pairs.Find(key(q.a.get(), q.b.get()))) {
      ContactPair gone{q.a, q.b, q.trigger, {}, {}};
      deliver(gone, 2, true);
    }
  }
  // Nothing was open before or now, and no handler ran: see once per state version whether
  // anything could listen at all, so that a scene without listeners stops reading its manifolds.
  if (pairs.empty() && previousPairs_.empty() && quietTried_ != stamp) {
    quietTried_ = stamp;
    if (!AnyRecordListens(stamp)) {
      quietStamp_ = stamp;
      quietBodies_ = bodies.size();
      quietStatics_ = statics.size();
    }
  }
  previousPairs_ = std::move(pairs);
}

void SceneImpl::Simulate(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) {
    Debug::LogError("physics step of " + std::to_string(dt) + " s refused; a step must be a positive number");
    return;
  }
  StepThreadsOf(*world_).Wake();  // while the changes are looked for
  // Bullet hands the world's gravity to every body it sets; ours take it per body.
  if (!SameBits(gravity, worldGravity_)) {
    world_->setGravity(ToBt(gravity));
    worldGravity_ = gravity;
  }
  world_->getSolverInfo().m_numIterations = solverIterations;
  // Layers have setters only: they are compared in a step after some object's layer changed.
  const std::uint64_t layersChanged = GameObject::layersChanged();
  checkLayers_ = layersChanged != layersSeen_;
  layersSeen_ = layersChanged;
  const bool unplacedJoint = DetectOtherChanges();
  // Usually nothing was changed: then the bodies written to are checked in the pass that reads them. Else, or
  // when a joint waits for the poses to be placed, everything is built before any body is read.
  if (anyBodyDirty_ || anyJointDirty_ || staticsDirty_ || unplacedJoint || !WriteMoves(true)) {
    DetectBodyChanges();
    SyncStructure();
    WriteMoves(false);
    PullTransforms(dt, false);
  } else {
    PullTransforms(dt, checkLayers_ || !changedBodies_.empty());
  }
  world_->stepSimulation(dt, 0, dt);  // which clears the bodies' forces at its end
  ++steps;
  if (pairBudget_->refused && !warnedPairBudget_) {
    warnedPairBudget_ = true;
    Debug::LogWarning("physics: more than " + std::to_string(PairBudget::kMaxPairs) +
                      " touching pairs; new contacts between moving bodies wait until others part (said once)");
  }
  WriteBack();
  SortOutSilentContacts();
  CheckJoints();
  DispatchContacts();  // handlers may add bodies: they join at the next step
}

}  // namespace physics_detail

// ---- PhysicsScene ------------------------------------------------------------

PhysicsScene::PhysicsScene() : impl_(std::make_unique<SceneImpl>(*this)) {}
PhysicsScene::~PhysicsScene() = default;

PhysicsScene* PhysicsScene::Main() {
  World* w = World::Current();
  if (!w) return nullptr;
  auto& wp = w->Extension<WorldPhysics>();
  if (!wp.main) {
    wp.main = std::make_unique<PhysicsScene>();
    PhysicsScene* main = wp.main.get();
    // The main scene, then each scene with physics of its own.
    auto eachScene = [w, main](auto&& f) {
      f(*main);
      for (auto& s : w->scenes()) {
        if (s->hasLocalPhysics() && s->physicsSlot()) f(*static_cast<PhysicsScene*>(s->physicsSlot().get()));
      }
    };
    wp.hook = w->AddPhaseHook(FramePhase::FixedStep, [eachScene] {
      if (!Physics::autoSimulation()) return;
      eachScene([](PhysicsScene& p) { p.Simulate(Time::fixedDeltaTime()); });
    });
    // After the frame's fixed steps, which may be several back to back.
    wp.restHook = w->AddPhaseHook(FramePhase::PointerEvents, [eachScene] { eachScene([](PhysicsScene& p) { p.RestThreads(); }); });
  }
  return wp.main.get();
}

PhysicsScene* PhysicsScene::Of(const Scene* scene) {
  if (!scene || !scene->hasLocalPhysics()) return Main();
  auto& slot = const_cast<Scene*>(scene)->physicsSlot();
  if (!slot) slot = std::make_shared<PhysicsScene>();
  return static_cast<PhysicsScene*>(slot.get());
}

void PhysicsScene::Simulate(float dt) { impl_->Simulate(dt); }
void PhysicsScene::RestThreads() { static_cast<physics_detail::SolverWorld&>(impl_->world()).threads().Rest(); }

void PhysicsScene::AddBody(Rigidbody* body) { impl_->AddBody(body); }
void PhysicsScene::RemoveBody(Rigidbody* body) { impl_->RemoveBody(body); }
void PhysicsScene::AddCollider(Collider* c) { impl_->AddCollider(c); }
void PhysicsScene::RemoveCollider(Collider* c) { impl_->RemoveCollider(c); }
void PhysicsScene::AddJoint(Joint* j) { impl_->AddJoint(j); }
void PhysicsScene::RemoveJoint(Joint* j) { impl_->RemoveJoint(j); }
void PhysicsScene::MarkStructureDirty() { impl_->MarkEverythingDirty(); }

Vector3 PhysicsScene::gravity() const { return impl_->gravity; }
void PhysicsScene::SetGravity(Vector3 g) {
  if (!g.IsFinite()) {
    Debug::LogError("refused a non-finite gravity");
    return;
  }
  impl_->gravity = g;
}
int PhysicsScene::solverIterations() const { return impl_->solverIterations; }
void PhysicsScene::SetSolverIterations(int n) { impl_->solverIterations = std::max(1, n); }
int PhysicsScene::threadCount() const {
  return static_cast<physics_detail::SolverWorld&>(impl_->world()).threads().count();
}
void PhysicsScene::SetThreadCount(int n) { static_cast<physics_detail::SolverWorld&>(impl_->world()).SetThreadCount(n); }
long long PhysicsScene::stepCount() const { return impl_->steps; }
int PhysicsScene::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

std::uint64_t PhysicsScene::PoseHash() const {
  std::uint64_t h = 1469598103934665603ull;
  for (const BodyRecord* r : impl_->bodies) {
    if (!r->rb) continue;
    const btTransform& t = r->rb->getWorldTransform();
    btQuaternion q = t.getRotation();
    for (float v : {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), q.x(), q.y(), q.z(), q.w()}) h = Mix(h, v);
  }
  return h;
}

// ---- queries -----------------------------------------------------------------

namespace {

bool LayerIn(const Collider* c, int layerMask) {
  return c && ((static_cast<std::uint32_t>(layerMask) >> c->gameObject()->layer()) & 1u);
}

bool SeesTriggers(QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::Collide ||
         (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers());
}

bool IsTriggerObject(const btCollisionObject* o) {
  auto* rec = static_cast<ObjRecord*>(o->getUserPointer());
  return rec && rec->kind == ObjRecord::Kind::Trigger;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
  RayCallback(SceneImpl& s, int mask, bool triggers, bool all) : scene(s), layerMask(mask), hitTriggers(triggers), collectAll(all) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return hitTriggers || !IsTriggerObject(o);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = scene.ColliderOf(r.m_collisionObject, child);
    if (!LayerIn(c, layerMask)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits.push_back({c, r.m_hitFraction, FromBt(n)});
    if (!collectAll) m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    return collectAll ? m_closestHitFraction : r.m_hitFraction;
  }
  struct Hit {
    Collider* collider;
    float fraction;
    Vector3 normal;
  };
  SceneImpl& scene;
  int layerMask;
  bool hitTriggers, collectAll;
  std::vector<Hit> hits;
};

}  // namespace

int PhysicsScene::RaycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& out, float maxDistance,
                             int layerMask, QueryTriggerInteraction triggers) {
  out.clear();
  if (!origin.IsFinite() || !direction.IsFinite() || direction.sqrMagnitude() < 1e-12f || std::isnan(maxDistance)) {
    return 0;
  }
  impl_->SyncStructure();
  Vector3 dir = direction.normalized();
  float dist = std::isfinite(maxDistance) ? std::max(0.0f, maxDistance) : 1e6f;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
  RayCallback cb(*impl_, layerMask, SeesTriggers(triggers), true);
  impl_->world().rayTest(from, to, cb);
  for (auto& h : cb.hits) {
    RaycastHit hit;
    hit.distance = h.fraction * dist;
    hit.point = origin + dir * hit.distance;
    hit.normal = h.normal.normalized();
    hit.collider = h.collider;
    hit.rigidbody = h.collider->attachedRigidbody();
    out.push_back(hit);
  }
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return static_cast<int>(out.size());
}

bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> all;
  if (RaycastAll(origin, direction, all, maxDistance, layerMask, triggers) == 0) return false;
  hit = all.front();
  return true;
}

int PhysicsScene::OverlapSphere(Vector3 center, float radius, std::span<Collider*> results, int layerMask,
                                QueryTriggerInteraction triggers) {
  if (!center.IsFinite() || !(radius >= 0) || !std::isfinite(radius) || results.empty()) return 0;
  impl_->SyncStructure();
  btSphereShape sphere(std::max(radius, 1e-5f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  struct Cb : btCollisionWorld::ContactResultCallback {
    SceneImpl* scene;
    const btCollisionObject* probe;
    int mask;
    bool triggers;
    std::vector<Collider*> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      return o != probe && (triggers || !IsTriggerObject(o));
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      bool firstIsProbe = w0->getCollisionObject() == probe;
      const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
      Collider* c = scene->ColliderOf(other, firstIsProbe ? i1 : i0);
      if (LayerIn(c, mask) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      return 0;
    }
  } cb;
  cb.scene = impl_.get();
  cb.probe = &probe;
  cb.mask = layerMask;
  cb.triggers = SeesTriggers(triggers);
  impl_->world().contactTest(&probe, cb);
  int n = static_cast<int>(std::min(cb.found.size(), results.size()));
  for (int i = 0; i < n; ++i) results[static_cast<std::size_t>(i)] = cb.found[static_cast<std::size_t>(i)];
  return n;
}

// ---- Physics -------------------------------------------------------------------

Vector3 Physics::gravity() { return Settings().gravity; }
void Physics::SetGravity(Vector3 g) {
  if (!g.IsFinite()) {
    Debug::LogError("refused a non-finite gravity");
    return;
  }
  Settings().gravity = g;
  for (SceneImpl* s : AllScenes()) s->gravity = g;
}
bool Physics::queriesHitTriggers() { return Settings().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool hit) { Settings().queriesHitTriggers = hit; }
bool Physics::autoSimulation() { return Settings().autoSimulation; }
void Physics::SetAutoSimulation(bool on) { Settings().autoSimulation = on; }
int Physics::defaultSolverIterations() { return Settings().solverIterations; }
void Physics::SetDefaultSolverIterations(int n) { Settings().solverIterations = std::max(1, n); }

int Physics::defaultThreadCount() { return Settings().threads; }
void Physics::SetDefaultThreadCount(int n) {
  Settings().threads = std::clamp(n, 1, physics_detail::StepThreads::Available() ? physics_detail::StepThreads::kMaxThreads : 1);
  for (SceneImpl* s : AllScenes()) s->owner.SetThreadCount(Settings().threads);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Debug::LogError("layer numbers must be 0..31");
    return;
  }
  auto& m = Settings().matrix;
  if (ignore) {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  } else {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  }
  for (SceneImpl* s : AllScenes()) s->MarkEverythingDirty();
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !((Settings().matrix[a] >> b) & 1u);
}

std::uint32_t Physics::CollisionMask(int layer) { return layer >= 0 && layer < 32 ? Settings().matrix[layer] : 0; }

void Physics::LoadSettings() {
  if (!Resources::Exists("Settings/Layers")) return;
  auto* s = Resources::Load<LayerSettings>("Settings/Layers");
  if (!s) return;
  for (const auto& pair : s->ignoredCollisions) {
    int a = LayerMask::NameToLayer(pair.a), b = LayerMask::NameToLayer(pair.b);
    if (a < 0 || b < 0) {
      Debug::LogError("Settings/Layers: unknown layer in ignored collision \"" + pair.a + "\" / \"" + pair.b + "\"");
      continue;
    }
    IgnoreLayerCollision(a, b, true);
  }
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
  PhysicsScene* s = PhysicsScene::Main();
  return s && s->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::OverlapSphereNonAlloc(Vector3 center, float radius, std::span<Collider*> results, int layerMask,
                                   QueryTriggerInteraction triggers) {
  PhysicsScene* s = PhysicsScene::Main();
  return s ? s->OverlapSphere(center, radius, results, layerMask, triggers) : 0;
}

}  // namespace engine

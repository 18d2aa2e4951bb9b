#include "engine/physics/PhysicsScene.h"

#include <algorithm>
#include <array>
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
#include "engine/physics/detail/PairDispatcher.h"
#include "engine/physics/detail/SolverSetup.h"
#include "engine/physics/detail/SolverWorld.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"

namespace engine {

using physics_detail::BodyRecord;
using physics_detail::ContactPair;
using physics_detail::FromBt;
using physics_detail::JointRecord;
using physics_detail::ObjRecord;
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

bool WantsMessages(GameObject* go) {
  for (Behaviour* b : Receivers(go)) {
    if (b->isActiveAndEnabled()) return true;
  }
  return false;
}

template <class F>
void ForEachReceiver(GameObject* a, GameObject* b, F&& f) {
  auto visit = [&f](GameObject* go) {
    // A receiver may add components: walk a copy. Removal waits for the end of the frame.
    std::vector<Behaviour*> list = Receivers(go);
    for (Behaviour* beh : list) {
      if (beh->isActiveAndEnabled()) f(beh);
    }
  };
  if (a) visit(a);
  if (b && b != a) visit(b);
}

constexpr btScalar kJointErp = 0.8f;
// sqrt(0.6): the default friction, as Bullet multiplies the two objects' values.
constexpr btScalar kDefaultFrictionRoot = 0.7745967f;

bool IsFinite(const btTransform& t) {
  const btVector3& o = t.getOrigin();
  btQuaternion q = t.getRotation();
  return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
         std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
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
  return c && c->material ? *c->material : defaults;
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
  Vector3 worldCenter = t->TransformPoint(c->center);
  return {inv * (worldCenter - framePos), Quaternion::Normalize(inv * t->rotation()), t->lossyScale()};
}

// World poses of bodies met in one pass over them. A bone's parent bone usually came a few bodies
// earlier, so a child's world pose follows from its parent's without walking up the hierarchy. Only
// poses whose whole chain of parents has unit scale are kept, where that shortcut is exact.
class RecentPoses {
 public:
  struct Pose {
    const Transform* t = nullptr;
    Vector3 position;
    Quaternion rotation;
  };
  const Pose* Find(const Transform* t) const {
    if (!t) return nullptr;
    for (int i = 0; i < count_; ++i) {
      if (ring_[static_cast<std::size_t>(i)].t == t) return &ring_[static_cast<std::size_t>(i)];
    }
    return nullptr;
  }
  // `parentKnown`: the parent's pose came from here (so its chain has unit scale).
  void Add(const Transform* t, bool parentKnown, Vector3 position, Quaternion rotation) {
    if (!(parentKnown ? IsOne(t->localScale()) : ChainHasUnitScale(t))) return;
    ring_[static_cast<std::size_t>(next_)] = {t, position, rotation};
    next_ = (next_ + 1) % kSize;
    count_ = std::min(count_ + 1, kSize);
  }

  // The world pose of `t`, through its parent's when that is known.
  static void Read(const Transform* t, const Pose* parent, Vector3& position, Quaternion& rotation) {
    if (parent) {
      position = parent->rotation * t->localPosition() + parent->position;
      rotation = parent->rotation * t->localRotation();
    } else {
      position = t->position();
      rotation = t->rotation();
    }
  }
  // Sets the world pose of `t`, as Transform::SetPositionAndRotation does.
  static void Write(Transform* t, const Pose* parent, Vector3 position, Quaternion rotation) {
    if (!parent) {
      t->SetPositionAndRotation(position, rotation);
      return;
    }
    const Quaternion inv = Quaternion::Inverse(parent->rotation);
    t->SetLocalPosition(inv * (position - parent->position));
    t->SetLocalRotation(inv * rotation);  // normalised there
  }

 private:
  static bool IsOne(Vector3 s) { return s.x == 1 && s.y == 1 && s.z == 1; }
  static bool ChainHasUnitScale(const Transform* t) {
    for (; t; t = t->parent()) {
      if (!IsOne(t->localScale())) return false;
    }
    return true;
  }
  static constexpr int kSize = 16;
  std::array<Pose, kSize> ring_{};
  int next_ = 0, count_ = 0;
};

// The threads a scene's world steps on; its per-body passes use them too.
physics_detail::StepThreads& StepThreadsOf(btDiscreteDynamicsWorld& world) {
  return static_cast<physics_detail::SolverWorld&>(world).threads();
}
// Bodies per chunk of the layer's per-body passes.
constexpr int kBodiesPerChunk = 128;

// A body's pose as read from Bullet for the write-back.
struct StagedPose {
  enum State : unsigned char { kNone, kWrite, kBroken } state = kNone;
  Vector3 position;
  Quaternion rotation;
};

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
    Vector3 h = Vector3::Scale(box->size, s) * 0.5f;
    return std::make_unique<btBoxShape>(btVector3(std::max(h.x, 1e-4f), std::max(h.y, 1e-4f), std::max(h.z, 1e-4f)));
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    float r = sphere->radius * std::max(s.x, std::max(s.y, s.z));
    return std::make_unique<btSphereShape>(std::max(r, 1e-4f));
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    int d = std::clamp(cap->direction, 0, 2);
    float along = d == 0 ? s.x : (d == 1 ? s.y : s.z);
    float across = d == 0 ? std::max(s.y, s.z) : (d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    float r = std::max(cap->radius * across, 1e-4f);
    float cyl = std::max(cap->height * along - 2 * r, 0.0f);
    if (d == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
    if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
    return std::make_unique<btCapsuleShape>(r, cyl);
  }
  if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
    if (!mesh->convex || mesh->points.size() < 4) {
      Debug::LogWarning("mesh collider on \"" + c.gameObject()->name() +
                        "\" needs convex on and at least 4 points; it does not collide");
      return nullptr;
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (Vector3 p : mesh->points) hull->addPoint(ToBt(Vector3::Scale(p, scale)), false);
    hull->optimizeConvexHull();
    // Hulls grow by their margin; keep it to a few millimetres.
    hull->setMargin(0.005f);
    hull->recalcLocalAabb();
    return hull;
  }
  return nullptr;
}

BodyRecord::~BodyRecord() = default;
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

SceneImpl::~SceneImpl() {
  std::erase(AllScenes(), this);
  // Components outliving their scene lose their records, not their settings.
  for (Joint* j : joints) {
    if (auto* r = j->record()) {
      TakeOutJoint(*r);
      delete r;
      j->SetRecord(nullptr);
    }
  }
  for (Rigidbody* b : bodies) {
    if (auto* r = b->record()) {
      RemoveBodyFromWorld(*r);
      delete r;
      b->SetRecord(nullptr);
    }
  }
  for (auto& s : statics) {
    if (s->inWorld) world_->removeCollisionObject(s->object.get());
  }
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

void SceneImpl::RemoveBodyFromWorld(BodyRecord& r) {
  if (r.inWorld && r.rb) world_->removeRigidBody(r.rb.get());
  r.inWorld = false;
}

void SceneImpl::BuildBody(Rigidbody* body) {
  BodyRecord* r = body->record();
  if (!r) {
    r = new BodyRecord();
    r->body = body;
    body->SetRecord(r);
  }
  RemoveBodyFromWorld(*r);
  GameObject* go = body->gameObject();
  Transform* t = go->transform();
  Vector3 pos = t->position();
  Quaternion rot = t->rotation();

  // The colliders that move with this body: on its object and on children without a body.
  std::vector<Collider*> mine;
  if (auto it = collidersByBody_.find(body); it != collidersByBody_.end()) mine = it->second;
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
  if (body->automaticCenterOfMass && !kept.empty()) {
    for (std::size_t i = 0; i < kept.size(); ++i) com += places[i].position * (volumes[i] / totalVolume);
  } else {
    com = Vector3::Scale(t->lossyScale(), body->centerOfMass);
  }
  r->com = com;

  float mass = std::isfinite(body->mass) && body->mass > 0 ? body->mass : 1.0f;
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
  for (Collider* c : r->colliders) customMaterial = customMaterial || (c && c->material);
  if (customMaterial) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  // Two default materials meet through Bullet's own product rule, which these values make the average.
  rb.setFriction(kDefaultFrictionRoot);
  rb.setRestitution(0);
  if (body->isKinematic) {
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

  bool ccd = body->collisionDetectionMode != CollisionDetectionMode::Discrete && !r->colliders.empty();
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
  if (body->isKinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
  r->inWorld = true;
  body->ReplayDeferred();
}

void SceneImpl::BuildStatic(Collider* c, ObjRecord::Kind kind) {
  Transform* t = c->transform();
  Vector3 scale = t->lossyScale();
  auto shape = MakeShape(*c, scale);
  if (!shape) return;
  auto rec = std::make_unique<StaticRecord>(kind);
  rec->collider = c;
  rec->shape = std::move(shape);
  rec->object = std::make_unique<btCollisionObject>();
  rec->object->setCollisionShape(rec->shape.get());
  rec->object->setUserPointer(static_cast<ObjRecord*>(rec.get()));
  Vector3 pos = t->TransformPoint(c->center);
  Quaternion rot = t->rotation();
  rec->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
  rec->lastPos = pos;
  rec->lastRot = rot;
  rec->lastScale = scale;
  int flags = c->material ? btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK : 0;
  rec->object->setFriction(kDefaultFrictionRoot);
  rec->object->setRestitution(0);
  if (kind == ObjRecord::Kind::Trigger) {
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger on a body moves with it, so it must meet static colliders too.
    flags |= c->attachedRigidbody() ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
  }
  rec->object->setCollisionFlags(flags);
  int layer = c->gameObject()->layer();
  rec->group = static_cast<int>(1u << layer);
  rec->mask = static_cast<int>(Physics::CollisionMask(layer));
  world_->addCollisionObject(rec->object.get(), rec->group, rec->mask);
  if (kind == ObjRecord::Kind::Trigger && c->attachedRigidbody()) rec->object->forceActivationState(DISABLE_DEACTIVATION);
  rec->inWorld = true;
  statics.push_back(std::move(rec));
}

void SceneImpl::BuildJoint(Joint* j) {
  JointRecord* r = j->record();
  if (!r) {
    r = new JointRecord();
    r->joint = j;
    j->SetRecord(r);
  }
  TakeOutJoint(*r);
  r->limits.reset();
  r->drive.reset();
  Rigidbody* selfBody = j->GetComponent<Rigidbody>();
  if (!selfBody || !selfBody->record() || !selfBody->record()->inWorld) {
    Debug::LogError("joint on \"" + j->gameObject()->name() + "\" needs an enabled rigid body on its object");
    return;
  }
  Rigidbody* other = j->connectedBody.get();
  if (other && (!other->record() || !other->record()->inWorld)) {
    Debug::LogError("joint on \"" + j->gameObject()->name() + "\" is connected to a body that is not simulated");
    return;
  }
  BodyRecord& a = *selfBody->record();
  btRigidBody& rbA = *a.rb;
  btRigidBody& rbB = other ? *other->record()->rb : btTypedConstraint::getFixedBody();

  Transform* ta = j->transform();
  Quaternion frame = Quaternion::identity();
  if (auto* cj = dynamic_cast<ConfigurableJoint*>(j)) frame = cj->JointFrame();
  // Joint frame on A, relative to A's centre of mass.
  Vector3 anchorLocal = Vector3::Scale(ta->lossyScale(), j->anchor) - a.com;
  btTransform frameA(ToBt(frame), ToBt(anchorLocal));
  // The same place and orientation seen from B when the joint was first made
  // (or the configured connected anchor), kept in B's object frame.
  Vector3 comB = other ? other->record()->com : Vector3();
  if (!r->hasFrameB) {
    btTransform worldA = rbA.getWorldTransform() * frameA;
    btTransform bodyB = other ? rbB.getWorldTransform() : btTransform::getIdentity();
    btTransform frameB = bodyB.inverse() * worldA;
    frameB.setOrigin(frameB.getOrigin() + ToBt(comB));
    if (!j->autoConfigureConnectedAnchor) {
      Vector3 ca = other ? Vector3::Scale(other->transform()->lossyScale(), j->connectedAnchor) : j->connectedAnchor;
      frameB.setOrigin(ToBt(ca));
    }
    r->frameBInObject = frameB;
    r->hasFrameB = true;
  }
  btTransform frameB = r->frameBInObject;
  frameB.setOrigin(frameB.getOrigin() - ToBt(comB));

  auto* cj = dynamic_cast<ConfigurableJoint*>(j);
  bool pinned = cj && cj->xMotion == ConfigurableJointMotion::Locked && cj->yMotion == ConfigurableJointMotion::Locked &&
                cj->zMotion == ConfigurableJointMotion::Locked;
  if (pinned) {
    // A pinned joint (every ragdoll joint) is a twist about x and a swing of
    // y and z: Bullet's cone-twist adds limit rows only when a limit is
    // reached, where a six-axis joint keeps two rows per limited axis.
    auto span = [](ConfigurableJointMotion m, float limitDeg) -> btScalar {
      if (m == ConfigurableJointMotion::Locked) return 0;
      if (m == ConfigurableJointMotion::Free) return SIMD_2_PI;
      return std::fabs(limitDeg) * Mathf::Deg2Rad;
    };
    btScalar lo = cj->lowAngularXLimit.limit * Mathf::Deg2Rad, hi = cj->highAngularXLimit.limit * Mathf::Deg2Rad;
    btScalar twist = cj->angularXMotion == ConfigurableJointMotion::Limited ? std::fabs(hi - lo) * 0.5f
                                                                              : span(cj->angularXMotion, 0);
    btScalar middle = cj->angularXMotion == ConfigurableJointMotion::Limited ? (lo + hi) * 0.5f : 0;
    btScalar swingY = span(cj->angularYMotion, cj->angularYLimit.limit);
    btScalar swingZ = span(cj->angularZMotion, cj->angularZLimit.limit);
    // The cone's ellipse cannot have one axis of zero; a locked one next to a free one is nearly closed.
    const btScalar fix = 0.05f;
    if (swingY >= fix || swingZ >= fix) {
      swingY = std::max(swingY, fix * 0.2f);
      swingZ = std::max(swingZ, fix * 0.2f);
    }
    // An uneven twist range is centred by turning the frame on B by its middle.
    btTransform frameBTwisted = frameB * btTransform(btQuaternion(btVector3(1, 0, 0), middle));
    auto cone = std::make_unique<btConeTwistConstraint>(rbA, rbB, frameA, frameBTwisted);
    cone->setLimit(swingZ, swingY, twist, 1.0f, 0.3f, 1.0f);
    cone->setFixThresh(fix);
    for (int axis = 0; axis < 3; ++axis) cone->setParam(BT_CONSTRAINT_ERP, kJointErp, axis);
    r->limits = std::move(cone);
  }

  auto dof = pinned ? nullptr : std::make_unique<btGeneric6DofSpring2Constraint>(rbA, rbB, frameA, frameB, RO_XYZ);
  auto linear = [&](ConfigurableJointMotion m, float limit, int axis) {
    if (m == ConfigurableJointMotion::Locked) {
      dof->setLimit(axis, 0, 0);
    } else if (m == ConfigurableJointMotion::Limited) {
      dof->setLimit(axis, -std::fabs(limit), std::fabs(limit));
    } else {
      dof->setLimit(axis, 1, -1);  // lower above upper: free
    }
  };
  auto angular = [&](ConfigurableJointMotion m, float lo, float hi, int axis) {
    if (m == ConfigurableJointMotion::Locked) {
      dof->setLimit(axis + 3, 0, 0);
    } else if (m == ConfigurableJointMotion::Limited) {
      dof->setLimit(axis + 3, std::min(lo, hi) * Mathf::Deg2Rad, std::max(lo, hi) * Mathf::Deg2Rad);
    } else {
      dof->setLimit(axis + 3, 1, -1);
    }
  };
  if (pinned) {
    // built above
  } else if (cj) {
    linear(cj->xMotion, cj->linearLimit.limit, 0);
    linear(cj->yMotion, cj->linearLimit.limit, 1);
    linear(cj->zMotion, cj->linearLimit.limit, 2);
    angular(cj->angularXMotion, cj->lowAngularXLimit.limit, cj->highAngularXLimit.limit, 0);
    angular(cj->angularYMotion, -cj->angularYLimit.limit, cj->angularYLimit.limit, 1);
    angular(cj->angularZMotion, -cj->angularZLimit.limit, cj->angularZLimit.limit, 2);
  } else {
    for (int i = 0; i < 6; ++i) dof->setLimit(i, 0, 0);  // fixed
  }
  if (dof) {
    // Loaded chains drift apart at the default 0.2; pull joined anchors back harder.
    for (int axis = 0; axis < 6; ++axis) dof->setParam(BT_CONSTRAINT_STOP_ERP, kJointErp, axis);
    r->limits = std::move(dof);
  }
  // Forces are measured for joints that can break; the rest skip the cost.
  r->feedback = btJointFeedback{};
  if (std::isfinite(j->breakForce) || std::isfinite(j->breakTorque)) {
    r->limits->setJointFeedback(&r->feedback);
    r->limits->enableFeedback(true);
  }

  if (cj) {
    JointDrive d = cj->slerpDrive;
    bool ok = std::isfinite(d.positionSpring) && std::isfinite(d.positionDamper) && !std::isnan(d.maximumForce) &&
              d.positionSpring >= 0 && d.positionDamper >= 0 && d.maximumForce >= 0 && cj->targetRotation.IsFinite();
    if (!ok) {
      Debug::LogError("joint on \"" + j->gameObject()->name() + "\" has a non-finite or negative drive; it is off");
    } else if (d.positionSpring > 0 || d.positionDamper > 0) {
      auto drive = std::make_unique<physics_detail::SlerpDriveConstraint>(rbA, other ? &rbB : nullptr);
      drive->SetDrive(d.positionSpring, d.positionDamper, d.maximumForce);
      drive->SetTargetRelativeRotation(ToBt(cj->DriveTarget()));
      r->drive = std::move(drive);
    }
  }
  bool noCollide = !j->enableCollision;
  world_->addConstraint(r->limits.get(), noCollide);
  if (r->drive) world_->addConstraint(r->drive.get(), noCollide);
  r->builtA = &rbA;
  r->builtB = &rbB;
  r->inWorld = true;
}

void SceneImpl::MarkBodyDirty(Rigidbody* b) {
  if (b && std::find(dirtyBodies.begin(), dirtyBodies.end(), b) == dirtyBodies.end()) dirtyBodies.push_back(b);
}

void SceneImpl::MarkJointDirty(Joint* j) {
  if (j && std::find(dirtyJoints.begin(), dirtyJoints.end(), j) == dirtyJoints.end()) dirtyJoints.push_back(j);
}

void SceneImpl::TakeOutJoint(JointRecord& r) {
  if (!r.inWorld) return;
  if (r.drive) world_->removeConstraint(r.drive.get());
  if (r.limits) world_->removeConstraint(r.limits.get());
  r.inWorld = false;
}

void SceneImpl::SyncStructure() {
  if (structureDirty) {
    dirtyBodies = bodies;
    dirtyJoints = joints;
    staticsDirty = true;
    structureDirty = false;
  }
  if (dirtyBodies.empty() && dirtyJoints.empty() && !staticsDirty) return;
  // Joints on a rebuilt body are rebuilt too: their frames hang on its centre of mass.
  for (Joint* j : joints) {
    JointRecord* r = j->record();
    Rigidbody* self = j->GetComponent<Rigidbody>();
    Rigidbody* other = j->connectedBody.get();
    bool touches = std::find(dirtyBodies.begin(), dirtyBodies.end(), self) != dirtyBodies.end() ||
                   (other && std::find(dirtyBodies.begin(), dirtyBodies.end(), other) != dirtyBodies.end());
    if (touches) MarkJointDirty(j);
    if (r && std::find(dirtyJoints.begin(), dirtyJoints.end(), j) != dirtyJoints.end()) TakeOutJoint(*r);
  }
  // Each collider's body, found once (in registration order, so that the
  // same scene builds the same way).
  collidersByBody_.clear();
  for (Collider* c : colliders) {
    if (c->isTrigger) continue;
    if (Rigidbody* rb = c->attachedRigidbody()) collidersByBody_[rb].push_back(c);
  }
  for (Rigidbody* b : bodies) {
    if (std::find(dirtyBodies.begin(), dirtyBodies.end(), b) != dirtyBodies.end()) BuildBody(b);
  }
  if (staticsDirty) {
    for (auto& st : statics) {
      if (st->inWorld) world_->removeCollisionObject(st->object.get());
    }
    statics.clear();
    std::unordered_map<const Collider*, bool> moving;
    for (auto& [b, list] : collidersByBody_) {
      for (Collider* c : list) moving[c] = true;
    }
    for (Collider* c : colliders) {
      if (c->isTrigger) {
        BuildStatic(c, ObjRecord::Kind::Trigger);
      } else if (!moving.count(c)) {
        BuildStatic(c, ObjRecord::Kind::Static);
      }
    }
  }
  for (Joint* j : joints) {
    if (!j->IsBroken() && std::find(dirtyJoints.begin(), dirtyJoints.end(), j) != dirtyJoints.end()) BuildJoint(j);
  }
  dirtyBodies.clear();
  dirtyJoints.clear();
  staticsDirty = false;
}

void SceneImpl::PullTransforms(float dt) {
  // Kinematic bodies moved by MovePosition put their objects there first, in order, as other
  // bodies' objects may hang under them. After that the objects are only read, across the threads,
  // in chunks of a fixed size with recent poses of their own, so any thread count reads the same.
  for (Rigidbody* b : bodies) {
    BodyRecord& r = *b->record();
    if (b->isKinematic && r.hasMove) b->transform()->SetPositionAndRotation(r.movePos, r.moveRot);
  }
  const int n = static_cast<int>(bodies.size());
  const int chunks = (n + kBodiesPerChunk - 1) / kBodiesPerChunk;
  StepThreadsOf(*world_).For(chunks, 1, [this, n, dt](int firstChunk, int endChunk, int) {
    for (int c = firstChunk; c < endChunk; ++c) {
      RecentPoses recent;
      for (int i = c * kBodiesPerChunk; i < std::min(n, (c + 1) * kBodiesPerChunk); ++i) {
        Rigidbody* b = bodies[static_cast<std::size_t>(i)];
        BodyRecord& r = *b->record();
        Transform* t = b->transform();
        const RecentPoses::Pose* parent = recent.Find(t->parent());
        Vector3 pos;
        Quaternion rot;
        RecentPoses::Read(t, parent, pos, rot);
        btRigidBody& rb = *r.rb;
        if (b->isKinematic) {
          if (r.hasMove) {  // its object was put there above
            pos = r.movePos;
            rot = r.moveRot;
            r.hasMove = false;
          }
          recent.Add(t, parent != nullptr, pos, rot);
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
          continue;
        }
        recent.Add(t, parent != nullptr, pos, rot);
        // Above the rounding of a pose written through parent transforms (0.1 mm, 0.01°).
        bool moved =
            (pos - r.lastPos).sqrMagnitude() > 1e-8f || std::fabs(Quaternion::Dot(rot, r.lastRot)) < 1 - 1e-8f;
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
    }
  });
  for (auto& s : statics) {
    Transform* t = s->collider->transform();
    Vector3 pos = t->TransformPoint(s->collider->center);
    Quaternion rot = t->rotation();
    if ((pos - s->lastPos).sqrMagnitude() > 1e-12f || std::fabs(Quaternion::Dot(rot, s->lastRot)) < 1 - 1e-9f) {
      s->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
      s->lastPos = pos;
      s->lastRot = rot;
      world_->updateSingleAabb(s->object.get());
    }
  }
}

void SceneImpl::ApplyForcesAndDrag(float dt) {
  const btVector3 g = ToBt(gravity);
  auto apply = [&g, dt](Rigidbody* b) {
    BodyRecord& r = *b->record();
    btRigidBody& rb = *r.rb;
    r.preStepVelocity = FromBt(rb.getLinearVelocity());
    if (b->isKinematic) return;
    rb.setGravity(b->useGravity ? g : btVector3(0, 0, 0));
    // Drag is per second: a drag of 1 removes all velocity in one second at most.
    float lin = 1.0f - std::min(1.0f, std::max(0.0f, b->drag) * dt);
    float ang = 1.0f - std::min(1.0f, std::max(0.0f, b->angularDrag) * dt);
    rb.setLinearVelocity(rb.getLinearVelocity() * lin);
    btVector3 w = rb.getAngularVelocity() * ang;
    float maxW = b->maxAngularVelocity > 0 ? b->maxAngularVelocity : 1e9f;
    if (w.length2() > maxW * maxW) w *= maxW / w.length();
    rb.setAngularVelocity(w);
    if (r.force.sqrMagnitude() > 0 || r.torque.sqrMagnitude() > 0) {
      rb.applyCentralForce(ToBt(r.force));
      rb.applyTorque(ToBt(r.torque));
      rb.activate(true);
    }
    r.force = {};
    r.torque = {};
  };
  // Each body's own: spread over the step's threads.
  StepThreadsOf(*world_).For(static_cast<int>(bodies.size()), kBodiesPerChunk, [&](int begin, int end, int) {
    for (int i = begin; i < end; ++i) apply(bodies[static_cast<std::size_t>(i)]);
  });
}

void SceneImpl::WriteBack() {
  // Poses are read from Bullet across the threads; the objects are written below, in order, as one
  // body's object may hang under another's.
  const int n = static_cast<int>(bodies.size());
  // Kept between steps for its room; this thread's, handed to the others by reference.
  static thread_local std::vector<StagedPose> buffer;
  std::vector<StagedPose>& staged = buffer;
  staged.resize(static_cast<std::size_t>(n));
  StepThreadsOf(*world_).For(n, kBodiesPerChunk, [this, &staged](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      StagedPose& out = staged[static_cast<std::size_t>(i)];
      Rigidbody* b = bodies[static_cast<std::size_t>(i)];
      BodyRecord& r = *b->record();
      btRigidBody& rb = *r.rb;
      out.state = StagedPose::kNone;
      if (b->isKinematic) continue;
      const btTransform& pose = rb.getWorldTransform();
      if (!IsFinite(pose) || !std::isfinite(rb.getLinearVelocity().length2()) ||
          !std::isfinite(rb.getAngularVelocity().length2())) {
        out.state = StagedPose::kBroken;
        continue;
      }
      r.good = pose;
      if (!rb.isActive()) continue;
      out.rotation = FromBt(pose.getRotation()).normalized();
      out.position = FromBt(pose.getOrigin()) - out.rotation * r.com;
      out.state = StagedPose::kWrite;
    }
  });
  RecentPoses recent;
  for (int i = 0; i < n; ++i) {
    StagedPose& p = staged[static_cast<std::size_t>(i)];
    if (p.state == StagedPose::kNone) continue;
    Rigidbody* b = bodies[static_cast<std::size_t>(i)];
    BodyRecord& r = *b->record();
    if (p.state == StagedPose::kBroken) {
      btRigidBody& rb = *r.rb;
      Debug::LogError("the rigid body of \"" + b->gameObject()->name() +
                      "\" reached a non-finite pose; it was reset to its last good pose");
      rb.setWorldTransform(r.good);
      rb.setInterpolationWorldTransform(r.good);
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
      rb.clearForces();
      if (!rb.isActive()) continue;
      p.rotation = FromBt(r.good.getRotation()).normalized();
      p.position = FromBt(r.good.getOrigin()) - p.rotation * r.com;
    }
    Transform* t = b->transform();
    const RecentPoses::Pose* parent = recent.Find(t->parent());
    RecentPoses::Write(t, parent, p.position, p.rotation);
    recent.Add(t, parent != nullptr, p.position, p.rotation);
    r.lastPos = p.position;
    r.lastRot = p.rotation;
  }
  // Triggers on bodies follow them.
  for (auto& s : statics) {
    if (s->kind != ObjRecord::Kind::Trigger || !s->collider->attachedRigidbody()) continue;
    Transform* t = s->collider->transform();
    Vector3 pos = t->TransformPoint(s->collider->center);
    Quaternion rot = t->rotation();
    s->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
    s->lastPos = pos;
    s->lastRot = rot;
  }
}

void SceneImpl::CheckJoints() {
  std::vector<Joint*> broken;
  for (Joint* j : joints) {
    JointRecord* r = j->record();
    if (!r || !r->inWorld) continue;
    bool finiteForce = std::isfinite(j->breakForce), finiteTorque = std::isfinite(j->breakTorque);
    if (!finiteForce && !finiteTorque) continue;
    float force = FromBt(r->feedback.m_appliedForceBodyA).magnitude();
    float torque = FromBt(r->feedback.m_appliedTorqueBodyA).magnitude();
    if ((finiteForce && force > j->breakForce) || (finiteTorque && torque > j->breakTorque)) broken.push_back(j);
  }
  for (Joint* j : broken) {
    TakeOutJoint(*j->record());
    j->MarkBroken();
    float breakForce = j->breakForce;
    Handle<Joint> alive(j);
    ForEachReceiver(j->gameObject(), nullptr, [breakForce](Behaviour* b) { b->OnJointBreak(breakForce); });
    if (alive) Destroy(j);
  }
}

void SceneImpl::DispatchContacts() {
  std::vector<ContactPair> pairs;
  // Pairs by their two colliders, either way round.
  auto key = [](const Collider* a, const Collider* b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  };
  struct PairHash {
    std::size_t operator()(const std::pair<const Collider*, const Collider*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  std::unordered_map<std::pair<const Collider*, const Collider*>, std::size_t, PairHash> index;
  auto ColliderListens = [](Collider* c, Rigidbody* rb) {
    return WantsMessages(c->gameObject()) || (rb && rb->gameObject() != c->gameObject() && WantsMessages(rb->gameObject()));
  };
  // Found once a step: the search walks every component of the collider's
  // object and its parents, which a contact must not repeat.
  std::unordered_map<const Collider*, Rigidbody*> bodies;
  auto BodyOf = [&bodies](Collider* c) {
    auto [it, added] = bodies.try_emplace(c, nullptr);
    if (added) it->second = c->attachedRigidbody();
    return it->second;
  };
  std::unordered_map<const Collider*, bool> listens;
  auto Listens = [&](Collider* c) {
    auto [it, added] = listens.try_emplace(c, false);
    if (added) it->second = ColliderListens(c, BodyOf(c));
    return it->second;
  };
  // Whether anything on an object listens, found once a step and kept on its record (no map to fill).
  auto ObjectListens = [&](const btCollisionObject* o) {
    auto* rec = static_cast<ObjRecord*>(o->getUserPointer());
    if (!rec) return false;
    if (rec->listensAt != steps) {
      rec->listensAt = steps;
      rec->listens = false;
      if (rec->kind == ObjRecord::Kind::Body) {
        auto* br = static_cast<BodyRecord*>(rec);
        for (Collider* c : br->colliders) rec->listens = rec->listens || (c && ColliderListens(c, br->body));
      } else {
        Collider* c = static_cast<StaticRecord*>(rec)->collider;
        rec->listens = c && ColliderListens(c, BodyOf(c));
      }
    }
    return rec->listens;
  };
  int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (m->getNumContacts() == 0 || (!ObjectListens(o0) && !ObjectListens(o1))) continue;
    bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > 0.001f) continue;
      Collider* ca = ColliderOf(o0, pt.m_index0);
      Collider* cb = ColliderOf(o1, pt.m_index1);
      if (!ca || !cb || ca == cb) continue;
      // Most contacts (a ragdoll's parts on the floor) have no listener.
      if (!Listens(ca) && !Listens(cb)) continue;
      auto [it, added] = index.try_emplace(key(ca, cb), pairs.size());
      if (added) pairs.push_back({Handle<Collider>(ca), Handle<Collider>(cb), trigger, {}, {}});
      ContactPair* pair = &pairs[it->second];
      if (trigger) continue;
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

  std::unordered_map<std::pair<const Collider*, const Collider*>, bool, PairHash> before;
  for (auto& q : previousPairs_) before.emplace(key(q.a.get(), q.b.get()), true);
  auto seenBefore = [&](const ContactPair& p) { return before.count(key(p.a.get(), p.b.get())) > 0; };
  auto bodyVelocity = [](Rigidbody* rb) { return rb && rb->record() ? rb->record()->preStepVelocity : Vector3(); };
  auto deliver = [&](const ContactPair& p, int phase) {
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (!a || !b) return;
    Rigidbody* ra = BodyOf(a);
    Rigidbody* rbB = BodyOf(b);
    if (p.trigger) {
      if (!ra && !rbB) return;  // a static trigger meets only bodies
      auto send = [phase](Behaviour* beh, Collider* other) {
        if (phase == 0) beh->OnTriggerEnter(other);
        if (phase == 1) beh->OnTriggerStay(other);
        if (phase == 2) beh->OnTriggerExit(other);
      };
      ForEachReceiver(ra ? ra->gameObject() : nullptr, a->gameObject(), [&](Behaviour* beh) { send(beh, b); });
      if (p.b.get() && p.a.get())
        ForEachReceiver(rbB ? rbB->gameObject() : nullptr, b->gameObject(), [&](Behaviour* beh) { send(beh, a); });
      return;
    }
    auto sendCollision = [phase](Behaviour* beh, const Collision& c) {
      if (phase == 0) beh->OnCollisionEnter(c);
      if (phase == 1) beh->OnCollisionStay(c);
      if (phase == 2) beh->OnCollisionExit(c);
    };
    GameObject* aBodyObj = ra ? ra->gameObject() : nullptr;
    GameObject* bBodyObj = rbB ? rbB->gameObject() : nullptr;
    if ((aBodyObj && WantsMessages(aBodyObj)) || WantsMessages(a->gameObject())) {
      Collision c{b, rbB, b->gameObject(), b->transform(), p.points, bodyVelocity(rbB) - bodyVelocity(ra), p.impulseOnA};
      ForEachReceiver(aBodyObj, a->gameObject(), [&](Behaviour* beh) { sendCollision(beh, c); });
    }
    if (!p.a.get() || !p.b.get()) return;
    if ((bBodyObj && WantsMessages(bBodyObj)) || WantsMessages(b->gameObject())) {
      Collision c{a, ra, a->gameObject(), a->transform(), {}, bodyVelocity(ra) - bodyVelocity(rbB), -p.impulseOnA};
      for (const ContactPoint& cp : p.points) c.contacts.push_back({cp.point, -cp.normal, cp.separation, b, a});
      ForEachReceiver(bBodyObj, b->gameObject(), [&](Behaviour* beh) { sendCollision(beh, c); });
    }
  };

  for (auto& p : pairs) deliver(p, seenBefore(p) ? 1 : 0);
  for (auto& q : previousPairs_) {
    if (!index.count(key(q.a.get(), q.b.get()))) {
      ContactPair gone{q.a, q.b, q.trigger, {}, {}};
      deliver(gone, 2);
    }
  }
  previousPairs_ = std::move(pairs);
}

void SceneImpl::Simulate(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) {
    Debug::LogError("physics step of " + std::to_string(dt) + " s refused; a step must be a positive number");
    return;
  }
  SyncStructure();
  world_->setGravity(ToBt(gravity));
  world_->getSolverInfo().m_numIterations = solverIterations;
  PullTransforms(dt);
  ApplyForcesAndDrag(dt);
  world_->stepSimulation(dt, 0, dt);
  ++steps;
  if (pairBudget_->refused && !warnedPairBudget_) {
    warnedPairBudget_ = true;
    Debug::LogWarning("physics: more than " + std::to_string(PairBudget::kMaxPairs) +
                      " touching pairs; new contacts between moving bodies wait until others part (said once)");
  }
  WriteBack();
  CheckJoints();
  DispatchContacts();
  // Handlers may have added bodies during the dispatch; they join at the next step.
  StepThreadsOf(*world_).For(static_cast<int>(bodies.size()), kBodiesPerChunk, [this](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      if (BodyRecord* r = bodies[static_cast<std::size_t>(i)]->record(); r && r->rb) r->rb->clearForces();
    }
  });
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
    wp.hook = w->AddPhaseHook(FramePhase::FixedStep, [w, main] {
      if (!Physics::autoSimulation()) return;
      main->Simulate(Time::fixedDeltaTime());
      for (auto& s : w->scenes()) {
        if (s->hasLocalPhysics() && s->physicsSlot()) static_cast<PhysicsScene*>(s->physicsSlot().get())->Simulate(Time::fixedDeltaTime());
      }
    });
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

void PhysicsScene::AddBody(Rigidbody* body) {
  auto& v = impl_->bodies;
  if (std::find(v.begin(), v.end(), body) == v.end()) v.push_back(body);
  impl_->MarkBodyDirty(body);
  // Colliders below it that were static (or in a parent's body) now move with it.
  impl_->staticsDirty = true;
  if (Transform* p = body->transform()->parent()) {
    if (auto* parentBody = p->gameObject()->GetComponentInParent<Rigidbody>()) impl_->MarkBodyDirty(parentBody);
  }
}

void PhysicsScene::RemoveBody(Rigidbody* body) {
  auto& v = impl_->bodies;
  auto it = std::find(v.begin(), v.end(), body);
  if (it == v.end()) return;
  v.erase(it);
  std::erase(impl_->dirtyBodies, body);
  // Joints on or to this body let go of its Bullet body first.
  for (Joint* j : impl_->joints) {
    JointRecord* r = j->record();
    if (r && body->record() && (r->builtA == body->record()->rb.get() || r->builtB == body->record()->rb.get())) {
      impl_->TakeOutJoint(*r);
      r->builtA = r->builtB = nullptr;
      r->limits.reset();
      r->drive.reset();
      impl_->MarkJointDirty(j);
    }
  }
  if (BodyRecord* r = body->record()) {
    // Its colliders fall to a parent's body or become static.
    for (Collider* c : r->colliders) {
      if (c) impl_->MarkBodyDirty(c->attachedRigidbody());
    }
    if (r->inWorld) impl_->world().removeRigidBody(r->rb.get());
    delete r;
    body->SetRecord(nullptr);
  }
  impl_->staticsDirty = true;
}

void PhysicsScene::AddCollider(Collider* c) {
  auto& v = impl_->colliders;
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
  Rigidbody* rb = c->attachedRigidbody();
  if (c->isTrigger || !rb) {
    impl_->staticsDirty = true;
  } else {
    impl_->MarkBodyDirty(rb);
  }
}

void PhysicsScene::RemoveCollider(Collider* c) {
  auto& v = impl_->colliders;
  auto it = std::find(v.begin(), v.end(), c);
  if (it == v.end()) return;
  v.erase(it);
  for (auto& s : impl_->statics) {
    if (s->collider == c) {
      if (s->inWorld) impl_->world().removeCollisionObject(s->object.get());
      s->inWorld = false;
      s->collider = nullptr;
    }
  }
  std::erase_if(impl_->statics, [](const std::unique_ptr<StaticRecord>& s) { return s->collider == nullptr; });
  // A body holding its shape is rebuilt before anyone uses it again.
  for (Rigidbody* b : impl_->bodies) {
    if (BodyRecord* r = b->record()) {
      for (auto& rc : r->colliders) {
        if (rc == c) {
          rc = nullptr;
          impl_->MarkBodyDirty(b);
        }
      }
    }
  }
}

void PhysicsScene::AddJoint(Joint* j) {
  auto& v = impl_->joints;
  if (std::find(v.begin(), v.end(), j) == v.end()) v.push_back(j);
  impl_->MarkJointDirty(j);
}

void PhysicsScene::RemoveJoint(Joint* j) {
  auto& v = impl_->joints;
  auto it = std::find(v.begin(), v.end(), j);
  if (it == v.end()) return;
  v.erase(it);
  std::erase(impl_->dirtyJoints, j);
  if (JointRecord* r = j->record()) {
    impl_->TakeOutJoint(*r);
    delete r;
    j->SetRecord(nullptr);
  }
}

void PhysicsScene::MarkStructureDirty() { impl_->structureDirty = true; }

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
  for (Rigidbody* b : impl_->bodies) {
    const BodyRecord* r = b->record();
    if (!r || !r->rb) continue;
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
  for (SceneImpl* s : AllScenes()) s->structureDirty = true;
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

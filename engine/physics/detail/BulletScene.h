#pragma once
// Bullet behind the physics components. Only engine/physics includes this.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {
class Behaviour;
class Collider;
class ConfigurableJoint;
class GameObject;
class Joint;
class Transform;
class Rigidbody;
class PhysicsScene;
}  // namespace engine

namespace engine::physics_detail {

class SlerpDriveConstraint;
class RowSolver;

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Settings are compared bit for bit: a NaN written once is one change, not one at every step.
inline bool SameBits(float a, float b) {
  std::uint32_t x, y;  // memcpy, not std::bit_cast: the browser build's library has no bit_cast
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
inline bool SameBits(Vector3 a, Vector3 b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z); }
inline bool SameBits(Quaternion a, Quaternion b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z) && SameBits(a.w, b.w);
}
inline bool SameBits(bool a, bool b) { return a == b; }
inline bool SameBits(ConfigurableJointMotion a, ConfigurableJointMotion b) { return a == b; }
inline bool SameBits(const SoftJointLimit& a, const SoftJointLimit& b) {
  return SameBits(a.limit, b.limit) && SameBits(a.bounciness, b.bounciness) &&
         SameBits(a.contactDistance, b.contactDistance);
}
inline bool SameBits(const JointDrive& a, const JointDrive& b) {
  return SameBits(a.positionSpring, b.positionSpring) && SameBits(a.positionDamper, b.positionDamper) &&
         SameBits(a.maximumForce, b.maximumForce);
}

// The body settings a body was built from; any difference rebuilds it at the next step.
struct BodySettings {
  float mass = 1;
  bool kinematic = false;
  bool automaticCenterOfMass = true;
  Vector3 centerOfMass;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
  int layer = 0;
  static BodySettings Of(const Rigidbody& b);
  // `layers`: whether to compare the layer too (only after some object's layer changed).
  bool Matches(const Rigidbody& b, bool layers = true) const;
};

// The collider settings a shape was built from.
struct ShapeSettings {
  enum class Shape { Other, Box, Sphere, Capsule, Mesh };
  const Collider* collider = nullptr;
  Shape shape = Shape::Other;
  Vector3 center;
  Vector3 size;  // box size; x: radius and y: height of spheres and capsules
  int direction = 0;
  bool trigger = false;
  bool convex = true;
  const PhysicMaterial* material = nullptr;
  int layer = 0;
  std::vector<Vector3> points;
  static ShapeSettings Of(const Collider& c);
  // Asks for the lines of the collider that Matches reads, ahead of the check.
  void PrefetchCollider() const;
  // Whether `c` still has these settings (no copy made); `layers` as for bodies.
  bool Matches(const Collider& c, bool layers = true) const;
};

// The joint settings a joint was built from, in the groups that cost differently to change.
struct JointSettings {
  // Where the joint sits: a change places its frames anew from the current poses.
  const Rigidbody* connected = nullptr;
  Vector3 anchor, connectedAnchor, axis, secondaryAxis;
  bool autoConfigureConnectedAnchor = true;
  // What it allows: a change rebuilds its constraints.
  bool breakable = false;
  bool enableCollision = false;
  std::array<ConfigurableJointMotion, 6> motion{};
  SoftJointLimit linearLimit, lowAngularXLimit, highAngularXLimit, angularYLimit, angularZLimit;
  // The drive: set on the built constraint.
  JointDrive drive;
  Quaternion targetRotation;

  static JointSettings Of(const Joint& j, const ConfigurableJoint* cj);
  // Whether `j` still has these settings (no copy made).
  bool Matches(const Joint& j, const ConfigurableJoint* cj) const;
  bool SameFrame(const JointSettings& o) const;
  bool SameLimits(const JointSettings& o) const;
  bool SameDrive(const JointSettings& o) const;
};

// Records live in their scene's pool; components hold a handle, which finds
// nothing once the slot was freed (and perhaps reused). Records are made in the
// pool's own blocks, so records made one after another (a figure's bodies, in
// the order the passes visit them) lie one after another in memory.
template <class R>
class RecordPool {
 public:
  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].live) At(i)->~R();
    }
  }
  // A new record and its handle.
  std::pair<R*, PhysicsHandle> Make() {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.push_back({});
      if (index % kPerBlock == 0) blocks_.push_back(std::make_unique<Cell[]>(kPerBlock));
    }
    Slot& s = slots_[index];
    ZV_ASSERT(!s.live, "a free pool slot still holds a record");
    R* r = new (At(index)) R();
    s.live = true;
    return {r, PhysicsHandle{index, s.generation}};
  }
  R* Get(PhysicsHandle h) const {
    if (h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    return s.live && s.generation == h.generation ? At(h.index) : nullptr;
  }
  void Free(PhysicsHandle h) {
    ZV_ASSERT(Get(h), "freeing a record that is not in the pool");
    Slot& s = slots_[h.index];
    At(h.index)->~R();
    s.live = false;
    ++s.generation;  // old handles now find nothing
    free_.push_back(h.index);
  }

 private:
  static constexpr std::uint32_t kPerBlock = 64;
  struct alignas(R) Cell {
    unsigned char bytes[sizeof(R)];
  };
  R* At(std::uint32_t index) const {
    return std::launder(reinterpret_cast<R*>(blocks_[index / kPerBlock][index % kPerBlock].bytes));
  }
  struct Slot {
    std::uint32_t generation = 1;
    bool live = false;
  };
  std::vector<std::unique_ptr<Cell[]>> blocks_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

// What a Bullet collision object stands for (its user pointer).
struct ObjRecord {
  enum class Kind { Body, Static, Trigger } kind;
  explicit ObjRecord(Kind k) : kind(k) {}
  virtual ~ObjRecord() = default;
  // Whether a behaviour on it hears contacts, as found at the behaviours'
  // state version `listensAt` (Behaviour::StateVersion).
  std::uint64_t listensAt = 0;
  bool listens = false;
  // The behaviours that may hear its contacts, and the component versions of
  // the objects they were found on: found again when one of those changes.
  struct HeardOn {
    const GameObject* object;
    std::uint64_t version;
  };
  std::vector<HeardOn> heardOn;
  std::vector<Behaviour*> receivers;
  bool receiversFound = false;
};

struct BodyRecord : ObjRecord {
  BodyRecord() : ObjRecord(Kind::Body) {}
  ~BodyRecord() override;
  void TakeStepSettings(const Rigidbody& b);
  // What the passes of every step read and write comes first, together (to the end of `good`).
  Rigidbody* body = nullptr;
  Transform* transform = nullptr;     // the body's object's, kept to skip the lookup each pass
  std::unique_ptr<btRigidBody> rb;
  // The body on the parent of its object (its index in SceneImpl::bodies, -1 for none), as found
  // when that parent was `parentSeen`: the passes over the bodies start a child from its parent.
  const Transform* parentSeen = nullptr;
  int parentOrder = -1;
  bool unitChain = false;             // its object and every parent have unit scale (as last seen)
  bool dirty = true;                  // (re)built at the next step or query
  bool hasMove = false;               // kinematic target for the next step
  bool listed = false;                // on the scene's list of bodies to compare at the next step
  // The settings the step uses as they are, copied when built and when set.
  bool useGravity = true;
  float drag = 0, angularDrag = 0, maxAngularVelocity = 0;
  BodySettings built;
  Vector3 com;                        // centre of mass in the body frame (object pose, metres)
  Vector3 lastPos;                    // the object pose written or seen last
  Quaternion lastRot;
  Vector3 preStepVelocity;
  Vector3 force, torque;              // continuous, applied at the next step
  btTransform good;                   // last finite body transform
  // The rest is for building, for the settings check of a body written to, and the odd call.
  std::vector<ShapeSettings> builtShapes;  // every collider that moved with it when built
  PhysicsHandle handle;
  std::size_t order = 0;              // index in SceneImpl::bodies
  std::unique_ptr<btCompoundShape> compound;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<Collider*> colliders;  // by compound child index
  Vector3 movePos;
  Quaternion moveRot;
  bool inWorld = false;
  int group = 1, mask = -1;
};

// A static collider, or a trigger (which follows its object each step).
struct StaticRecord : ObjRecord {
  explicit StaticRecord(Kind k) : ObjRecord(k) {}
  Collider* collider = nullptr;
  Transform* transform = nullptr;
  bool onBody = false;  // a trigger under a body, which follows it
  ShapeSettings built;
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btCollisionShape> shape;
  Vector3 lastPos;
  Quaternion lastRot;
  Vector3 lastScale{1, 1, 1};
  bool inWorld = false;
  int group = 1, mask = -1;
};

struct JointRecord {
  ~JointRecord();
  Joint* joint = nullptr;
  ConfigurableJoint* configurable = nullptr;  // the same joint when it is one, found once
  bool dirty = true;
  // The joint frame on the connected side (in its object's frame, or the world), fixed when the
  // joint is first made so that rebuilding keeps it.
  bool hasFrameB = false;
  // What its setters changed since the step last looked (Joint::Change bits); not 0 while it is
  // on SceneImpl's list of changed joints, once.
  unsigned char changes = 0;
  // Whether it is on the scene's list of joints built able to break, and of those built but
  // left out of the world.
  bool onBreakable = false;
  bool onWaiting = false;
  JointSettings built;
  PhysicsHandle handle;
  std::size_t order = 0;  // index in SceneImpl::joints
  std::unique_ptr<btTypedConstraint> limits;
  std::unique_ptr<SlerpDriveConstraint> drive;
  btJointFeedback feedback{};
  btRigidBody* builtA = nullptr;
  btRigidBody* builtB = nullptr;
  bool inWorld = false;
  btTransform frameBInObject;
};

// One pair of colliders in contact during a step.
struct ContactPair {
  Handle<Collider> a, b;
  bool trigger = false;
  std::vector<ContactPoint> points;  // as seen from a
  Vector3 impulseOnA;
};

class PairBudget;

class SceneImpl {
 public:
  explicit SceneImpl(PhysicsScene& owner);
  ~SceneImpl();

  void Simulate(float dt);
  // Builds what is dirty, before a step or a query.
  void SyncStructure();
  btDiscreteDynamicsWorld& world() { return *world_; }
  // The collider behind a Bullet object (and compound child index, -1 for none).
  static Collider* ColliderOf(const btCollisionObject* obj, int childIndex);

  BodyRecord* Body(PhysicsHandle h) const { return bodyPool_.Get(h); }
  JointRecord* JointOf(PhysicsHandle h) const { return jointPool_.Get(h); }
  // A built body's record (null while it waits for its first build).
  BodyRecord* BuiltBody(PhysicsHandle h) const {
    BodyRecord* r = bodyPool_.Get(h);
    return r && r->rb ? r : nullptr;
  }

  void AddBody(Rigidbody* body);
  void RemoveBody(Rigidbody* body);
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddJoint(Joint* j);
  void RemoveJoint(Joint* j);
  void MarkBodyDirty(Rigidbody* b);
  void MarkBodyDirty(BodyRecord& r);
  void MarkJointDirty(JointRecord& r);
  // A setter changed a setting of a built joint: taken at the next step (`change`: Joint::Change bits).
  void NoteJointChange(JointRecord& r, unsigned char change);
  void MarkEverythingDirty();
  // A setting that may rebuild was written: the body's settings are compared at the next step.
  void NoteBodyChanged(BodyRecord& r);
  // The same for a collider: its body's, or the statics' when no body's shape holds it.
  void NoteColliderChanged(const Collider& c);
  // A body given a kinematic move for the next step.
  void NoteMove(BodyRecord& r) { moving_.push_back(&r); }

  PhysicsScene& owner;
  std::vector<BodyRecord*> bodies;  // in registration order, so the same scene builds the same way
  std::vector<JointRecord*> joints;
  std::vector<Collider*> colliders;
  std::vector<std::unique_ptr<StaticRecord>> statics;  // statics and triggers
  Vector3 gravity{0, -9.81f, 0};
  int solverIterations = 12;
  long long steps = 0;

 private:
  // Bodies whose settings changed since they were built: those written to, or every body, compared
  // across the threads, when the layers are compared.
  void DetectBodyChanges();
  // Whether the body's settings are compared at this step (see `changedBodies_`).
  bool ToCompare(const BodyRecord& r) const { return checkLayers_ || r.listed; }
  void ClearChangedBodies();
  static unsigned char CheckBody(const BodyRecord& r, bool layers);
  void MarkChangedBodies(const std::vector<unsigned char>& change);
  // Statics and joints; whether a joint waits to be placed from the bodies' poses.
  bool DetectOtherChanges();
  // Writes the moves of kinematic bodies to their objects; false when one of them changed settings.
  bool WriteMoves(bool check);
  // One pass over the bodies: each is checked and, unless it changed, pulled and pushed at once.
  void PrepareBodies(float dt);
  void DetectJointChanges(JointRecord& r, unsigned char change);
  void BuildBody(BodyRecord& r);
  void BuildStatics();
  void BuildStatic(Collider* c, ObjRecord::Kind kind);
  void BuildJoint(JointRecord& r);
  void MakeJoint(JointRecord& r);
  void TakeOutJoint(JointRecord& r);
  void DropJointConstraints(JointRecord& r);
  void RemoveBodyFromWorld(BodyRecord& r);
  // Reads moved objects and applies drag and forces, body by body.
  void PullTransforms(float dt, bool check);
  // Finds each body's parent body anew when an object moved to another parent or bodies came or went.
  void FindParentBodies();
  void WriteBack();
  void CheckJoints();
  void FindReceivers(ObjRecord& rec);
  // Across the threads, while they are still at hand: which manifolds no side can hear, so the
  // serial dispatch passes over them without touching their bodies.
  void SortOutSilentContacts();
  void DispatchContacts();

  RecordPool<BodyRecord> bodyPool_;
  RecordPool<JointRecord> jointPool_;
  // What to build before the next step or query.
  Vector3 worldGravity_{0, 0, 0};  // as last handed to Bullet
  bool anyBodyDirty_ = false;
  bool anyJointDirty_ = false;
  bool staticsDirty_ = false;
  // Bodies and statics whose settings were written since the last step; only they are compared
  // (besides every one after a layer change).
  std::vector<BodyRecord*> changedBodies_;
  bool staticsChanged_ = false;
  // Layer changes counted when the bodies were last checked; the layers are compared when it moved.
  std::uint64_t layersSeen_ = 0;
  bool checkLayers_ = true;
  std::atomic<bool> parentsStale_{true};  // set from the passes over the bodies
  std::vector<BodyRecord*> moving_;       // bodies with a move to make (hasMove)
  // Joints whose setters changed something since the last step, in the order written; joints
  // built able to break; joints built but left out of the world (waiting for their bodies, so
  // a connected body gone is noticed there). The last two in joint order.
  std::vector<JointRecord*> changedJoints_;
  std::vector<JointRecord*> breakableJoints_;
  std::vector<JointRecord*> waitingJoints_;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<PairBudget> pairBudget_;  // outlives the broadphase that calls it
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  bool warnedPairBudget_ = false;
  std::unique_ptr<RowSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<ContactPair> previousPairs_;
  // By manifold, 1 where neither side listens; holds while the state version and the number
  // of manifolds it was found at do (nothing but the narrowphase makes a manifold).
  std::vector<std::uint8_t> silentManifolds_;
  std::uint64_t silentStamp_ = 0;
  int silentCount_ = -1;
  // The state version at which no record of the scene could listen and no pair was open; while
  // it holds, the dispatch reads nothing. `quietTried_`: the last version that was looked at.
  std::uint64_t quietStamp_ = 0;
  std::uint64_t quietTried_ = 0;
  std::size_t quietBodies_ = 0, quietStatics_ = 0;
  bool Quiet(std::uint64_t stamp) const {
    return quietStamp_ == stamp && previousPairs_.empty() && quietBodies_ == bodies.size() &&
           quietStatics_ == statics.size();
  }
  // Whether a receiver on the record's objects is active, found again when the state version or the record changed.
  bool RecordListens(ObjRecord& rec, std::uint64_t stamp);
  bool AnyRecordListens(std::uint64_t stamp);
  // The write-back's runs of bodies under one root, found for `runsFor_` bodies; apart when no
  // root has two runs (so they may be written across the threads).
  struct Run {
    int begin;
    const Transform* root;
  };
  std::vector<Run> runs_;
  int runsFor_ = -1;
  bool runsApart_ = false;
  // Transform::parentOrScaleChanges() when a write-back last found every body under its run's root
  // and its parent where the record saw it: while it stays so, the write-back reads neither.
  std::uint64_t treeSeen_ = ~std::uint64_t{0};
  std::unordered_map<const Rigidbody*, std::vector<Collider*>> collidersByBody_;
};

// The Bullet shape for a collider, scaled by `scale`; none when it cannot collide.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vector3 scale);
// Volume of that shape, for the mass split.
float ScaledVolume(const Collider& c, Vector3 scale);

}  // namespace engine::physics_detail

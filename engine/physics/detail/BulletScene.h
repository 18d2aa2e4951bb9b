#pragma once
// Bullet behind the physics components. Only engine/physics includes this.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {
class Collider;
class Joint;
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

// What a Bullet collision object stands for (its user pointer).
struct ObjRecord {
  enum class Kind { Body, Static, Trigger } kind;
  explicit ObjRecord(Kind k) : kind(k) {}
  virtual ~ObjRecord() = default;
  // Whether a behaviour on it hears contacts, as found at step `listensAt`.
  long long listensAt = -1;
  bool listens = false;
};

struct BodyRecord : ObjRecord {
  BodyRecord() : ObjRecord(Kind::Body) {}
  ~BodyRecord() override;
  Rigidbody* body = nullptr;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<Collider*> colliders;  // by compound child index
  Vector3 com;                        // centre of mass in the body frame (object pose, metres)
  Vector3 lastPos;                    // the object pose written or seen last
  Quaternion lastRot;
  btTransform good;                   // last finite body transform
  Vector3 preStepVelocity;
  Vector3 force, torque;              // continuous, applied at the next step
  bool hasMove = false;               // kinematic target for the next step
  Vector3 movePos;
  Quaternion moveRot;
  bool inWorld = false;
  int group = 1, mask = -1;
};

// A static collider, or a trigger (which follows its object each step).
struct StaticRecord : ObjRecord {
  explicit StaticRecord(Kind k) : ObjRecord(k) {}
  Collider* collider = nullptr;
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
  std::unique_ptr<btTypedConstraint> limits;
  std::unique_ptr<SlerpDriveConstraint> drive;
  btJointFeedback feedback{};
  btRigidBody* builtA = nullptr;
  btRigidBody* builtB = nullptr;
  bool inWorld = false;
  // The joint frame on the connected side (in its object's frame, or the
  // world), fixed when the joint is first made so that rebuilding keeps it.
  bool hasFrameB = false;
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
  void SyncStructure();
  btDiscreteDynamicsWorld& world() { return *world_; }
  // The collider behind a Bullet object (and compound child index, -1 for none).
  static Collider* ColliderOf(const btCollisionObject* obj, int childIndex);

  PhysicsScene& owner;
  std::vector<Rigidbody*> bodies;
  std::vector<Collider*> colliders;
  std::vector<Joint*> joints;
  std::vector<std::unique_ptr<StaticRecord>> statics;  // statics and triggers
  // What to rebuild before the next step or query.
  bool structureDirty = true;  // everything
  bool staticsDirty = false;
  std::vector<Rigidbody*> dirtyBodies;
  std::vector<Joint*> dirtyJoints;
  void MarkBodyDirty(Rigidbody* b);
  void MarkJointDirty(Joint* j);
  void TakeOutJoint(JointRecord& r);
  Vector3 gravity{0, -9.81f, 0};
  int solverIterations = 12;
  long long steps = 0;

 private:
  void BuildBody(Rigidbody* body);
  void BuildStatic(Collider* c, ObjRecord::Kind kind);
  void BuildJoint(Joint* j);
  void RemoveBodyFromWorld(BodyRecord& r);
  void PullTransforms(float dt);
  void ApplyForcesAndDrag(float dt);
  void WriteBack();
  void CheckJoints();
  void DispatchContacts();

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<PairBudget> pairBudget_;  // outlives the broadphase that calls it
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  bool warnedPairBudget_ = false;
  std::unique_ptr<RowSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<ContactPair> previousPairs_;
  std::unordered_map<const Rigidbody*, std::vector<Collider*>> collidersByBody_;
};

// The Bullet shape for a collider, scaled by `scale`; none when it cannot collide.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vector3 scale);
// Volume of that shape, for the mass split.
float ScaledVolume(const Collider& c, Vector3 scale);

}  // namespace engine::physics_detail

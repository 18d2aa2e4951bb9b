// Rigid bodies, colliders and joints: settings, checks and registration with
// their physics scene.
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Access.h"
#include "engine/physics/detail/BulletScene.h"
#include "engine/physics/detail/SlerpDriveConstraint.h"
#include "engine/scene/GameObject.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

// The strings are the names fields are looked up by when loading. A member can be renamed freely,
// but after a string changes, values stored under the old name no longer find their field.
void JointDrive::Describe(Fields<JointDrive>& f) {
  f.Field("positionSpring", &JointDrive::positionSpring)
      .Field("positionDamper", &JointDrive::positionDamper)
      .Field("maximumForce", &JointDrive::maximumForce);
}

void SoftJointLimit::Describe(Fields<SoftJointLimit>& f) {
  f.Field("limit", &SoftJointLimit::limit)
      .Field("bounciness", &SoftJointLimit::bounciness)
      .Field("contactDistance", &SoftJointLimit::contactDistance);
}

ZV_DEFINE_TYPE(PhysicMaterial)
void PhysicMaterial::Describe(Fields<PhysicMaterial>& f) {
  f.Field("dynamicFriction", &PhysicMaterial::dynamicFriction)
      .Field("staticFriction", &PhysicMaterial::staticFriction)
      .Field("bounciness", &PhysicMaterial::bounciness)
      .Field("frictionCombine", &PhysicMaterial::frictionCombine)
      .Field("bounceCombine", &PhysicMaterial::bounceCombine);
}

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

// ---- Rigidbody -------------------------------------------------------------

ZV_DEFINE_TYPE(Rigidbody)
void Rigidbody::Describe(Fields<Rigidbody>& f) {
  // Loading and copying write the fields of components not yet enabled, which nothing has built.
  f.Field("mass", &Rigidbody::mass_)
      .Field("drag", &Rigidbody::drag_)
      .Field("angularDrag", &Rigidbody::angularDrag_)
      .Field("useGravity", &Rigidbody::useGravity_)
      .Field("isKinematic", &Rigidbody::isKinematic_)
      .Field("collisionDetectionMode", &Rigidbody::collisionDetectionMode_)
      .Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity_)
      .Field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass_)
      .Field("centerOfMass", &Rigidbody::centerOfMass_);
}

// Covers a body destroyed while still registered. After OnDisable scene_ is null, so the body is
// not removed twice.
Rigidbody::~Rigidbody() {
  if (scene_) scene_->RemoveBody(this);
}

// When there is no physics scene, scene_ stays null and Built() keeps returning null: setters then
// change just the fields, and velocity and force calls are queued.
void Rigidbody::OnEnable() {
  scene_ = PhysicsScene::Of(gameObject()->scene());
  if (scene_) scene_->AddBody(this);
}

void Rigidbody::OnDisable() {
  // Calls still waiting for the body to be built are dropped, so they do not act after a later
  // enable.
  deferred_.clear();
  if (scene_) scene_->RemoveBody(this);
  scene_ = nullptr;
}

// True means the value was refused and logged, and the caller must return without storing it. Both
// NaN and infinity are refused, before they can reach the solver and spread to other bodies.
bool Rigidbody::Refuse(const char* what, float value) const {
  if (std::isfinite(value)) return false;
  Debug::LogError(std::string("refused a non-finite ") + what + " for the rigid body of \"" + gameObject()->name() +
                  "\"");
  return true;
}

bool Rigidbody::Refuse(const char* what, Vector3 value) const {
  if (value.IsFinite()) return false;
  Debug::LogError(std::string("refused a non-finite ") + what + " for the rigid body of \"" + gameObject()->name() +
                  "\"");
  return true;
}

// Gives the physics record behind this body, or null while it is disabled or not built yet.
// Callers must handle null, by queueing the call, falling back to the transform or doing nothing.
// The assertion catches a handle that has come to point at another body's record.
physics_detail::BodyRecord* Rigidbody::Built() const {
  physics_detail::BodyRecord* r = scene_ ? physics_detail::Access::Impl(*scene_).BuiltBody(handle_) : nullptr;
  ZV_ASSERT(!r || r->body == this, "a body's handle finds another body's record");
  return r;
}

// Passes the component rather than its record, so it also reaches the scene for a body that is not
// built yet, unlike NoteChanged and CopyToRecord.
void Rigidbody::MarkDirty() {
  if (scene_) physics_detail::Access::Impl(*scene_).MarkBodyDirty(this);
}

void Rigidbody::NoteChanged() {
  // A body not built yet takes every setting when it is.
  if (auto* r = Built()) physics_detail::Access::Impl(*scene_).NoteBodyChanged(*r);
}

// For settings the record holds a copy of: a built body gets the new values at once, without being
// marked for a rebuild or a comparison.
void Rigidbody::CopyToRecord() {
  if (auto* r = Built()) r->TakeStepSettings(*this);
}

void Rigidbody::SetMass(float value) {
  if (Refuse("mass", value)) return;
  // A refused mass leaves the previous one in place. Acceleration modes multiply by the mass, so 0
  // would turn them into no force at all.
  if (value <= 0) {
    Debug::LogError("refused a mass of " + std::to_string(value) + " for the rigid body of \"" +
                    gameObject()->name() + "\"; a mass must be above 0");
    return;
  }
  mass_ = value;
  MarkDirty();
}

void Rigidbody::SetDrag(float value) {
  if (Refuse("drag", value)) return;
  // A negative drag would add speed instead of removing it, so -0.5 is stored as 0.
  drag_ = std::max(0.0f, value);
  CopyToRecord();
}

void Rigidbody::SetAngularDrag(float value) {
  if (Refuse("angular drag", value)) return;
  angularDrag_ = std::max(0.0f, value);
  CopyToRecord();
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
  if (Refuse("centre of mass", local)) return;
  centerOfMass_ = local;
  // Choosing a centre by hand ends the automatic one; SetAutomaticCenterOfMass(true) brings it
  // back.
  automaticCenterOfMass_ = false;
  MarkDirty();
}

void Rigidbody::SetKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  MarkDirty();
}

void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  CopyToRecord();
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode) {
  if (collisionDetectionMode_ == mode) return;
  collisionDetectionMode_ = mode;
  NoteChanged();
}

void Rigidbody::SetMaxAngularVelocity(float value) {
  maxAngularVelocity_ = value;
  CopyToRecord();
}

void Rigidbody::SetAutomaticCenterOfMass(bool on) {
  if (automaticCenterOfMass_ == on) return;
  automaticCenterOfMass_ = on;
  NoteChanged();
}

// Reads zero until the body is built, even when a SetVelocity call is already queued.
Vector3 Rigidbody::velocity() const {
  auto* r = Built();
  return r ? FromBt(r->rb->getLinearVelocity()) : Vector3();
}

void Rigidbody::ReplayDeferred() {
  // The queue is moved out before the loop because a replayed call that still finds no record
  // appends to deferred_, which must not grow while it is being walked. The clear puts the
  // moved-from container in a known empty state.
  auto pending = std::move(deferred_);
  deferred_.clear();
  for (auto& call : pending) call(*this);
}

void Rigidbody::SetVelocity(Vector3 v) {
  if (Refuse("velocity", v)) return;
  auto* r = Built();
  if (!r) {
    // Queued by value and replayed in call order, so a SetVelocity followed by an AddForce has the
    // same effect as on a built body.
    deferred_.push_back([v](Rigidbody& b) { b.SetVelocity(v); });
    return;
  }
  r->rb->setLinearVelocity(ToBt(v));
  // Bullet does not move a sleeping body, so without waking it the new velocity would have no
  // effect.
  r->rb->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
  auto* r = Built();
  return r ? FromBt(r->rb->getAngularVelocity()) : Vector3();
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (Refuse("angular velocity", w)) return;
  auto* r = Built();
  if (!r) {
    deferred_.push_back([w](Rigidbody& b) { b.SetAngularVelocity(w); });
    return;
  }
  r->rb->setAngularVelocity(ToBt(w));
  r->rb->activate(true);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  // A kinematic body follows its object, which may have moved since the step.
  auto* r = Built();
  // Bullet puts a body's origin at its centre of mass, so the origin of its world transform is the
  // answer.
  if (r && !isKinematic_) return FromBt(r->rb->getWorldTransform().getOrigin());
  return transform()->TransformPoint(centerOfMass_);
}

// Adds the speed due to spin, angular velocity cross arm, to that of the centre. With an angular
// velocity of (0, 2, 0) and a point 3 units along x from the centre, the spin adds (0, 0, -6).
Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  return velocity() + Vector3::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vector3 Rigidbody::position() const { return transform()->position(); }
Quaternion Rigidbody::rotation() const { return transform()->rotation(); }

// A built kinematic body gets a target, kept in its record for the physics to take up; in the
// other cases the transform jumps there at once. Until the target is taken, position() still gives
// the old place.
void Rigidbody::MovePosition(Vector3 p) {
  if (Refuse("position", p)) return;
  auto* r = Built();
  if (isKinematic_ && r) {
    // The first request fills in the current rotation, so moving the position alone does not turn
    // the body, and notes the record with the scene once. A later MoveRotation then replaces the
    // rotation and keeps this position.
    if (!r->hasMove) {
      r->moveRot = rotation();
      physics_detail::Access::Impl(*scene_).NoteMove(*r);
    }
    r->hasMove = true;
    r->movePos = p;
  } else {
    transform()->SetPosition(p);
  }
}

void Rigidbody::MoveRotation(Quaternion q) {
  if (!q.IsFinite()) {
    Debug::LogError("refused a non-finite rotation for the rigid body of \"" + gameObject()->name() + "\"");
    return;
  }
  auto* r = Built();
  if (isKinematic_ && r) {
    // Mirrors MovePosition: the first request keeps the current position, and a position already
    // asked for is left alone.
    if (!r->hasMove) {
      r->movePos = position();
      physics_detail::Access::Impl(*scene_).NoteMove(*r);
    }
    r->hasMove = true;
    r->moveRot = q.normalized();
  } else {
    transform()->SetRotation(q);
  }
}

// A body that is not built counts as awake.
bool Rigidbody::IsSleeping() const {
  auto* r = Built();
  return r && !r->rb->isActive();
}
void Rigidbody::WakeUp() {
  if (auto* r = Built()) r->rb->activate(true);
}
void Rigidbody::Sleep() {
  auto* r = Built();
  if (r && !isKinematic_) {
    // Sleeping does not clear velocities in Bullet, so they are zeroed first; otherwise the body
    // would carry on at its old speed when woken.
    r->rb->setLinearVelocity(btVector3(0, 0, 0));
    r->rb->setAngularVelocity(btVector3(0, 0, 0));
    r->rb->setActivationState(ISLAND_SLEEPING);
  }
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  // A kinematic body ignores forces. The test comes before the queueing, so a force given while
  // kinematic is not kept for later either.
  if (Refuse("force", force) || isKinematic_) return;
  auto* r = Built();
  if (!r) {
    deferred_.push_back([force, mode](Rigidbody& b) { b.AddForce(force, mode); });
    return;
  }
  btRigidBody& rb = *r->rb;
  // The first two modes add to a sum in the record, while the last two change the velocity at
  // once. For a body of mass 2 and an input of 10 along x, Force adds 10 to the sum, Acceleration
  // adds 20, Impulse adds a speed of 5 and VelocityChange a speed of 10.
  switch (mode) {
    case ForceMode::Force: r->force += force; break;
    case ForceMode::Acceleration: r->force += force * mass_; break;
    case ForceMode::Impulse: rb.applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(force)); break;
  }
  rb.activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 localForce, ForceMode mode) {
  // The direction is turned to world space now, so if AddForce queues the call, it keeps the
  // orientation the object had here and not the one it has at replay.
  AddForce(transform()->TransformDirection(localForce), mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (Refuse("torque", torque) || isKinematic_) return;
  auto* r = Built();
  if (!r) {
    deferred_.push_back([torque, mode](Rigidbody& b) { b.AddTorque(torque, mode); });
    return;
  }
  btRigidBody& rb = *r->rb;
  switch (mode) {
    case ForceMode::Force: r->torque += torque; break;
    case ForceMode::Acceleration: {
      // An angular acceleration whatever the inertia.
      btVector3 inertia = rb.getInvInertiaDiagLocal();
      // Recovers the inertia from its inverse, which is what Bullet stores. An inverse of 0 marks
      // an axis that cannot turn; it yields 0 and so no torque, where a division would give
      // infinity.
      auto inv = [](btScalar x) { return x > 0 ? 1 / x : 0; };
      btMatrix3x3 basis = rb.getWorldTransform().getBasis();
      // The inertia is diagonal just in the body's own axes, so the wanted acceleration is turned
      // into them, scaled per axis and turned back. The transpose of a rotation matrix is its
      // inverse. With an inverse inertia of 0.5 about x, an acceleration of 3 about that axis
      // needs a torque of 6.
      btVector3 local = basis.transpose() * ToBt(torque);
      local = btVector3(local.x() * inv(inertia.x()), local.y() * inv(inertia.y()), local.z() * inv(inertia.z()));
      r->torque += FromBt(basis * local);
      break;
    }
    case ForceMode::Impulse: rb.applyTorqueImpulse(ToBt(torque)); break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + ToBt(torque)); break;
  }
  rb.activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 localTorque, ForceMode mode) {
  AddTorque(transform()->TransformDirection(localTorque), mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
  if (Refuse("force", force) || Refuse("point", worldPoint) || isKinematic_) return;
  auto* r = Built();
  if (!r) {
    deferred_.push_back([force, worldPoint, mode](Rigidbody& b) { b.AddForceAtPosition(force, worldPoint, mode); });
    return;
  }
  // Lever arm from the centre of mass, in world axes; applyImpulse below expects the same relative
  // vector, not a world point.
  Vector3 arm = worldPoint - worldCenterOfMass();
  btRigidBody& rb = *r->rb;
  switch (mode) {
    case ForceMode::Force:
      r->force += force;
      // A force off the centre also turns the body: an arm of (2, 0, 0) and a force of (0, 0, 5)
      // give a torque of (0, -10, 0). A force through the centre gives none.
      r->torque += Vector3::Cross(arm, force);
      break;
    case ForceMode::Acceleration:
      r->force += force * mass_;
      r->torque += Vector3::Cross(arm, force * mass_);
      break;
    case ForceMode::Impulse: rb.applyImpulse(ToBt(force), ToBt(arm)); break;
    // Multiplying by the mass cancels the division inside applyImpulse, so the centre gains
    // exactly the given velocity. The spin gained still depends on mass and inertia.
    case ForceMode::VelocityChange: rb.applyImpulse(ToBt(force * mass_), ToBt(arm)); break;
  }
  rb.activate(true);
}

// ---- colliders -------------------------------------------------------------

ZV_DEFINE_TYPE(Collider)
void Collider::Describe(Fields<Collider>& f) {
  f.Field("isTrigger", &Collider::isTrigger_)
      .Field("center", &Collider::center_)
      .Field("material", &Collider::material_);
}

void Collider::NoteChanged() {
  if (scene_) physics_detail::Access::Impl(*scene_).NoteColliderChanged(*this);
}

void Collider::SetTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  NoteChanged();
}

void Collider::SetCenter(Vector3 local) {
  // Compared by bits because a NaN is unequal to itself under ==, and setting it again would count
  // as a change at each call.
  if (physics_detail::SameBits(center_, local)) return;
  center_ = local;
  NoteChanged();
}

void Collider::SetMaterial(Handle<PhysicMaterial> material) {
  // Compares which material is referred to, not its contents, so another material with equal
  // values still counts as a change.
  if (material_.get() == material.get()) return;
  material_ = material;
  NoteChanged();
}

Collider::~Collider() {
  if (scene_) scene_->RemoveCollider(this);
}

void Collider::OnEnable() {
  scene_ = PhysicsScene::Of(gameObject()->scene());
  if (scene_) scene_->AddCollider(this);
}

void Collider::OnDisable() {
  // The removal needs scene_, so the pointer is cleared after it; the destructor then finds null
  // and does nothing.
  if (scene_) scene_->RemoveCollider(this);
  scene_ = nullptr;
}

// The nearest body going up from the collider's own object decides. If that one is disabled the
// collider is static, even when an enabled body sits higher up, because the walk stops there.
Rigidbody* Collider::attachedRigidbody() const {
  for (Transform* t = transform(); t; t = t->parent()) {
    if (auto* rb = t->gameObject()->GetComponent<Rigidbody>()) {
      return rb->isActiveAndEnabled() ? rb : nullptr;
    }
  }
  return nullptr;
}

ZV_DEFINE_TYPE(BoxCollider)
void BoxCollider::Describe(Fields<BoxCollider>& f) { f.Field("size", &BoxCollider::size_); }
void BoxCollider::SetSize(Vector3 size) {
  if (physics_detail::SameBits(size_, size)) return;
  size_ = size;
  NoteChanged();
}

ZV_DEFINE_TYPE(SphereCollider)
void SphereCollider::Describe(Fields<SphereCollider>& f) { f.Field("radius", &SphereCollider::radius_); }
void SphereCollider::SetRadius(float radius) {
  if (physics_detail::SameBits(radius_, radius)) return;
  radius_ = radius;
  NoteChanged();
}

ZV_DEFINE_TYPE(CapsuleCollider)
void CapsuleCollider::Describe(Fields<CapsuleCollider>& f) {
  f.Field("radius", &CapsuleCollider::radius_)
      .Field("height", &CapsuleCollider::height_)
      .Field("direction", &CapsuleCollider::direction_);
}
void CapsuleCollider::SetRadius(float radius) {
  if (physics_detail::SameBits(radius_, radius)) return;
  radius_ = radius;
  NoteChanged();
}
void CapsuleCollider::SetHeight(float height) {
  if (physics_detail::SameBits(height_, height)) return;
  height_ = height;
  NoteChanged();
}
void CapsuleCollider::SetDirection(int direction) {
  if (direction_ == direction) return;
  direction_ = direction;
  NoteChanged();
}
float CapsuleCollider::LocalVolume() const {
  // The height includes both caps, so the straight part is what remains after two radii. The caps
  // together make one sphere. With radius 0.5 and height 2 the straight part is 1 long, giving
  // about 0.785 + 0.524 = 1.309. A height below two radii leaves just the sphere.
  float cyl = std::max(0.0f, height_ - 2 * radius_);
  return Mathf::PI * radius_ * radius_ * cyl + 4.18879f * radius_ * radius_ * radius_;
}

ZV_DEFINE_TYPE(MeshCollider)
void MeshCollider::Describe(Fields<MeshCollider>& f) {
  f.Field("points", &MeshCollider::points_).Field("convex", &MeshCollider::convex_);
}
void MeshCollider::SetPoints(std::vector<Vector3> points) {
  // No comparison here, unlike the other collider setters: passing the same points again still
  // notes a change.
  points_ = std::move(points);
  NoteChanged();
}
void MeshCollider::SetConvex(bool convex) {
  if (convex_ == convex) return;
  convex_ = convex;
  NoteChanged();
}
// Measures the axis-aligned box around the points and halves it, so a hull spanning 2 by 1 by 1
// counts as 1. No points, or points all in one plane square to an axis, give 0.
float MeshCollider::LocalVolume() const {
  if (points_.empty()) return 0;
  Vector3 lo = points_[0], hi = points_[0];
  for (Vector3 p : points_) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  Vector3 d = hi - lo;
  return d.x * d.y * d.z * 0.5f;  // a hull fills about half its box
}

// ---- joints ----------------------------------------------------------------

ZV_DEFINE_TYPE(Joint)
void Joint::Describe(Fields<Joint>& f) {
  // Loading and copying write the fields of joints not in a scene yet, which are built from them.
  f.Field("connectedBody", &Joint::connectedBody_)
      .Field("anchor", &Joint::anchor_)
      .Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor_)
      .Field("connectedAnchor", &Joint::connectedAnchor_)
      .Field("axis", &Joint::axis_)
      .Field("breakForce", &Joint::breakForce_)
      .Field("breakTorque", &Joint::breakTorque_)
      .Field("enableCollision", &Joint::enableCollision_);
}

// The kind of change says what the scene has to bring up to date: kFrame for the connected body,
// anchors and axes, kLimits for motions, limits, breaking and collision, kDrive for the drive and
// kTarget for its target. A joint not built yet has nothing to bring up to date.
void Joint::Changed(unsigned char change) {
  if (!scene_) return;
  if (physics_detail::JointRecord* r = Built()) physics_detail::Access::Impl(*scene_).NoteJointChange(*r, change);
}

namespace {

// Writes `value` to `field`; true when its bits changed (a NaN written twice is one change).
template <class T>
bool WriteSetting(T& field, const T& value) {
  // Reporting equal values as unchanged lets each setter skip Changed, so code that writes the
  // same setting every frame causes no physics work.
  if (physics_detail::SameBits(field, value)) return false;
  field = value;
  return true;
}

}  // namespace

void Joint::SetConnectedBody(Rigidbody* body) {
  // Tests which body is connected, so setting the same one again leaves the joint as it is.
  if (connectedBody_.get() == body) return;
  connectedBody_ = body;
  Changed(kFrame);
}
void Joint::SetAnchor(Vector3 v) {
  if (WriteSetting(anchor_, v)) Changed(kFrame);
}
void Joint::SetAutoConfigureConnectedAnchor(bool on) {
  if (WriteSetting(autoConfigureConnectedAnchor_, on)) Changed(kFrame);
}
void Joint::SetConnectedAnchor(Vector3 v) {
  if (WriteSetting(connectedAnchor_, v)) Changed(kFrame);
}
void Joint::SetAxis(Vector3 v) {
  if (WriteSetting(axis_, v)) Changed(kFrame);
}
// The break values are read at each step; whether the joint can break at all is a limit.
void Joint::SetBreakForce(float v) {
  if (WriteSetting(breakForce_, v)) Changed(kLimits);
}
void Joint::SetBreakTorque(float v) {
  if (WriteSetting(breakTorque_, v)) Changed(kLimits);
}
void Joint::SetEnableCollision(bool on) {
  if (WriteSetting(enableCollision_, on)) Changed(kLimits);
}

Joint::~Joint() {
  if (scene_) scene_->RemoveJoint(this);
}

void Joint::OnEnable() {
  scene_ = PhysicsScene::Of(gameObject()->scene());
  if (scene_) scene_->AddJoint(this);
}

void Joint::OnDisable() {
  if (scene_) scene_->RemoveJoint(this);
  scene_ = nullptr;
}

// Null while the joint is disabled or has no record yet, as for Rigidbody::Built.
physics_detail::JointRecord* Joint::Built() const {
  physics_detail::JointRecord* r = scene_ ? physics_detail::Access::Impl(*scene_).JointOf(handle_) : nullptr;
  ZV_ASSERT(!r || r->joint == this, "a joint's handle finds another joint's record");
  return r;
}

// Goes further than Changed: it also drops the record's mark that its second frame is set, then
// marks the whole joint dirty instead of noting one kind of change.
void Joint::Rebuild() {
  if (auto* r = Built()) {
    r->hasFrameB = false;
    physics_detail::Access::Impl(*scene_).MarkJointDirty(*r);
  }
}

Vector3 Joint::currentForce() const {
  auto* r = Built();
  // Bullet writes the feedback while solving, so a joint outside the world could hold just old
  // values; zero is returned instead. The force is the one applied to the joint's first body.
  return r && r->inWorld ? FromBt(r->feedback.m_appliedForceBodyA) : Vector3();
}

Vector3 Joint::currentTorque() const {
  auto* r = Built();
  return r && r->inWorld ? FromBt(r->feedback.m_appliedTorqueBodyA) : Vector3();
}

ZV_DEFINE_TYPE(FixedJoint)
void FixedJoint::Describe(Fields<FixedJoint>&) {}

ZV_DEFINE_TYPE(ConfigurableJoint)
void ConfigurableJoint::Describe(Fields<ConfigurableJoint>& f) {
  using J = ConfigurableJoint;
  // Lists this type's own fields; those of Joint come through the base description, which
  // AllFields puts first.
  f.Field("secondaryAxis", &J::secondaryAxis_)
      .Field("xMotion", &J::xMotion_)
      .Field("yMotion", &J::yMotion_)
      .Field("zMotion", &J::zMotion_)
      .Field("angularXMotion", &J::angularXMotion_)
      .Field("angularYMotion", &J::angularYMotion_)
      .Field("angularZMotion", &J::angularZMotion_)
      .Field("linearLimit", &J::linearLimit_)
      .Field("lowAngularXLimit", &J::lowAngularXLimit_)
      .Field("highAngularXLimit", &J::highAngularXLimit_)
      .Field("angularYLimit", &J::angularYLimit_)
      .Field("angularZLimit", &J::angularZLimit_)
      .Field("slerpDrive", &J::slerpDrive_)
      .Field("targetRotation", &J::targetRotation_);
}

void ConfigurableJoint::SetSecondaryAxis(Vector3 v) {
  if (WriteSetting(secondaryAxis_, v)) Changed(kFrame);
}
void ConfigurableJoint::SetXMotion(ConfigurableJointMotion m) {
  if (WriteSetting(xMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetYMotion(ConfigurableJointMotion m) {
  if (WriteSetting(yMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetZMotion(ConfigurableJointMotion m) {
  if (WriteSetting(zMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetAngularXMotion(ConfigurableJointMotion m) {
  if (WriteSetting(angularXMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetAngularYMotion(ConfigurableJointMotion m) {
  if (WriteSetting(angularYMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetAngularZMotion(ConfigurableJointMotion m) {
  if (WriteSetting(angularZMotion_, m)) Changed(kLimits);
}
void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& l) {
  if (WriteSetting(linearLimit_, l)) Changed(kLimits);
}
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& l) {
  if (WriteSetting(lowAngularXLimit_, l)) Changed(kLimits);
}
void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& l) {
  if (WriteSetting(highAngularXLimit_, l)) Changed(kLimits);
}
void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& l) {
  if (WriteSetting(angularYLimit_, l)) Changed(kLimits);
}
void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& l) {
  if (WriteSetting(angularZLimit_, l)) Changed(kLimits);
}

void ConfigurableJoint::OnEnable() {
  // The relative rotation the drive's target is measured from.
  Quaternion self = transform()->rotation();
  // With no connected body the joint hangs on the world, whose rotation is the identity. If the
  // other body is turned 30 degrees about y and this one 50, the start rotation is 20 degrees
  // about y.
  Quaternion other = connectedBody() ? connectedBody()->transform()->rotation() : Quaternion::identity();
  // Taken at each enable, so disabling and enabling a joint makes the current pose its new rest
  // pose. It is set before Joint::OnEnable hands the joint to the scene, so DriveTarget does not
  // see an older value.
  startRelative_ = Quaternion::Normalize(Quaternion::Inverse(other) * self);
  Joint::OnEnable();
}

void ConfigurableJoint::SetSlerpDrive(const JointDrive& drive) {
  // The maximum force may be infinite, meaning no cap, so it is tested for NaN alone; spring and
  // damper must be finite. One bad value refuses the whole drive and the earlier one stays.
  bool finite = std::isfinite(drive.positionSpring) && std::isfinite(drive.positionDamper) &&
                !std::isnan(drive.maximumForce);
  if (!finite || drive.positionSpring < 0 || drive.positionDamper < 0 || drive.maximumForce < 0) {
    Debug::LogError("refused a drive with non-finite or negative values for the joint of \"" + gameObject()->name() +
                    "\"");
    return;
  }
  if (WriteSetting(slerpDrive_, drive)) Changed(kDrive);  // taken at the next step
}

bool ConfigurableJoint::RefuseTarget(Quaternion q) const {
  // Also refuses a quaternion shorter than 1e-6 (1e-12 squared), which is too close to zero to be
  // normalised into a rotation.
  if (q.IsFinite() && Quaternion::Dot(q, q) >= 1e-12f) return false;
  Debug::LogError("refused a non-finite target rotation for the joint of \"" + gameObject()->name() + "\"");
  return true;
}

void ConfigurableJoint::SetTargetRotation(Quaternion q) {
  // The order matters: WriteSetting runs after the check has passed, so a refused target leaves
  // the stored one untouched.
  if (!RefuseTarget(q) && WriteSetting(targetRotation_, q.normalized())) Changed(kTarget);
}

// Keeps the quaternion's length as passed, so targetRotation_ need not be a unit quaternion.
// DriveTarget normalises its result, which takes that length out again.
void ConfigurableJoint::SetTargetRotationAsGiven(Quaternion q) {
  if (!RefuseTarget(q) && WriteSetting(targetRotation_, q)) Changed(kTarget);
}

Quaternion ConfigurableJoint::JointFrame() const {
  Vector3 x = axis().normalized();
  // A zero axis has no direction, so x falls back to the object's right.
  if (x.sqrMagnitude() == 0) x = Vector3::right();
  // The secondary axis need not be square to the main one; the part along x is removed. If nothing
  // is left, because it is zero or parallel to x, up is tried and then forward, and x cannot be
  // parallel to both. With both axes (0, 1, 0), y becomes (0, 0, 1) and z becomes (1, 0, 0).
  Vector3 y = Vector3::ProjectOnPlane(secondaryAxis_, x).normalized();
  if (y.sqrMagnitude() == 0) y = Vector3::ProjectOnPlane(Vector3::up(), x).normalized();
  if (y.sqrMagnitude() == 0) y = Vector3::ProjectOnPlane(Vector3::forward(), x).normalized();
  Vector3 z = Vector3::Cross(x, y);
  // The rotation whose right is x and up is y.
  return Quaternion::LookRotation(z, y);
}

// Gives the rotation relative to the connected body that the drive aims for. The target is
// expressed in the joint's frame, so it is carried into the object's axes by j and its inverse,
// and it is applied inverted: a target of 30 degrees about the joint's x turns the start pose by
// -30 degrees about that axis. An identity target gives the start pose itself.
Quaternion ConfigurableJoint::DriveTarget() const {
  Quaternion j = JointFrame();
  return Quaternion::Normalize(startRelative_ * j * Quaternion::Inverse(targetRotation_) * Quaternion::Inverse(j));
}

}  // namespace engine

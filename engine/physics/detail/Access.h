#pragma once
// The one way into the physics internals from outside engine/physics: tests
// and benchmarks reach the Bullet objects behind the components, and the
// solver, drive and contact parts, through this header.
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/BulletScene.h"
#include "engine/physics/detail/CapsuleBox.h"
#include "engine/physics/detail/ConeTwistLimit.h"
#include "engine/physics/detail/PairDispatcher.h"
#include "engine/physics/detail/SlerpDriveConstraint.h"
#include "engine/physics/detail/SolverSetup.h"
#include "engine/physics/detail/SolverWorld.h"
#include "engine/physics/detail/StepThreads.h"

namespace engine::physics_detail {

struct Access {
  static SceneImpl& Impl(PhysicsScene& s) { return *s.impl_; }
  static const SceneImpl& Impl(const PhysicsScene& s) { return *s.impl_; }
  static btDiscreteDynamicsWorld& BulletWorld(PhysicsScene& s) { return s.impl_->world(); }
  // Null until the body's first build, and when it is not simulated.
  static BodyRecord* Record(const Rigidbody& b) { return b.Built(); }
  static JointRecord* Record(const Joint& j) { return j.Built(); }
  static btRigidBody* BulletBody(const Rigidbody& b) {
    BodyRecord* r = b.Built();
    return r ? r->rb.get() : nullptr;
  }
  static PhysicsHandle Handle(const Rigidbody& b) { return b.handle_; }
  // A target written unnormalised, as scenes pinned before the setter normalised it were stepped.
  static void SetTargetRotationAsGiven(ConfigurableJoint& j, Quaternion q) { j.SetTargetRotationAsGiven(q); }
};

}  // namespace engine::physics_detail

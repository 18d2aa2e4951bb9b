#pragma once
// Joints between this object's body and a connected body (or the world).
#include <limits>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class PhysicsScene;
class Rigidbody;
namespace physics_detail {
struct Access;
struct JointRecord;
class SceneImpl;
}

class Joint : public Behaviour {
  ZV_TYPE(Joint, Behaviour)

 public:
  ~Joint() override;

  Handle<Rigidbody> connectedBody;  // none: the world
  Vector3 anchor;                   // local to this object
  bool autoConfigureConnectedAnchor = true;
  Vector3 connectedAnchor;          // local to the connected body (world when none)
  Vector3 axis{1, 0, 0};
  float breakForce = std::numeric_limits<float>::infinity();
  float breakTorque = std::numeric_limits<float>::infinity();
  bool enableCollision = false;

  // The force and torque the joint applied in the last step (measured for
  // joints with a finite break force or torque; zero for the others).
  Vector3 currentForce() const;
  Vector3 currentTorque() const;
  // Set by the step that broke it; the joint is destroyed at the end of that frame.
  bool IsBroken() const { return broken_; }
  // Builds the joint anew at the next step, its frames placed from the poses then
  // (settings written to its fields take effect without this).
  void Rebuild();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsScene;
  friend class physics_detail::SceneImpl;
  friend struct physics_detail::Access;
  physics_detail::JointRecord* Built() const;
  PhysicsScene* scene_ = nullptr;
  PhysicsHandle handle_;
  bool broken_ = false;
};

class FixedJoint : public Joint {
  ZV_TYPE(FixedJoint, Joint)
};

class ConfigurableJoint : public Joint {
  ZV_TYPE(ConfigurableJoint, Joint)

 public:
  Vector3 secondaryAxis{0, 1, 0};
  ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
  SoftJointLimit linearLimit;
  SoftJointLimit lowAngularXLimit;
  SoftJointLimit highAngularXLimit;
  SoftJointLimit angularYLimit;
  SoftJointLimit angularZLimit;
  JointDrive slerpDrive;
  // The drive pulls the body's rotation relative to the connected body toward
  // R0 · J · inverse(targetRotation) · inverse(J), where R0 is that relative
  // rotation when the joint was made and J the joint frame (axis, secondary axis).
  Quaternion targetRotation;

  // Checked setters: non-finite values are refused with a log line.
  void SetSlerpDrive(const JointDrive& drive);
  void SetTargetRotation(Quaternion q);
  // R0 above.
  Quaternion startRelativeRotation() const { return startRelative_; }
  // The relative rotation the drive pulls toward now.
  Quaternion DriveTarget() const;
  // The joint frame J as a rotation (x = axis, y = secondary axis).
  Quaternion JointFrame() const;

 protected:
  void OnEnable() override;

 private:
  Quaternion startRelative_;
};

}  // namespace engine

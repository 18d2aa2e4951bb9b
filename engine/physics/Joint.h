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

  // Settings. A setter that changes a value tells the physics scene, which takes it at the next
  // step and looks at no other joint for it, so writing one every frame stays cheap.
  const Handle<Rigidbody>& connectedBody() const { return connectedBody_; }  // none: the world
  void SetConnectedBody(Rigidbody* body);
  Vector3 anchor() const { return anchor_; }  // local to this object
  void SetAnchor(Vector3 v);
  bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
  void SetAutoConfigureConnectedAnchor(bool on);
  Vector3 connectedAnchor() const { return connectedAnchor_; }  // local to the connected body (world when none)
  void SetConnectedAnchor(Vector3 v);
  Vector3 axis() const { return axis_; }
  void SetAxis(Vector3 v);
  float breakForce() const { return breakForce_; }
  void SetBreakForce(float v);
  float breakTorque() const { return breakTorque_; }
  void SetBreakTorque(float v);
  bool enableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool on);

  // The force and torque the joint applied in the last step (measured for
  // joints with a finite break force or torque; zero for the others).
  Vector3 currentForce() const;
  Vector3 currentTorque() const;
  // Set by the step that broke it; the joint is destroyed at the end of that frame.
  bool IsBroken() const { return broken_; }
  // Builds the joint anew at the next step, its frames placed from the poses then
  // (settings written through the setters take effect without this).
  void Rebuild();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // What a written setting changes in the built joint, from cheapest to dearest to take.
  enum Change : unsigned char { kTarget = 1, kDrive = 2, kLimits = 4, kFrame = 8 };
  // Tells the scene, when the joint is built there (one not built yet is built from its values).
  void Changed(unsigned char change);

 private:
  friend class PhysicsScene;
  friend class physics_detail::SceneImpl;
  friend struct physics_detail::Access;
  physics_detail::JointRecord* Built() const;
  Handle<Rigidbody> connectedBody_;
  Vector3 anchor_;
  bool autoConfigureConnectedAnchor_ = true;
  Vector3 connectedAnchor_;
  Vector3 axis_{1, 0, 0};
  float breakForce_ = std::numeric_limits<float>::infinity();
  float breakTorque_ = std::numeric_limits<float>::infinity();
  bool enableCollision_ = false;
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
  // Settings, told to the physics as Joint's are.
  Vector3 secondaryAxis() const { return secondaryAxis_; }
  void SetSecondaryAxis(Vector3 v);
  ConfigurableJointMotion xMotion() const { return xMotion_; }
  void SetXMotion(ConfigurableJointMotion m);
  ConfigurableJointMotion yMotion() const { return yMotion_; }
  void SetYMotion(ConfigurableJointMotion m);
  ConfigurableJointMotion zMotion() const { return zMotion_; }
  void SetZMotion(ConfigurableJointMotion m);
  ConfigurableJointMotion angularXMotion() const { return angularXMotion_; }
  void SetAngularXMotion(ConfigurableJointMotion m);
  ConfigurableJointMotion angularYMotion() const { return angularYMotion_; }
  void SetAngularYMotion(ConfigurableJointMotion m);
  ConfigurableJointMotion angularZMotion() const { return angularZMotion_; }
  void SetAngularZMotion(ConfigurableJointMotion m);
  const SoftJointLimit& linearLimit() const { return linearLimit_; }
  void SetLinearLimit(const SoftJointLimit& l);
  const SoftJointLimit& lowAngularXLimit() const { return lowAngularXLimit_; }
  void SetLowAngularXLimit(const SoftJointLimit& l);
  const SoftJointLimit& highAngularXLimit() const { return highAngularXLimit_; }
  void SetHighAngularXLimit(const SoftJointLimit& l);
  const SoftJointLimit& angularYLimit() const { return angularYLimit_; }
  void SetAngularYLimit(const SoftJointLimit& l);
  const SoftJointLimit& angularZLimit() const { return angularZLimit_; }
  void SetAngularZLimit(const SoftJointLimit& l);
  const JointDrive& slerpDrive() const { return slerpDrive_; }
  // The drive pulls the body's rotation relative to the connected body toward
  // R0 · J · inverse(targetRotation) · inverse(J), where R0 is that relative
  // rotation when the joint was made and J the joint frame (axis, secondary axis).
  Quaternion targetRotation() const { return targetRotation_; }

  // Checked setters: non-finite values are refused with a log line.
  void SetSlerpDrive(const JointDrive& drive);
  void SetTargetRotation(Quaternion q);  // normalised
  // R0 above.
  Quaternion startRelativeRotation() const { return startRelative_; }
  // The relative rotation the drive pulls toward now.
  Quaternion DriveTarget() const;
  // The joint frame J as a rotation (x = axis, y = secondary axis).
  Quaternion JointFrame() const;

 protected:
  void OnEnable() override;

 private:
  friend class physics_detail::SceneImpl;
  friend struct physics_detail::Access;
  bool RefuseTarget(Quaternion q) const;
  // Keeps the rotation's bits as given (the drive normalises what it pulls toward).
  void SetTargetRotationAsGiven(Quaternion q);
  Vector3 secondaryAxis_{0, 1, 0};
  ConfigurableJointMotion xMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion_ = ConfigurableJointMotion::Free;
  SoftJointLimit linearLimit_;
  SoftJointLimit lowAngularXLimit_;
  SoftJointLimit highAngularXLimit_;
  SoftJointLimit angularYLimit_;
  SoftJointLimit angularZLimit_;
  JointDrive slerpDrive_;
  Quaternion targetRotation_;
  Quaternion startRelative_;
};

}  // namespace engine

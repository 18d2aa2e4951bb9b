#pragma once
#include <functional>
#include <vector>
// A simulated body. It owns the colliders on its object and on children that
// have no body of their own.
#include "engine/core/Math.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class PhysicsScene;
namespace physics_detail {
struct Access;
struct BodyRecord;
class SceneImpl;
}

class Rigidbody : public Behaviour {
  ZV_TYPE(Rigidbody, Behaviour)

 public:
  ~Rigidbody() override;

  // Settings. Changes made between steps take effect at the next step. A setter that changes a
  // value tells the physics, so a step compares the settings of the bodies written to alone.
  float mass() const { return mass_; }
  float drag() const { return drag_; }  // per second: v *= 1 - min(1, drag * dt) each step
  float angularDrag() const { return angularDrag_; }
  bool useGravity() const { return useGravity_; }
  bool isKinematic() const { return isKinematic_; }
  CollisionDetectionMode collisionDetectionMode() const { return collisionDetectionMode_; }
  float maxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s; 0 or below: no limit
  bool automaticCenterOfMass() const { return automaticCenterOfMass_; }
  Vector3 centerOfMass() const { return centerOfMass_; }  // local; used when automaticCenterOfMass is off

  // Checked setters: a non-finite or non-positive value is refused with a log line.
  void SetMass(float value);
  void SetDrag(float value);
  void SetAngularDrag(float value);
  void SetCenterOfMass(Vector3 local);  // also turns automaticCenterOfMass off
  void SetKinematic(bool kinematic);
  void SetUseGravity(bool on);
  void SetCollisionDetectionMode(CollisionDetectionMode mode);
  void SetMaxAngularVelocity(float value);
  void SetAutomaticCenterOfMass(bool on);

  // Zero until the body first reaches the physics; set before that, kept for then.
  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  Vector3 angularVelocity() const;  // rad/s, world axes
  void SetAngularVelocity(Vector3 w);
  // Where the last step left it; a kinematic body's from its object as it is now.
  Vector3 worldCenterOfMass() const;
  // Velocity of a world point fixed to the body.
  Vector3 GetPointVelocity(Vector3 worldPoint) const;
  // The body's own pose (its object's pose once written back after a step).
  Vector3 position() const;
  Quaternion rotation() const;
  // Kinematic bodies move to this pose during the next step; others teleport.
  void MovePosition(Vector3 p);
  void MoveRotation(Quaternion q);
  // Asleep: left out of the solve until touched, pushed or woken.
  bool IsSleeping() const;
  void WakeUp();
  void Sleep();  // also stops it; kinematic bodies never sleep

  // Force: F·dt/m at the next step. Acceleration: a·dt at the next step.
  // Impulse: J/m at once. VelocityChange: Δv at once.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);

  // The scene simulating it while enabled; none while disabled.
  PhysicsScene* physicsScene() const { return scene_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsScene;
  friend class physics_detail::SceneImpl;
  friend struct physics_detail::Access;
  bool Refuse(const char* what, float value) const;
  bool Refuse(const char* what, Vector3 value) const;
  // Its record once built; null before the first build or when not simulated.
  physics_detail::BodyRecord* Built() const;
  void MarkDirty();
  // A setting that rebuilds when it differs from what the body was built with: compared at the next step.
  void NoteChanged();
  // A setting the step reads from the body's record (drag, gravity, top angular speed).
  void CopyToRecord();
  // Velocities and forces given before the body first reaches the physics
  // (a projectile made and launched in one frame) take effect when it does.
  void ReplayDeferred();
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  CollisionDetectionMode collisionDetectionMode_ = CollisionDetectionMode::Discrete;
  float maxAngularVelocity_ = 50.0f;
  bool automaticCenterOfMass_ = true;
  Vector3 centerOfMass_;
  PhysicsScene* scene_ = nullptr;
  PhysicsHandle handle_;
  std::vector<std::function<void(Rigidbody&)>> deferred_;
};

}  // namespace engine

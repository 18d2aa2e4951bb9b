#pragma once
// Angular spring-damper drive between two bodies, solved inside Bullet's constraint solver.
#include <btBulletDynamicsCommon.h>

namespace engine::physics_detail {

// Drives the rotation of body A relative to body B (or to the world when B is null) toward a target,
// as an implicit spring-damper solved inside Bullet's constraint solver.
//
// Torque on A = spring * (rotation error as axis * angle, shortest arc) - damper * (wA - wB), capped at
// maxForce per row; equal and opposite on B. Rows: the error axis plus two perpendiculars, so the spring
// acts on one row and the cap bounds the spring torque along its own axis whatever the world frame.
class SlerpDriveConstraint : public btTypedConstraint {
 public:
  // b null: driven relative to the world.
  SlerpDriveConstraint(btRigidBody& a, btRigidBody* b);

  // Negative or non-finite spring/damper count as 0; maxForce caps the drive torque (N·m), +inf allowed.
  void SetDrive(btScalar spring, btScalar damper, btScalar maxForce);
  // Wanted value of inverse(qB) * qA (qB = identity for the world).
  void SetTargetRelativeRotation(const btQuaternion& target);

  btScalar spring() const { return m_spring; }
  btScalar damper() const { return m_damper; }
  btScalar maxForce() const { return m_maxForce; }
  const btQuaternion& targetRelativeRotation() const { return m_target; }
  bool drivenRelativeToWorld() const { return m_toWorld; }

  // World-space rotation still to go, axis * angle with the angle in [0, pi].
  btVector3 RotationError() const;

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  // ERP and CFM follow from spring, damper and step, so overrides are ignored. getParam reports what the
  // last solve handed Bullet on row `axis` (0..2, default 0); rows applied as a fixed impulse report 0.
  void setParam(int num, btScalar value, int axis = -1) override;
  btScalar getParam(int num, int axis = -1) const override;

 private:
  struct Row {
    btVector3 axis;
    btScalar invInertia;  // n·(IA⁻¹ n) + n·(IB⁻¹ n), the diagonal Bullet computes for the row
    btScalar erp = 0;
    btScalar cfm = 0;
  };

  btQuaternion BodyBRotation() const;
  void BuildRows();

  btScalar m_spring = 0;
  btScalar m_damper = 0;
  btScalar m_maxForce = SIMD_INFINITY;
  btQuaternion m_target = btQuaternion::getIdentity();
  bool m_toWorld;
  btVector3 m_error{0, 0, 0};
  Row m_rows[3];
  int m_numRows = 0;
};

}  // namespace engine::physics_detail

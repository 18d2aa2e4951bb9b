#include "engine/physics/detail/SlerpDriveConstraint.h"

#include <cmath>

namespace engine::physics_detail {

// Per row (axis n, K = n·IA⁻¹n + n·IB⁻¹n, theta the error along n, v = n·(wA - wB), gamma = h(hk + c))
// the implicit spring-damper impulse is lambda = (hk·theta - gamma·v) / (1 + gamma·K).
// Bullet's joint row update is d = rhs - cfm·lambda - J·dv/K with rhs = (e - v)/K. Its fixed point,
// lambda = (e - v) / (K(1 + cfm)), matches with e = ERP·theta/h, ERP = hk/(hk + c), cfm = 1/(gamma·K).
// The update is not divided by 1 + cfm, so it diverges for cfm >= 1 and crawls near 1: b = gamma·K =
// 1/cfm picks how a row is handed over.
namespace {

// cfm = 1/b <= 0.5: the solver settles the row within a few iterations.
constexpr btScalar kSoftRowMinB = 2;
// Below this the row is too soft for the solver; above it a fixed-impulse row can turn unstable when
// neighbouring drives share a body (a chain's alternating mode sees up to twice the row's K).
constexpr btScalar kFixedImpulseMaxB = btScalar(0.8);

btScalar NonNegativeOrZero(btScalar v) { return std::isfinite(v) && v > 0 ? v : btScalar(0); }

}  // namespace

SlerpDriveConstraint::SlerpDriveConstraint(btRigidBody& a, btRigidBody* b)
    // Not a built-in type: the world's debug drawer casts constraints by their type.
    : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b ? *b : btTypedConstraint::getFixedBody()), m_toWorld(b == nullptr) {}

void SlerpDriveConstraint::SetDrive(btScalar spring, btScalar damper, btScalar maxForce) {
  m_spring = NonNegativeOrZero(spring);
  m_damper = NonNegativeOrZero(damper);
  m_maxForce = std::isnan(maxForce) || maxForce < 0 ? btScalar(0) : maxForce;
}

void SlerpDriveConstraint::SetTargetRelativeRotation(const btQuaternion& target) {
  const btScalar len = target.length();
  m_target = std::isfinite(len) && len > SIMD_EPSILON ? target / len : btQuaternion::getIdentity();
}

btQuaternion SlerpDriveConstraint::BodyBRotation() const {
  // The shared fixed body's transform is not ours to trust.
  return m_toWorld ? btQuaternion::getIdentity() : m_rbB.getWorldTransform().getRotation();
}

btVector3 SlerpDriveConstraint::RotationError() const {
  btQuaternion e = (BodyBRotation() * m_target) * m_rbA.getWorldTransform().getRotation().inverse();
  if (e.getW() < 0) e = -e;  // shortest arc
  const btVector3 v(e.getX(), e.getY(), e.getZ());
  const btScalar s = v.length();
  if (s < SIMD_EPSILON) return v * btScalar(2);
  return v * (btScalar(2) * btAtan2(s, e.getW()) / s);
}

void SlerpDriveConstraint::BuildRows() {
  m_numRows = 0;
  if ((m_spring == 0 && m_damper == 0) || m_maxForce == 0) return;
  m_error = RotationError();
  btVector3 axes[3];
  const btScalar angle = m_error.length();
  if (angle > SIMD_EPSILON) {
    axes[0] = m_error / angle;
    btPlaneSpace1(axes[0], axes[1], axes[2]);
  } else {
    axes[0] = btVector3(1, 0, 0);
    axes[1] = btVector3(0, 1, 0);
    axes[2] = btVector3(0, 0, 1);
  }
  const btMatrix3x3& invIA = m_rbA.getInvInertiaTensorWorld();
  const btMatrix3x3& invIB = m_rbB.getInvInertiaTensorWorld();
  for (const btVector3& n : axes) {
    const btScalar k = n.dot(invIA * n) + n.dot(invIB * n);
    if (!(k > SIMD_EPSILON)) continue;  // neither body can turn about n
    m_rows[m_numRows++] = Row{n, k};
  }
}

void SlerpDriveConstraint::getInfo1(btConstraintInfo1* info) {
  // getInfo2 follows with the same body state, so the rows found here are the rows filled there.
  BuildRows();
  info->m_numConstraintRows = m_numRows;
  info->nub = 0;
}

void SlerpDriveConstraint::getInfo2(btConstraintInfo2* info) {
  const btScalar h = btScalar(1) / info->fps;
  const btScalar hk = h * m_spring;
  const btScalar gamma = h * (hk + m_damper);
  const btScalar cap = m_maxForce * h;
  // Bullet scales each row's velocity term by this; the rows need it whole.
  info->m_damping = 1;
  // Bodies' own velocities, without this step's external torque: at rest under a steady load the
  // spring alone then meets the load.
  const btVector3 relVel = m_rbA.getAngularVelocity() - (m_toWorld ? btVector3(0, 0, 0) : m_rbB.getAngularVelocity());
  for (int i = 0; i < m_numRows; ++i) {
    Row& row = m_rows[i];
    const int at = i * info->rowskip;
    for (int j = 0; j < 3; ++j) {
      info->m_J1angularAxis[at + j] = row.axis[j];
      if (info->m_J2angularAxis) info->m_J2angularAxis[at + j] = -row.axis[j];
    }
    const btScalar theta = row.axis.dot(m_error);
    const btScalar b = gamma * row.invInertia;
    if (b >= kFixedImpulseMaxB) {
      // Between the two bounds, damping is raised to what the solver can settle; spring and statics
      // are untouched because ERP·gamma/h stays hk.
      const btScalar solvedB = btMax(b, kSoftRowMinB);
      row.erp = hk * h * row.invInertia / solvedB;
      row.cfm = btScalar(1) / solvedB;
      info->m_constraintError[at] = row.erp * theta * info->fps;
      info->cfm[at] = row.cfm;
      info->m_lowerLimit[at] = -cap;
      info->m_upperLimit[at] = cap;
    } else {
      // Soft enough to apply directly. The spring acts on this step's error, so a static load is met
      // exactly; dividing the velocity terms by 1 + b/2 keeps a critically damped drive from
      // overshooting and drives that share a body from feeding each other energy.
      const btScalar lambda = btMax(-cap, btMin(cap, hk * theta - gamma * row.axis.dot(relVel) / (1 + b / 2)));
      row.erp = 0;
      row.cfm = 0;
      info->m_constraintError[at] = 0;
      info->cfm[at] = 0;
      info->m_lowerLimit[at] = lambda;
      info->m_upperLimit[at] = lambda;
    }
  }
}

void SlerpDriveConstraint::setParam(int, btScalar, int) {}

btScalar SlerpDriveConstraint::getParam(int num, int axis) const {
  const int i = axis < 0 ? 0 : axis;
  if (i >= m_numRows) return 0;
  if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP) return m_rows[i].erp;
  if (num == BT_CONSTRAINT_CFM || num == BT_CONSTRAINT_STOP_CFM) return m_rows[i].cfm;
  return 0;
}

}  // namespace engine::physics_detail

#include "engine/physics/detail/ConeTwistLimit.h"

#include <cmath>

namespace engine::physics_detail {

namespace {

// The twist axis of both frames.
const btVector3 kTwistAxis(1, 0, 0);

// Rows of the skew-symmetric matrix of v: row i times w is (v x w)[i].
void SkewRows(const btVector3& v, btScalar* at, int rowskip) {
  const btVector3 rows[3] = {{0, -v.z(), v.y()}, {v.z(), 0, -v.x()}, {-v.y(), v.x(), 0}};
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j) at[r * rowskip + j] = rows[r][j];
  }
}

// v turned by the unit quaternion q: v + w·t + q×t with t = 2·(q×v), inline and without
// Bullet's two quaternion products.
inline btVector3 Rotate(const btQuaternion& q, const btVector3& v) {
  const btVector3 u(q.x(), q.y(), q.z());
  const btVector3 t = btScalar(2) * u.cross(v);
  return v + q.w() * t + u.cross(t);
}

// The twist axis turned by the unit quaternion q: the first column of its rotation.
inline btVector3 RotateTwistAxis(const btQuaternion& q) {
  const btScalar x = q.x(), y = q.y(), z = q.z(), w = q.w();
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
}

}  // namespace

ConeTwistLimit::ConeTwistLimit(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
    : btConeTwistConstraint(a, b, frameA, frameB), m_frameRotA(frameA.getRotation()), m_frameRotB(frameB.getRotation()) {}

void ConeTwistLimit::setFrames(const btTransform& frameA, const btTransform& frameB) {
  btConeTwistConstraint::setFrames(frameA, frameB);
  m_frameRotA = frameA.getRotation();
  m_frameRotB = frameB.getRotation();
}

bool ConeTwistLimit::OnePass() const {
  const btScalar fix = const_cast<ConeTwistLimit*>(this)->getFixThresh();
  return !getAngularOnly() && !isMotorEnabled() &&
         !(getFlags() & (BT_CONETWIST_FLAGS_LIN_CFM | BT_CONETWIST_FLAGS_ANG_CFM)) && getSwingSpan1() >= fix &&
         getSwingSpan2() >= fix;
}

void ConeTwistLimit::FindAngles() {
  const btQuaternion qA = m_rbA.getCenterOfMassTransform().getRotation() * m_frameRotA;
  const btQuaternion qB = m_rbB.getCenterOfMassTransform().getRotation() * m_frameRotB;
  // A's frame seen from B's, split into a swing of the twist axis and a twist about it.
  const btQuaternion qAB = qB.inverse() * qA;
  btVector3 swungAxis = RotateTwistAxis(qAB);
  swungAxis.normalize();
  btQuaternion swing = shortestArcQuat(kTwistAxis, swungAxis);
  swing.normalize();
  btQuaternion twist = swing.inverse() * qAB;
  twist.normalize();
  const btScalar soft = getLimitSoftness();

  m_swingRow = false;
  const btScalar swingAngle = swing.getAngle();
  if (swingAngle > SIMD_EPSILON) {
    btVector3 axis(swing.x(), swing.y(), swing.z());
    axis.normalize();
    // The cone is an ellipse of half-angles span1 (swing about z) and span2 (about y): its radius in
    // the direction of this swing.
    const btScalar span1 = getSwingSpan1(), span2 = getSwingSpan2();
    btScalar limit = span1;
    const btScalar ex = axis.y(), ey = -axis.z();
    if (std::fabs(ex) > SIMD_EPSILON) {
      const btScalar slope2 = (ey * ey) / (ex * ex);
      const btScalar norm = 1 / (span2 * span2) + slope2 / (span1 * span1);
      limit = std::sqrt((1 + slope2) / norm);
    }
    if (swingAngle > limit * soft) {
      m_swingRow = true;
      m_swingError = swingAngle - limit * soft;
      // Back inside along the ellipse's normal, not toward its centre: shorter and steadier where
      // the cone is uneven.
      btScalar y = -axis.z();
      const btScalar z = axis.y();
      if (std::fabs(z) > SIMD_EPSILON) {
        const btScalar grad = (y / z) * (span2 / span1);
        y = y > 0 ? std::fabs(grad * z) : -std::fabs(grad * z);
        axis.setZ(-y);
        axis.setY(z);
        axis.normalize();
      }
      m_swingAxisWorld = Rotate(qB, -axis);
    }
  }

  m_twistRow = false;
  const btScalar twistSpan = getTwistSpan();
  if (twistSpan >= 0) {
    btQuaternion shortest = twist;
    btScalar twistAngle = twist.getAngle();
    if (twistAngle > SIMD_PI) {  // the long way round: the same twist the other way
      shortest = -twist;
      twistAngle = shortest.getAngle();
    }
    btVector3 axis(shortest.x(), shortest.y(), shortest.z());
    if (twistAngle > SIMD_EPSILON) axis.normalize();
    if (twistAngle > twistSpan * soft) {
      m_twistRow = true;
      m_twistError = twistAngle - twistSpan * soft;
      m_twistAxisWorld = Rotate(qB, -axis);
    }
  }
}

void ConeTwistLimit::getInfo1(btConstraintInfo1* info) {
  m_onePass = OnePass();
  if (!m_onePass) {
    btConeTwistConstraint::getInfo1(info);
    return;
  }
  FindAngles();
  const int limits = (m_swingRow ? 1 : 0) + (m_twistRow ? 1 : 0);
  info->m_numConstraintRows = 3 + limits;
  info->nub = 3 - limits;
}

void ConeTwistLimit::getInfo2(btConstraintInfo2* info) {
  if (!m_onePass) {
    btConeTwistConstraint::getInfo2(info);
    return;
  }
  const int s = info->rowskip;
  const btTransform& tA = m_rbA.getCenterOfMassTransform();
  const btTransform& tB = m_rbB.getCenterOfMassTransform();
  // The anchors pinned together: three rows, one per world axis.
  const btVector3 a1 = tA.getBasis() * getAFrame().getOrigin();
  const btVector3 a2 = tB.getBasis() * getBFrame().getOrigin();
  for (int r = 0; r < 3; ++r) info->m_J1linearAxis[r * s + r] = 1;
  SkewRows(-a1, info->m_J1angularAxis, s);
  if (info->m_J2linearAxis) {
    for (int r = 0; r < 3; ++r) info->m_J2linearAxis[r * s + r] = -1;
  }
  if (info->m_J2angularAxis) SkewRows(a2, info->m_J2angularAxis, s);
  const btScalar linErp = (getFlags() & BT_CONETWIST_FLAGS_LIN_ERP) ? getParam(BT_CONSTRAINT_ERP, 0) : info->erp;
  const btScalar k = info->fps * linErp;
  const btVector3 gap = (a2 + tB.getOrigin()) - (a1 + tA.getOrigin());
  for (int r = 0; r < 3; ++r) {
    info->m_constraintError[r * s] = k * gap[r];
    info->m_lowerLimit[r * s] = -SIMD_INFINITY;
    info->m_upperLimit[r * s] = SIMD_INFINITY;
  }
  // Past a limit: one row pushing back along the axis found above.
  const btScalar relax2 = getRelaxationFactor() * getRelaxationFactor();
  const btScalar bias = info->fps * getBiasFactor();
  int row = 3 * s;
  auto limitRow = [&](const btVector3& axis, btScalar error, btScalar lower, btScalar upper) {
    const btVector3 j = axis * relax2;
    for (int i = 0; i < 3; ++i) {
      info->m_J1angularAxis[row + i] = j[i];
      if (info->m_J2angularAxis) info->m_J2angularAxis[row + i] = -j[i];
    }
    info->m_constraintError[row] = bias * error;
    info->m_lowerLimit[row] = lower;
    info->m_upperLimit[row] = upper;
    row += s;
  };
  if (m_swingRow) limitRow(m_swingAxisWorld, m_swingError, 0, SIMD_INFINITY);
  if (m_twistRow) {
    // A locked twist (span 0) is held both ways.
    if (getTwistSpan() > 0) {
      limitRow(m_twistAxisWorld, m_twistError, 0, SIMD_INFINITY);
    } else {
      limitRow(m_twistAxisWorld, m_twistError, -SIMD_INFINITY, SIMD_INFINITY);
    }
  }
}

}  // namespace engine::physics_detail

#pragma once
// Bullet's cone-twist joint with its solver rows worked out in one pass per step.
#include <btBulletDynamicsCommon.h>

namespace engine::physics_detail {

// A cone-twist joint (pinned anchors, a twist limit about the frames' x and an elliptical swing cone)
// whose rows are the ones btConeTwistConstraint hands the solver, found once per step: Bullet works
// the joint's angles out twice (once to count its rows, once to fill them) and turns its frames into
// quaternions each time. Here the frames' rotations are kept as quaternions, and the angles found
// when the rows are counted are the ones the rows are filled from (the bodies do not move in
// between).
//
// Settings the single pass does not cover (swing spans below the fix threshold, a motor, angular
// only, constraint CFM) leave the rows to Bullet's own code.
class ConeTwistLimit : public btConeTwistConstraint {
 public:
  ConeTwistLimit(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB);

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  void setFrames(const btTransform& frameA, const btTransform& frameB) override;

 private:
  bool OnePass() const;
  // The joint's angles from the bodies' current poses; sets the limits' rows to fill.
  void FindAngles();

  btQuaternion m_frameRotA, m_frameRotB;
  bool m_onePass = false;  // this step's rows were counted by the single pass
  bool m_swingRow = false, m_twistRow = false;
  btVector3 m_swingAxisWorld{0, 0, 0}, m_twistAxisWorld{0, 0, 0};
  btScalar m_swingError = 0, m_twistError = 0;
};

}  // namespace engine::physics_detail

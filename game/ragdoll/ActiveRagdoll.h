#pragma once
// The plain active ragdoll: every physics step the physics copy takes the
// animated copy's bone rotations as joint targets, and two PID-driven forces
// hold its root at the animated root. Letting go fades the lift and then
// slackens every joint.
#include <vector>

#include "engine/core/Routine.h"
#include "game/ragdoll/ActiveRagdollBase.h"

namespace game {

class ActiveRagdollPartBase;

class ActiveRagdoll : public ActiveRagdollBase {
  ZV_TYPE(ActiveRagdoll, ActiveRagdollBase)

 public:
  float targetUpForce = 10;
  float upForceP = 10;
  float upForceI = 1;
  float upForceD = 2;
  float xzForceP = 10;
  float xzForceI = 1;
  float xzForceD = 2;
  std::vector<engine::Handle<ActiveRagdollPartBase>> animatedRagdollParts;
  std::vector<engine::Handle<ActiveRagdollPartBase>> physicsRagdollParts;
  bool enableOnStart = true;

  void ManualStart(EnemyBase* enemy, bool fixLookAt, bool applyDamageByOther) override;
  void ManualFixedUpdate(float deltaTime, bool isLanding) override;
  void Disable(float duration) override;
  void Enable();

  bool IsEnabledSync() const { return _isEnabledSync; }
  bool IsEnabledUpPid() const { return _isEnabledUpPid; }
  bool IsEnabledXZPid() const { return _isEnabledXZPid; }
  float UpForceSumError() const { return _upForceSumError; }
  float XZForceSumError() const { return _xzForceSumError; }
  EnemyBase* OwningEnemy() const { return _enemy.get(); }

 protected:
  // False when the rig was found broken at start: the body then drives nothing.
  bool IsUsable() const { return _isUsable; }
  // The last step of letting go, for each physics part.
  virtual void GoLimp(ActiveRagdollPartBase& part);

 private:
  bool CheckRig() const;
  void SyncPose();
  void UpdateUpPid(float deltaTime);
  void UpdateXZPid(float deltaTime);
  engine::Routine CoDisable(float duration);
  engine::Routine CoDecreasePidUpForce(float duration);
  engine::Routine CoDecreasePidXYForce(float duration);

  float _upForceSumError = 0;
  float _upForcePrevError = 0;
  float _xzForceSumError = 0;
  float _xzForcePrevError = 0;
  bool _isEnabledUpPid = false;
  bool _isEnabledXZPid = false;
  engine::Handle<ActiveRagdollPartBase> _animatedRagdollRoot;
  engine::Handle<ActiveRagdollPartBase> _physicsRagdollRoot;
  bool _isEnabledSync = false;
  engine::Handle<EnemyBase> _enemy;
  bool _isUsable = true;
};

}  // namespace game

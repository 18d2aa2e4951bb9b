#pragma once
// The reactive bodies. Like the plain body they copy the animated pose into
// the physics joints and hold the physics root with two PID forces; besides,
// every hit lowers their lift for good and adds a shock that suppresses it for
// a while, they flinch from projectiles passing the head, turn the neck toward
// a look-at point within a limit, and hang slack while airborne.
//
// ReactiveRagdollBody holds what the forms share; ActiveRagdoll017 is the
// full form, ActiveRagdoll019 the typed twin (see its comment).
#include <array>
#include <vector>

#include "engine/core/Routine.h"
#include "game/ragdoll/ActiveRagdollBase.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

namespace game {

class ActiveRagdollPartBase;

class ReactiveRagdollBody : public ActiveRagdollBase {
  ZV_TYPE(ReactiveRagdollBody, ActiveRagdollBase)

 public:
  // Settings. At run time `upForce` is the current lift, rewritten every frame.
  float upForce = 10;
  float upForceP = 10;
  float upForceI = 1;
  float upForceD = 2;  // lowered by hits
  float shockMultiplier = 1;
  float shockFactor = 1;
  float recoverySpeed = 1;  // per second
  float targetUpForceModifier = 10;
  float xzForceP = 10;
  float xzForceI = 1;
  float xzForceD = 2;
  engine::Handle<ActiveRagdollPartBase> animatedRagdollRoot;
  engine::Handle<ActiveRagdollPartBase> physicsRagdollRoot;
  engine::Handle<ActiveRagdollPartBase> head;  // physics head: flinch centre and target
  engine::Handle<ActiveRagdollPartBase> neck;  // animated neck: turned to look
  float angleLimit = 45;                        // degrees from the neck's rest rotation
  float scaredRadius = 2;
  float scaredDuration = 0.2f;  // seconds of physics time
  engine::Vector3 headOffset;
  float lookAtSpeed = 0.1f;  // share of the way the smoothed look-at point moves per frame
  bool enableOnStart = true;

  // Frame and step work shared by the forms.
  void ManualUpdate(float deltaTime, bool isLanding) override;
  void ManualFixedUpdate(float deltaTime, bool isLanding) override;
  void Disable(float duration) override;
  void ReceiveDamage(float amount, game::PartType partType, engine::Vector3 hitPoint) override;
  void SetLookDirection(bool value, engine::Vector3 point) override;
  void SetActiveScared(bool value) override;
  void SetActiveLookAtAimedPoint(bool value) override;

  void Enable();
  void Die() { Disable(0); }
  void Sync();
  void UpdateUpPid(float deltaTime);
  void UpdateXZPid(float deltaTime);
  void LookAt(float speed);
  void WaitProjectileNearHead();
  void Scared(engine::Vector3 point);
  void RecoverUpForce(float deltaTime);

  // Read-backs.
  float Shock() const { return _shock; }
  float TargetUpForce() const { return _targetUpForce; }
  float InitialUpForce() const { return _initialUpForce; }
  // Current lift ÷ lift at start; 1 before the start and for a body started with no lift.
  float LiftRatio() const;
  bool IsScared() const { return _isScared; }
  float ScaredTime() const { return _scaredTime; }
  bool IsActiveScared() const { return _isActiveScared; }
  bool IsLookAtCamera() const { return _isLookAtCamera; }
  engine::Vector3 LookAtPoint() const { return _lookAt; }
  engine::Vector3 SmoothedLookAtPoint() const { return _oldLookAt; }
  bool IsEnabledSync() const { return _isEnabledSync; }
  bool IsEnabledUpPid() const { return _isEnabledUpPid; }
  bool IsEnabledXZPid() const { return _isEnabledXZPid; }
  float UpForceSumError() const { return _upForceSumError; }
  bool IsStarted() const { return _isStarted; }
  const std::vector<engine::Handle<ActiveRagdollPartBase>>& PhysicsParts() const { return _physicsRagdollParts; }
  const std::vector<engine::Handle<ActiveRagdollPartBase>>& AnimatedParts() const { return _animatedRagdollParts; }
  // Degrees between the neck's rest and current local rotation.
  float HeadTurnDeg() const;

  // Run figures, for labs and reports.
  int FlinchCount() const { return _flinchCount; }
  float MaxFlinchHeadTurnDeg() const { return _maxFlinchHeadTurn; }  // largest neck turn during a flinch
  float PeakShock() const { return _peakShock; }
  float LastUpPidForce() const { return _lastUpForce; }  // 0 on a step that applied none
  bool IsHangingSlack() const { return _airborneSlack; }  // airborne, slack every frame so far
  int SlackLandings() const { return _slackLandings; }  // airborne spells ended on the legs, slack throughout
  bool FellInAir() const { return _slackLandings > 0; }
  float LongestSlackSpell() const { return _longestSlackSpell; }  // seconds, of the spells that landed

 protected:
  // What tells the forms apart.
  struct Form {
    bool capLift = true;         // the lift never exceeds the lift at start
    bool guardNaN = true;        // a lift that is not a number becomes 0
    bool landingTest = true;     // lift only when landing, slack in the air
    bool neckUpFromFlag = true;  // the fix-look-at flag picks the neck's own up; else world up
    bool currentFamilyOnly = false;  // flinch only from the current weapon family's projectiles
  };
  explicit ReactiveRagdollBody(Form form) : _form(form) {}

  // The start both forms run once they know their enemy.
  void StartBody(EnemyBase* enemy, bool fixLookAt);
  bool IsProjectile(const engine::Collider* collider) const;
  // Legs that test the ground each step; none for a form that counts no legs.
  virtual void CheckLegs() {}

  engine::Routine CoDisable(float duration);
  engine::Routine CoDecreasePidUpForce(float duration);
  engine::Routine CoDecreasePidXYForce(float duration);

  const Form _form;
  float _initialUpForce = 0;
  float _upForceSumError = 0;
  float _upForcePrevError = 0;
  float _targetUpForce = 0;
  float _shock = 0;
  float _xzForceSumError = 0;
  float _xzForcePrevError = 0;
  bool _isEnabledUpPid = false;
  bool _isEnabledXZPid = false;
  engine::Quaternion _startHeadRotation;
  engine::Vector3 _oldLookAt;
  std::vector<engine::Handle<ActiveRagdollPartBase>> _animatedRagdollParts;
  std::vector<engine::Handle<ActiveRagdollPartBase>> _physicsRagdollParts;
  std::vector<engine::Handle<ActiveRagdollPartBase>> _childParts;  // not filled by this class
  bool _isLookAtCamera = false;
  engine::Vector3 _lookAt;
  bool _isScared = false;
  float _scaredTime = 0;
  bool _isActiveScared = true;
  bool _fixLookAt = false;
  bool _isEnabledSync = false;
  bool _isStarted = false;

 private:
  bool CheckRig();
  engine::Rigidbody* RootBody() const;
  // Every jointed physics part: spring 0, damper and maximum force kept.
  void HangSlack();
  // A projectile that already made the body flinch does not again while it stays near.
  bool AlreadyFlinchedAt(const engine::Collider* collider) const;
  void ForgetProjectilesGone();
  // Flinches from the first projectile not yet flinched at among the first
  // `count` overlaps; false when there is none.
  bool ScareAtFirstProjectile(int count);

  std::array<engine::Collider*, 64> _overlaps{};
  std::vector<engine::Handle<engine::Collider>> _flinchedAt;
  int _flinchCount = 0;
  float _maxFlinchHeadTurn = 0;
  float _peakShock = 0;
  float _lastUpForce = 0;
  bool _airborneSlack = false;
  int _slackLandings = 0;
  float _slackSpellTime = 0;
  float _longestSlackSpell = 0;
};

// The full form, driven by the reactive enemies.
class ActiveRagdoll017 : public ReactiveRagdollBody {
  ZV_TYPE(ActiveRagdoll017, ReactiveRagdollBody)

 public:
  std::vector<engine::Handle<ActiveRagdollPartBase>> legs;  // asked to test the ground each step

  ActiveRagdoll017() : ReactiveRagdollBody(Form{}) {}

  void ManualStart(EnemyBase* enemy, bool fixLookAt, bool applyDamageByOther) override;
  // Leg contacts: the body is grounded while fewer legs than it has are in the air.
  void Land() override;
  void InAIr() override;

  int InAirCount() const { return _inAirCount; }

 protected:
  void CheckLegs() override;

 private:
  int _inAirCount = 0;
};

// The typed twin: started through its own one-argument start (the three-
// argument start of the interface keeps the base behaviour), with its own
// health mirror and look-at flag; its lift has no cap and no not-a-number
// guard, it lifts whether landing or not and never hangs slack, counts no
// legs, turns the neck about world up, and flinches only from the current
// weapon family's projectiles.
class ActiveRagdoll019 : public ReactiveRagdollBody {
  ZV_TYPE(ActiveRagdoll019, ReactiveRagdollBody)

 public:
  float CurrentHealth = 0;
  bool IsActiveLookAtAimedPoint = false;

  ActiveRagdoll019()
      : ReactiveRagdollBody(Form{.capLift = false,
                                 .guardNaN = false,
                                 .landingTest = false,
                                 .neckUpFromFlag = false,
                                 .currentFamilyOnly = true}) {}

  using ActiveRagdollBase::ManualStart;
  void ManualStart(EnemyBase* enemy);
  void SetActiveLookAtAimedPoint(bool value) override;
};

}  // namespace game

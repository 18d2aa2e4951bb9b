/*
 * Declares an enemy that overrides the EnemyBase hooks for start, frame update, physics step,
 * damage, death and aiming. Its bones are EnemyPart034 objects, kept as an animated list and a
 * physics list, with a third, named view of the physics bones in Parts. Blinking, pupil movement
 * and pupil shrinking are three separate routines, and the public queries about them read the
 * routine handles instead of flags of their own.
 */
#pragma once
// The self-driven enemy: it copies the animated pose into its own physics
// joints, steers the physics root with a PID, heals toward a ceiling each hit
// lowers, and animates its eyes itself.
#include <array>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "game/ragdoll/Pid.h"

namespace engine {
class AnimationClip;
class GameObject;
class Transform;
}  // namespace engine

namespace Zorvane {
class SoundPlayer;
}

namespace game {

class Mover;

// A bone that only hands damage and aiming on to its enemy.
class EnemyPart034 : public ActiveRagdollPartBase {
  ZV_TYPE(EnemyPart034, ActiveRagdollPartBase)

 public:
  void Sync(engine::Transform* from) override;
  void ReceiveDamage(float amount, const HitInfo& hitInfo) override;
  void ForceDamage(float damage, const HitResult& hitResult) override;
  void OnBeginAimed(engine::Vector3 point, game::PartType type) override;
  void OnEndAimed() override;
};

class Enemy034 : public EnemyBase {
  ZV_TYPE(Enemy034, EnemyBase)

 public:
  // The named physics bones.
  struct Parts {
    // A handle can be unset, so the getters below can return null and callers must check before
    // using a bone.
    engine::Handle<EnemyPart034> hips, spine, head, leftArm, leftForearm, rightArm, rightForearm, leftUpperLeg,
        leftLowerLeg, rightUpperLeg, rightLowerLeg;

    EnemyPart034* Hip() const { return hips.get(); }
    EnemyPart034* Spine() const { return spine.get(); }
    EnemyPart034* Head() const { return head.get(); }
    EnemyPart034* LeftArm() const { return leftArm.get(); }
    EnemyPart034* LeftForearm() const { return leftForearm.get(); }
    EnemyPart034* RightArm() const { return rightArm.get(); }
    EnemyPart034* RightForearm() const { return rightForearm.get(); }
    EnemyPart034* LeftUpperLeg() const { return leftUpperLeg.get(); }
    EnemyPart034* LeftLowerLeg() const { return leftLowerLeg.get(); }
    EnemyPart034* RightUpperLeg() const { return rightUpperLeg.get(); }
    EnemyPart034* RightLowerLeg() const { return rightLowerLeg.get(); }
    // A new array each call: head, spine, hips, then arms and legs left before right.
    std::array<EnemyPart034*, 11> parts() const;

    static void Describe(engine::Fields<Parts>& f);
  };

  // Settings.
  float maxHealth = 100;
  float dyingHealth = 20;
  float trueDamageRatio = 0.5f;
  float healSpeed = 10;
  engine::Handle<engine::AnimationClip> defaultClip;
  engine::Handle<engine::AnimationClip> dyingClip;
  // These settings belong to this enemy alone. The EyeBlink component has its own, with a default
  // interval of 0.5 to 2 against 0.2 to 1 here, and changing one does not change the other.
  float blinkMinInterval = 0.2f;
  float blinkMaxInterval = 1;
  float blinkDuration = 0.1f;
  float eyeMoveMinInterval = 0.2f;
  float eyeMoveMaxInterval = 0.8f;
  float eyeSmallDuration = 0.2f;
  float springRecoverySpeed = 100;
  float springDamageRatio = 0.5f;
  Pid positionPid;
  engine::Handle<Zorvane::SoundPlayer> deathVoice;
  engine::Handle<Zorvane::SoundPlayer> hitSound;
  engine::Handle<Zorvane::SoundPlayer> headshotSound;
  engine::Handle<EnemyPart034> animatedRoot;
  engine::Handle<EnemyPart034> physicsRoot;
  std::vector<engine::Handle<engine::GameObject>> eyes;
  bool lookAtCamera = false;
  // Bones by name. This is not the private _physicsParts vector, which PhysicsParts() returns,
  // despite the close names.
  Parts physicsParts;

  // The y scale of a closed eye, the scale of a shrunk pupil and how far a pupil wanders.
  static constexpr float kClosedEyeScale = 0.01f;
  static constexpr float kSmallPupilScale = 0.35f;
  static constexpr float kPupilMoveRadius = 0.1f;
  static constexpr float kHeadShotImpulse = 250;

  static int IsDeadKey();
  static int IsDyingKey();

  // This replaces the base start. The EnemyData record, the override controller and the camera
  // target are set up by EnemyBase::ManualStart, so they exist only if the override runs it.
  void ManualStart(const game::EnemyData& enemyData) override;
  void ManualUpdate(float deltaTime) override;
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;
  bool IsAlive() override;
  void OnReceiveDamage(float damage, const HitInfo& hitInfo) override;
  // Handlers added with SetOnDie are run by EnemyBase::OnDie, so an override has to reach the base
  // version, or invoke the record itself, for them to hear of the death.
  void OnDie(const HitInfo& hitInfo) override;
  void LookAtCamera() override;
  void LookAtTarget(engine::Vector3 point) override;

  // The frame's healing step alone.
  void Heal(float deltaTime);
  bool IsDying() const { return _isDying; }
  bool IsBlinking() const { return _blinkRoutine.IsRunning(); }
  bool IsMovingPupils() const { return _eyeMoveRoutine.IsRunning(); }
  bool IsShrinkingPupils() const { return _eyeSmallRoutine.IsRunning(); }
  // Both lists are returned by reference, so a caller sees later changes and must not keep
  // iterators across them.
  const std::vector<engine::Handle<EnemyPart034>>& AnimatedParts() const { return _animatedParts; }
  const std::vector<engine::Handle<EnemyPart034>>& PhysicsParts() const { return _physicsParts; }

 private:
  void LookAt(engine::Vector3 point);
  void OnDying();
  void StopMover();
  void BeginBlink();
  void BeginEyeMove();
  void StopBlink();
  void StopEyeMove();
  void StopEyeSmall();
  engine::Routine CoBlink();
  engine::Routine CoEyeMove();
  engine::Routine CoEyeSmall();

  static constexpr const char* _defaultAnimKey = "Default";
  static constexpr const char* _dyingAnimKey = "Dying";
  bool _isDying = false;
  bool _started = false;
  engine::RoutineHandle _blinkRoutine, _eyeMoveRoutine, _eyeSmallRoutine;
  std::vector<engine::Handle<EnemyPart034>> _animatedParts;
  std::vector<engine::Handle<EnemyPart034>> _physicsParts;
  std::vector<engine::Handle<engine::GameObject>> _blackEyes;
  // One stored scale serves the whole eyes list, where EyeBlink keeps one per eye. Starting from
  // one means a value read before it is measured is plain unit size.
  engine::Vector3 _defaultEyeScale = engine::Vector3::one();
  engine::Vector3 _defaultBlackEyePosition;
  engine::Vector3 _defaultBlackEyeScale = engine::Vector3::one();
  engine::Handle<Mover> _mover;
};

}  // namespace game

#pragma once
// The reactive enemy: it drives the reactive body, lifts itself only while
// its feet are on the ground (when the level lets enemies fall), keeps a
// health that each hit suppresses and that heals partly back, animates its
// own eyes, and on death plays a sound, shakes the camera on a head kill and
// shows its dead material.
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneEvent.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/ShockHealth.h"

namespace engine {
class AnimationClip;
class AudioClip;
class AudioSource;
class Material;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace game {

class ActiveRagdollBase;
class CameraShake;
class LandingChecker;

// What the death of every reactive enemy shares.
namespace enemy_death {
using Clips = std::vector<engine::Handle<engine::AnimationClip>>;
// The override key of a part's death clip; empty for a type that is no body part.
const char* DeathKey(PartType type);
// A clip chosen uniformly from `clips` put under `key`; nothing for an empty list.
void PutRandom(engine::AnimatorOverrideController* controller, const char* key, const Clips& clips);
// The body part's entry of the seven death lists (head, body, hip, right arm,
// left arm, right leg, left leg); none for a type that is no body part.
const Clips* ByPart(PartType type, const Clips* const (&lists)[7]);
// One clip at random, once, on the source; nothing without a source or clips.
void PlayRandom(engine::AudioSource* source, const std::vector<std::shared_ptr<engine::AudioClip>>& clips);
// The error a death by a type that is no body part raises for the clip choice.
void LogOutOfRange(const engine::GameObject* enemy);
}  // namespace enemy_death

class Enemy017 : public EnemyBase {
  ZV_TYPE(Enemy017, EnemyBase)

 public:
  using Clips = enemy_death::Clips;

  // Settings.
  float maxHealth = 200;
  float recoveryHealthMultiplier = 0.5f;
  float shockHealthFactor = 1;
  float healSpeed = 1;
  float dyingHealth = 20;
  float deadDuration = 1;
  engine::Handle<engine::Material> deadMaterial;
  engine::Handle<engine::AnimationClip> defaultClip;
  Clips dyingClips;
  Clips deadByHeadClips, deadByBodyClips, deadByHipClips, deadByRightArmClips, deadByLeftArmClips,
      deadByRightLegClips, deadByLeftLegClips;
  engine::Handle<ActiveRagdollPartBase> neck;  // kept for the asset; the body turns its own neck
  std::vector<engine::Handle<engine::Transform>> eyes;  // the first child of each is its pupil
  float minBlinkInterval = 0.5f;
  float maxBlinkInterval = 2;
  float eyeBlinkDuration = 0.1f;
  float lookAroundRadius = 0.1f;
  float minLookAroundInterval = 0.1f;
  float maxLookAroundInterval = 0.5f;
  engine::Handle<engine::AudioSource> audioSource;
  std::vector<std::shared_ptr<engine::AudioClip>> hitSounds;
  std::vector<std::shared_ptr<engine::AudioClip>> deadSounds;
  engine::SceneEvent<> onDying;
  engine::SceneEvent<HitInfo> onDead;
  std::vector<engine::Handle<LandingChecker>> landingCheckers;
  float landingMaxAngle = 30;

  static constexpr float kClosedEyeScaleY = 0.01f;
  static constexpr float kScaredPupilScale = 0.25f;
  static constexpr float kScaredPupilTime = 0.2f;

  static int IsDeadKey();
  static int IsDyingKey();

  void ManualStart(const game::EnemyData& enemyData) override;
  void ManualUpdate(float deltaTime) override;
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;
  bool IsAlive() override;
  void OnReceiveDamage(float damage, const HitInfo& hitInfo) override;
  void OnDie(const HitInfo& hitInfo) override;
  void LookAtCamera() override;
  void LookAtTarget(engine::Vector3 point) override;
  void BeginScaredEyes() override;
  void EndScaredEyes() override;
  void LookAtNone();

  // A kill by event binding: a head hit far past any health.
  void Kill();
  void SetActiveEyeBlink(bool value);
  void SetActiveEyeMove(bool value);
  void SetActiveReceiveDamageEyes(bool value);
  // The physics step's healing alone.
  void Heal(float deltaTime);
  bool IsDying();
  bool IsDead();
  void ApplyAnimationClipByDefault();
  void ApplyAnimationClipByDying();

  float Health() const { return _health.current; }
  float TargetHealth() const { return _health.target; }
  float ShockOfHealth() const { return _health.shock; }
  // Whether the body may lift itself this step.
  bool IsLanding() const;
  bool UsesFootSensors() const { return UsesLandingSensors(); }
  ActiveRagdollBase* Body() const { return _activeRagdoll.get(); }
  bool IsEyeClosed() const { return _isEyeClose; }
  engine::MeshRenderer* BodyRenderer() const { return _renderer.get(); }

 protected:
  // Where the variant differs: the look flag it hands the body, whether it
  // reads its foot sensors, and whether its death tells the level itself.
  virtual bool LookFlag(const game::EnemyData& enemyData) const;
  virtual bool UsesLandingSensors() const { return true; }
  void StartBody(const game::EnemyData& enemyData);
  void StartCommon(const game::EnemyData& enemyData, bool takeFirstAnimator);
  // Death after the level was told: body, material, clip, eyes, sound, event.
  void DieSteps(const HitInfo& hitInfo, bool shakeOnHead, bool checkMaterial, bool noneSags);

  ShockHealth _health;
  bool _isDying = false;
  bool _isDead = false;
  engine::Handle<engine::MeshRenderer> _renderer;
  engine::Handle<engine::Animator> _animator;
  std::shared_ptr<engine::AnimatorOverrideController> _overrideController;
  engine::Handle<ActiveRagdollBase> _activeRagdoll;
  engine::Handle<CameraShake> _cameraShake;
  engine::Handle<engine::Transform> _camera;  // what LookAtCamera faces

 private:
  void BlinkStep(float deltaTime);
  void PupilStep(float deltaTime);
  void SetEyesClosed(bool closed);
  void RestorePupils();

  engine::Vector3 _defaultEyeScale = engine::Vector3::one();
  float _eyeBlinkWaitTime = 0, _eyeBlinkInterval = 0, _eyeCloseTime = 0;
  bool _isEyeClose = false;
  bool _isActiveEyeBlink = true;
  std::vector<engine::Handle<engine::Transform>> _blackEyes;
  std::vector<engine::Vector3> _initialBlackEyesLocalPositions, _initialBlackEyesLocalScales;
  float _eyeMoveWaitTime = 0, _eyeMoveInterval = 0;
  bool _isActiveEyeMove = true;
  float _eyeReceiveDamageTime = 0;
  bool _isActiveReceiveDamageEyes = true;
};

// The earlier form: no record of the level (it tells the level through its
// own death event), the level's look flag, no foot sensors, and a death by
// no body part that still ends as a death.
class Enemy019 : public Enemy017 {
  ZV_TYPE(Enemy019, Enemy017)

 public:
  void ManualStart(const game::EnemyData& enemyData) override;
  void OnDie(const HitInfo& hitInfo) override;

 protected:
  bool LookFlag(const game::EnemyData& enemyData) const override;
  bool UsesLandingSensors() const override { return false; }
};

}  // namespace game

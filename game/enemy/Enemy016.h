/*
 * Declares two enemies driven by calls from outside: ManualStart first, then the update calls,
 * with hits arriving through OnReceiveDamage. Each keeps a ShockHealth and its own dying and dead
 * latches, and reports the two stages through onDying and onDead.
 */
#pragma once
// Reactive-enemy variants told by their differences from Enemy017:
// Enemy016 drives any body, leaves its eyes to the face components and names
// its renderer and camera shake itself; Enemy2 is the plain enemy with the
// shock-suppressed, partly healing health.
#include <memory>
#include <vector>

#include "engine/core/SceneEvent.h"
#include "game/enemy/Enemy.h"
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
class EyeBlink;
class EyeMove;

class Enemy016 : public EnemyBase {
  ZV_TYPE(Enemy016, EnemyBase)

 public:
  using Clips = std::vector<engine::Handle<engine::AnimationClip>>;

  // Settings.
  float maxHealth = 200;
  // Handed to the health with each hit; the two settings below go in with each healing step.
  float recoveryHealthMultiplier = 0.5f;
  float shockHealthFactor = 1;
  float healSpeed = 1;
  // Dying begins at or below this value and death at or below 0, so a setting of 0 puts both on
  // the same hit.
  float dyingHealth = 20;
  float deadDuration = 1;
  engine::Handle<engine::MeshRenderer> renderer;
  engine::Handle<engine::Material> deadMaterial;
  engine::Handle<CameraShake> cameraShake;
  engine::Handle<EyeBlink> eyeBlink;
  engine::Handle<EyeMove> eyeMove;
  engine::Handle<engine::AnimationClip> defaultClip;
  Clips dyingClips;
  // An empty list leaves the clip that is already under that part's key.
  Clips deadByHeadClips, deadByBodyClips, deadByHipClips, deadByRightArmClips, deadByLeftArmClips,
      deadByRightLegClips, deadByLeftLegClips;
  engine::Handle<engine::AudioSource> audioSource;
  std::vector<std::shared_ptr<engine::AudioClip>> deadSounds;
  engine::SceneEvent<> onDying;
  engine::SceneEvent<HitInfo> onDead;

  void ManualStart(const game::EnemyData& enemyData) override;
  void ManualUpdate(float deltaTime) override;
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;
  bool IsAlive() override;
  void OnReceiveDamage(float damage, const HitInfo& hitInfo) override;
  void OnDie(const HitInfo& hitInfo) override;
  void LookAtCamera() override;
  void LookAtTarget(engine::Vector3 point) override;

  // A kill by event binding: a body hit far past any health.
  void Kill();
  void Heal(float deltaTime);
  float Health() const { return _health.current; }
  float TargetHealth() const { return _health.target; }
  ActiveRagdollBase* Body() const { return _activeRagdoll.get(); }

 private:
  ShockHealth _health;
  bool _isDying = false;
  bool _isDead = false;
  engine::Handle<ActiveRagdollBase> _activeRagdoll;
  // Stays empty when the start record has no camera; LookAtCamera then does nothing.
  engine::Handle<engine::Transform> _camera;
};

class Enemy2 : public Enemy {
  ZV_TYPE(Enemy2, Enemy)

 public:
  float recoveryHealthMultiplier = 0.5f;
  float shockHealthFactor = 1;
  float healSpeed = 1;

  // Set here because maxHealth belongs to Enemy; declaring a second member of that name would
  // leave Enemy's code reading the old one.
  Enemy2() { maxHealth = 200; }

  void ManualStart(const game::EnemyData& enemyData) override;
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;
  bool IsAlive() override;
  void OnReceiveDamage(float damage, const HitInfo& hitInfo) override;

  void Kill();
  void Heal(float deltaTime);
  float TargetHealth() const { return _health.target; }

 private:
  ShockHealth _health;
  // Separate from Enemy's latches, which are private and are not updated by this class's
  // OnReceiveDamage.
  bool _isDying2 = false;
  bool _isDead2 = false;
};

}  // namespace game

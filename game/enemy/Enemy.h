#pragma once
// The plain enemy: health with a dying threshold, clips swapped in by the
// part that was hit, and a body that lets go when it dies.
#include <vector>

#include "engine/core/SceneEvent.h"
#include "game/enemy/EnemyBase.h"

namespace engine {
class AnimationClip;
}

namespace game {

class ActiveRagdollBase;
class EyeBlink;
class EyeMove;
class HeadShake;
class LookAt;

class Enemy : public EnemyBase {
  ZV_TYPE(Enemy, EnemyBase)

 public:
  using Clips = std::vector<engine::Handle<engine::AnimationClip>>;

  float maxHealth = 100;
  float dyingHealth = 20;
  float deadDuration = 1;
  engine::Handle<engine::AnimationClip> defaultClip;
  Clips dyingClips;
  Clips deadByHeadClips, deadByBodyClips, deadByHipClips, deadByRightArmClips, deadByLeftArmClips,
      deadByRightLegClips, deadByLeftLegClips;
  // The face; each may be missing.
  engine::Handle<EyeBlink> eyeBlink;
  engine::Handle<EyeMove> eyeMove;
  engine::Handle<LookAt> lookAt;
  engine::Handle<HeadShake> headShake;
  engine::SceneEvent<> onDying;
  engine::SceneEvent<HitInfo> onDead;

  static int IsDeadKey();
  static int IsDyingKey();

  void ManualStart(const game::EnemyData& enemyData) override;
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;
  bool IsAlive() override;
  void OnReceiveDamage(float damage, const HitInfo& hitInfo) override;
  void OnDie(const HitInfo& hitInfo) override;

  // True only when the latch has just turned on.
  bool IsDying();
  bool IsDead();
  void ApplyAnimationClipByDefault();
  void ApplyAnimationClipByDefault(engine::AnimationClip* clip);
  void ApplyAnimationClipByDying();
  // False (with the error logged) for a type that is no body part.
  bool ApplyAnimationClipByPart(game::PartType type);

  // Starts the face components that are set: blinking, pupils, head aim and shake.
  void StartExpressions();

  ActiveRagdollBase* Body() const { return _activeRagdoll.get(); }

 private:
  void PutRandom(std::string_view key, const Clips& clips);
  void SetTrigger(int id);

  bool _isDying = false;
  bool _isDead = false;
  engine::Handle<ActiveRagdollBase> _activeRagdoll;
  std::shared_ptr<engine::AnimatorOverrideController> _overrideController;
};

}  // namespace game

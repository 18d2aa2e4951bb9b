/*
 * Takes an enemy from start to death. Damage lowers CurrentHealth, and crossing dyingHealth and
 * then zero each puts a clip into the override controller, sets an animator trigger and raises an
 * event. ManualStart has to run first: it fills the health, finds the ragdoll and installs the
 * controller that the clip methods write to. Ragdoll, animator and face parts may be absent, and
 * the steps that need them are then skipped.
 */
#include "game/enemy/Enemy.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "game/enemy/EyeBlink.h"
#include "game/enemy/EyeMove.h"
#include "game/enemy/HeadShake.h"
#include "game/enemy/LookAt.h"
#include "game/flow/LevelSetting.h"
#include "game/ragdoll/ActiveRagdollBase.h"

namespace game {

ZV_DEFINE_TYPE(Enemy)
void Enemy::Describe(engine::Fields<Enemy>& f) {
  f.Field("maxHealth", &Enemy::maxHealth)
      .Field("dyingHealth", &Enemy::dyingHealth)
      .Field("deadDuration", &Enemy::deadDuration)
      .Field("defaultClip", &Enemy::defaultClip)
      .Field("dyingClips", &Enemy::dyingClips)
      .Field("deadByHeadClips", &Enemy::deadByHeadClips)
      .Field("deadByBodyClips", &Enemy::deadByBodyClips)
      .Field("deadByHipClips", &Enemy::deadByHipClips)
      .Field("deadByRightArmClips", &Enemy::deadByRightArmClips)
      .Field("deadByLeftArmClips", &Enemy::deadByLeftArmClips)
      .Field("deadByRightLegClips", &Enemy::deadByRightLegClips)
      .Field("deadByLeftLegClips", &Enemy::deadByLeftLegClips)
      .Field("eyeBlink", &Enemy::eyeBlink)
      .Field("eyeMove", &Enemy::eyeMove)
      .Field("lookAt", &Enemy::lookAt)
      .Field("headShake", &Enemy::headShake)
      .Field("onDying", &Enemy::onDying)
      .Field("onDead", &Enemy::onDead);
}

// Hashed on the first call and kept, since the static is initialised once. Enemy017 returns this
// same key.
int Enemy::IsDeadKey() {
  static const int key = engine::Animator::StringToHash("IsDead");
  return key;
}

int Enemy::IsDyingKey() {
  static const int key = engine::Animator::StringToHash("IsDying");
  return key;
}

void Enemy::ManualStart(const game::EnemyData& enemyData) {
  // The record is kept (without the base start) so handlers joined later with
  // SetOnDie, such as the level's target-mark hook, still hear the death.
  EnemyData = enemyData;
  // Each call of ManualStart adds another listener, so an enemy is started once; a second start
  // would pass one death on twice.
  onDead.AddListener([this](HitInfo hit) {
    if (EnemyData) EnemyData->OnDead.Invoke(hit);
  });
  CurrentHealth = maxHealth;
  _activeRagdoll = gameObject()->GetComponent<ActiveRagdollBase>();
  if (_activeRagdoll) {
    bool fixLookAt = enemyData.LevelSetting && enemyData.LevelSetting->FixLookAt();
    bool byOther = enemyData.LevelSetting && enemyData.LevelSetting->ApplyDamageByOther();
    _activeRagdoll->ManualStart(this, fixLookAt, byOther);
  } else {
    engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no active ragdoll body");
  }
  if (animator) {
    // The new controller wraps the one the animator already runs, so single clips can be replaced
    // by key. The public OverrideController shares the same object, and a clip set through either
    // is seen by both.
    _overrideController = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    animator->SetRuntimeAnimatorController(_overrideController);
    OverrideController = _overrideController;
    ApplyAnimationClipByDefault();
  }
  StartExpressions();
}

void Enemy::StartExpressions() {
  // Each face part is started before its loop begins.
  if (eyeBlink) {
    eyeBlink->ManualStart();
    eyeBlink->BeginBlink();
  }
  if (eyeMove) {
    eyeMove->ManualStart();
    eyeMove->BeginLookAround();
  }
  if (lookAt) lookAt->ManualStart();
  if (headShake) headShake->ManualStart();
}

void Enemy::ManualFixedUpdate(float deltaTime, bool, engine::Vector2) {
  // Enemy017 passes its landing state here; this enemy has no landing sensors and passes a
  // constant true.
  if (_activeRagdoll) _activeRagdoll->ManualFixedUpdate(deltaTime, true);
}

bool Enemy::IsAlive() { return !_isDead; }

// Both latches are worked out afresh from the health, and a step runs only when its latch turns
// on. With the defaults 100 and 20, a hit of 85 leaves 15 and starts dying; a further 15 leaves 0
// and calls OnDie. One hit of 100 does both in this call, dying first. Later hits find the dead
// latch already on and do not kill again.
void Enemy::OnReceiveDamage(float damage, const HitInfo& hitInfo) {
  CurrentHealth -= damage;
  bool wasDying = _isDying;
  _isDying = CurrentHealth <= dyingHealth;
  if (!wasDying && _isDying) {
    onDying.Invoke();
    ApplyAnimationClipByDying();
    SetTrigger(IsDyingKey());
  }
  bool wasDead = _isDead;
  _isDead = CurrentHealth <= 0;
  if (!wasDead && _isDead) OnDie(hitInfo);
}

void Enemy::OnDie(const HitInfo& hitInfo) {
  // The record's handlers run last, through onDead, not from the base.
  if (_activeRagdoll) _activeRagdoll->Disable(hitInfo.PartType == PartType::Head ? 0 : deadDuration);
  // The body has been told to let go by now, whatever the part. A type without a clip list ends
  // here, with neither the trigger nor onDead.
  if (!ApplyAnimationClipByPart(hitInfo.PartType)) return;
  SetTrigger(IsDeadKey());
  onDead.Invoke(hitInfo);
}

// This changes state as well as reporting it. A call that returns true uses up the crossing, so
// the next OnReceiveDamage finds the latch on and does not raise onDying. IsDead below does the
// same with the death latch and OnDie.
bool Enemy::IsDying() {
  bool was = _isDying;
  _isDying = CurrentHealth <= dyingHealth;
  return !was && _isDying;
}

bool Enemy::IsDead() {
  bool was = _isDead;
  _isDead = CurrentHealth <= 0;
  return !was && _isDead;
}

void Enemy::ApplyAnimationClipByDefault() {
  if (_overrideController) _overrideController->Set("Default", defaultClip.get());
}

void Enemy::ApplyAnimationClipByDefault(engine::AnimationClip* clip) {
  if (_overrideController) _overrideController->Set("Default", clip);
  // An update of zero time lets the animator take up the new clip without moving its playback
  // forward.
  if (animator) animator->Update(0);
}

void Enemy::ApplyAnimationClipByDying() {
  if (dyingClips.empty()) {
    // Nothing to pick from: the asset must list at least one.
    engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no dying clips");
    return;
  }
  PutRandom("Dying", dyingClips);
}

bool Enemy::ApplyAnimationClipByPart(game::PartType type) {
  const char* key = nullptr;
  const Clips* clips = nullptr;
  switch (type) {
    case PartType::Head: key = "Head Death", clips = &deadByHeadClips; break;
    case PartType::Body: key = "Body Death", clips = &deadByBodyClips; break;
    case PartType::Hip: key = "Hip Death", clips = &deadByHipClips; break;
    case PartType::RightArm: key = "Right Arm Death", clips = &deadByRightArmClips; break;
    case PartType::LeftArm: key = "Left Arm Death", clips = &deadByLeftArmClips; break;
    case PartType::RightLeg: key = "Right Leg Death", clips = &deadByRightLegClips; break;
    case PartType::LeftLeg: key = "Left Leg Death", clips = &deadByLeftLegClips; break;
    default:
      engine::Debug::LogException("ArgumentOutOfRangeException: Specified argument was out of the range of valid values."
                                  " (Parameter 'type') on the enemy \"" + gameObject()->name() + "\"");
      return false;
  }
  // An empty list is no error: the key keeps the clip it had, and the true result lets OnDie go on
  // to the trigger and onDead.
  if (!clips->empty()) PutRandom(key, *clips);
  return true;
}

void Enemy::PutRandom(std::string_view key, const Clips& clips) {
  if (clips.empty() || !_overrideController) return;
  // The index relies on the integer Range leaving out its upper bound: with three clips it must
  // give 0, 1 or 2.
  const auto& pick = clips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())))];
  _overrideController->Set(key, pick.get());
}

void Enemy::SetTrigger(int id) {
  if (animator) animator->SetTrigger(id);
}

}  // namespace game

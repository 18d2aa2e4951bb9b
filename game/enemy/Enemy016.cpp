/*
 * Implements two enemies whose damage and healing go through a ShockHealth, whose current value
 * decides when they are dying and dead. Enemy016 stands on EnemyBase and carries out its own dying
 * and death steps with the shared enemy_death helpers. Enemy2 reuses Enemy's body, clips and
 * death, and copies the health into CurrentHealth after each change so the inherited code sees the
 * same number. For both, ManualStart must come before any damage, because it fills the health.
 */
#include "game/enemy/Enemy016.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraShake.h"
#include "game/enemy/Enemy017.h"
#include "game/enemy/EyeBlink.h"
#include "game/enemy/EyeMove.h"
#include "game/flow/LevelSetting.h"
#include "game/ragdoll/ActiveRagdollBase.h"

namespace game {

// ---- Enemy016 ----------------------------------------------------------------------

ZV_DEFINE_TYPE(Enemy016)
void Enemy016::Describe(engine::Fields<Enemy016>& f) {
  f.Field("maxHealth", &Enemy016::maxHealth)
      .Field("recoveryHealthMultiplier", &Enemy016::recoveryHealthMultiplier)
      .Field("shockHealthFactor", &Enemy016::shockHealthFactor)
      .Field("healSpeed", &Enemy016::healSpeed)
      .Field("dyingHealth", &Enemy016::dyingHealth)
      .Field("deadDuration", &Enemy016::deadDuration)
      .Field("renderer", &Enemy016::renderer)
      .Field("deadMaterial", &Enemy016::deadMaterial)
      .Field("cameraShake", &Enemy016::cameraShake)
      .Field("eyeBlink", &Enemy016::eyeBlink)
      .Field("eyeMove", &Enemy016::eyeMove)
      .Field("defaultClip", &Enemy016::defaultClip)
      .Field("dyingClips", &Enemy016::dyingClips)
      .Field("deadByHeadClips", &Enemy016::deadByHeadClips)
      .Field("deadByBodyClips", &Enemy016::deadByBodyClips)
      .Field("deadByHipClips", &Enemy016::deadByHipClips)
      .Field("deadByRightArmClips", &Enemy016::deadByRightArmClips)
      .Field("deadByLeftArmClips", &Enemy016::deadByLeftArmClips)
      .Field("deadByRightLegClips", &Enemy016::deadByRightLegClips)
      .Field("deadByLeftLegClips", &Enemy016::deadByLeftLegClips)
      .Field("audioSource", &Enemy016::audioSource)
      .Field("deadSounds", &Enemy016::deadSounds)
      .Field("onDying", &Enemy016::onDying)
      .Field("onDead", &Enemy016::onDead)
      .Method("Kill", &Enemy016::Kill);
}

void Enemy016::ManualStart(const game::EnemyData& enemyData) {
  // The base start goes first because it can install the OverrideController that is tested further
  // down.
  EnemyBase::ManualStart(enemyData);
  if (enemyData.MainCamera) _camera = enemyData.MainCamera->transform();
  _activeRagdoll = gameObject()->GetComponent<ActiveRagdollBase>();
  if (_activeRagdoll) {
    const bool fixLookAt = enemyData.LevelSetting && enemyData.LevelSetting->FixLookAt();
    const bool byOther = enemyData.LevelSetting && enemyData.LevelSetting->ApplyDamageByOther();
    _activeRagdoll->ManualStart(this, fixLookAt, byOther);
  } else {
    engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no active ragdoll body");
  }
  _health.Reset(maxHealth);
  if (cameraShake) cameraShake->ManualStart(nullptr);
  // A clip given in the record wins; defaultClip is used only when the record brings none.
  if (OverrideController && !enemyData.DefaultAnimationClip) SetAnimation("Default", defaultClip.get());
  if (eyeBlink) {
    eyeBlink->ManualStart();
    eyeBlink->BeginBlink();
  }
  if (eyeMove) {
    eyeMove->ManualStart();
    eyeMove->BeginLookAround();
  }
  LookAtCamera();
}

void Enemy016::ManualUpdate(float deltaTime) {
  if (_activeRagdoll) _activeRagdoll->ManualUpdate(deltaTime, true);
}

void Enemy016::ManualFixedUpdate(float deltaTime, bool, engine::Vector2) {
  if (_activeRagdoll) _activeRagdoll->ManualFixedUpdate(deltaTime, true);
  // Healing is not stopped by death, which is why life and death are told by a latch and not by
  // the health.
  Heal(deltaTime);
}

void Enemy016::Heal(float deltaTime) { _health.Heal(shockHealthFactor, healSpeed, deltaTime); }

bool Enemy016::IsAlive() { return !_isDead; }

void Enemy016::OnReceiveDamage(float damage, const HitInfo& hitInfo) {
  // A lethal hit can leave a target the health heals back above 0; the
  // latch keeps the dead from dying twice.
  if (_health.current <= 0 || _isDead) return;
  _health.Hit(damage, recoveryHealthMultiplier);
  const bool wasDying = _isDying;
  // Worked out on hits, not while healing. With dyingHealth at 20, an enemy that began dying at 15
  // and healed to 30 clears the latch if the next hit leaves 25, and a later hit down to 18 raises
  // onDying again.
  _isDying = _health.current <= dyingHealth;
  if (!wasDying && _isDying) {
    onDying.Invoke();
    if (dyingClips.empty()) {
      engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no dying clips");
    } else {
      enemy_death::PutRandom(OverrideController.get(), "Dying", dyingClips);
    }
    // Set even when the clip list is empty; the animator then plays whatever clip the state
    // already has.
    if (animator) animator->SetTrigger(Enemy017::IsDyingKey());
  }
  _isDead = _health.current <= 0;
  if (_isDead) OnDie(hitInfo);
}

void Enemy016::OnDie(const HitInfo& hitInfo) {
  EnemyBase::OnDie(hitInfo);
  const PartType type = hitInfo.PartType;
  // A head hit, or one with no part, passes a delay of 0 to the ragdoll; the other parts pass
  // deadDuration.
  const bool atOnce = type == PartType::Head || type == PartType::None;
  if (_activeRagdoll) _activeRagdoll->Disable(atOnce ? 0 : deadDuration);
  if (type == PartType::Head && cameraShake) cameraShake->Shake();
  if (renderer) renderer->material = deadMaterial;
  // ByPart uses the PartType value as an index, so this order has to follow the enum. Moving an
  // entry would pair one part's clips with another part's key.
  const Clips* const lists[7] = {&deadByHeadClips,     &deadByBodyClips,     &deadByHipClips,    &deadByRightArmClips,
                                 &deadByLeftArmClips, &deadByRightLegClips, &deadByLeftLegClips};
  if (const Clips* clips = enemy_death::ByPart(type, lists)) {
    enemy_death::PutRandom(OverrideController.get(), enemy_death::DeathKey(type), *clips);
  } else if (OverrideController) {
    OverrideController->Set("", nullptr);
  }
  if (animator) animator->SetTrigger(Enemy017::IsDeadKey());
  if (eyeBlink) eyeBlink->StopBlink();
  if (eyeMove) eyeMove->StopLookAround();
  enemy_death::PlayRandom(audioSource.get(), deadSounds);
  // Raised last, so listeners find the body, material, clip, trigger, eyes and sound already dealt
  // with.
  onDead.Invoke(hitInfo);
}

void Enemy016::LookAtCamera() {
  // The position is read once per call, so a moving camera is followed only by calling this again.
  if (_activeRagdoll && _camera) _activeRagdoll->SetLookDirection(true, _camera->position());
}

void Enemy016::LookAtTarget(engine::Vector3 point) {
  if (_activeRagdoll) _activeRagdoll->SetLookDirection(true, point);
}

void Enemy016::Kill() {
  // Not zeroed first: a health at 0 would make the kill's own hit ignored.
  HitInfo record;
  // Body makes OnDie use deadDuration and skip the camera shake. Enemy2's Kill names the head
  // instead, which lets the body go with a delay of 0.
  record.PartType = PartType::Body;
  record.Point = transform()->position();
  record.ByWeapon = false;
  OnReceiveDamage(100000, record);
}

// ---- Enemy2 ------------------------------------------------------------------------

ZV_DEFINE_TYPE(Enemy2)
void Enemy2::Describe(engine::Fields<Enemy2>& f) {
  f.Field("recoveryHealthMultiplier", &Enemy2::recoveryHealthMultiplier)
      .Field("shockHealthFactor", &Enemy2::shockHealthFactor)
      .Field("healSpeed", &Enemy2::healSpeed)
      .Method("Kill", &Enemy2::Kill);
}

void Enemy2::ManualStart(const game::EnemyData& enemyData) {
  Enemy::ManualStart(enemyData);
  // The base start has set only CurrentHealth; the health that hits and healing work on is filled
  // here and then copied over it.
  _health.Reset(maxHealth);
  CurrentHealth = _health.current;
}

void Enemy2::ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) {
  Enemy::ManualFixedUpdate(deltaTime, pointerDown, pointer);
  Heal(deltaTime);
}

void Enemy2::Heal(float deltaTime) {
  _health.Heal(shockHealthFactor, healSpeed, deltaTime);
  // Without this copy, inherited methods such as IsDying would compare a stale number.
  CurrentHealth = _health.current;
}

// Enemy's own dead latch is private and is not touched by the OnReceiveDamage below, so the
// inherited IsAlive would go on answering true after a death.
bool Enemy2::IsAlive() { return !_isDead2; }

void Enemy2::OnReceiveDamage(float damage, const HitInfo& hitInfo) {
  // The latch alone turns hits away, not a health of 0. Kill depends on that: it zeroes the health
  // first, and its own hit must still get through to reach OnDie.
  if (_isDead2) return;
  _health.Hit(damage, recoveryHealthMultiplier);
  CurrentHealth = _health.current;
  const bool wasDying = _isDying2;
  _isDying2 = CurrentHealth <= dyingHealth;
  if (!wasDying && _isDying2) {
    onDying.Invoke();
    ApplyAnimationClipByDying();
    if (animator) animator->SetTrigger(IsDyingKey());
  }
  _isDead2 = CurrentHealth <= 0;
  // Runs at most once, since the check at the top returns as soon as the latch is on. Enemy's
  // OnDie then picks the clip and raises onDead.
  if (_isDead2) OnDie(hitInfo);
}

void Enemy2::Kill() {
  _health.current = _health.target = 0;
  CurrentHealth = 0;
  HitInfo record;
  record.PartType = PartType::Head;
  record.Point = transform()->position();
  record.ByWeapon = false;
  OnReceiveDamage(100000, record);
}

}  // namespace game

/*
 * Runs enemies with a ragdoll, a healing health and moving eyes, and holds the enemy_death helpers
 * that other enemies share. Starting is split into StartBody and StartCommon so that Enemy019 can
 * use both without the base start. Frame updates drive the body and eyes, while fixed steps drive
 * the body, the landing sensors and the healing. A hit passes through the health, the scared eyes
 * and the dying step before OnDie, which hands over to DieSteps. Pupils, their first positions and
 * their first scales lie in three lists that share one index.
 */
#include "game/enemy/Enemy017.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraShake.h"
#include "game/enemy/Enemy.h"
#include "game/enemy/EyeMove.h"
#include "game/flow/LevelSetting.h"
#include "game/ragdoll/ActiveRagdollBase.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "game/ragdoll/LandingChecker.h"

namespace game {

using engine::Vector3;

// ---- shared death steps ------------------------------------------------------------

namespace enemy_death {

// Enemy::ApplyAnimationClipByPart spells out the same keys. Both must match the clip names in the
// animator controller, so a renamed key has to change in both places.
const char* DeathKey(PartType type) {
  switch (type) {
    case PartType::Head: return "Head Death";
    case PartType::Body: return "Body Death";
    case PartType::Hip: return "Hip Death";
    case PartType::RightArm: return "Right Arm Death";
    case PartType::LeftArm: return "Left Arm Death";
    case PartType::RightLeg: return "Right Leg Death";
    case PartType::LeftLeg: return "Left Leg Death";
    default: return "";
  }
}

// The part's numeric value is the index, so callers must order their lists like the enum. Anything
// outside 0 to 6 gives nullptr, which callers take to mean that no body part was named. The
// reference to an array of seven makes the compiler refuse a list of another length.
const Clips* ByPart(PartType type, const Clips* const (&lists)[7]) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < 7 ? lists[i] : nullptr;
}

void PutRandom(engine::AnimatorOverrideController* controller, const char* key, const Clips& clips) {
  // With nothing to choose from, the key keeps its present clip.
  if (!controller || clips.empty()) return;
  const auto& pick = clips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())))];
  controller->Set(key, pick.get());
}

void PlayRandom(engine::AudioSource* source, const std::vector<std::shared_ptr<engine::AudioClip>>& clips) {
  if (!source || clips.empty()) return;
  const auto& pick = clips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())))];
  // A list may hold empty entries; drawing one means silence this time.
  if (pick) source->PlayOneShot(pick);
}

void LogOutOfRange(const engine::GameObject* enemy) {
  engine::Debug::LogException("ArgumentOutOfRangeException: Specified argument was out of the range of valid values."
                              " (Parameter 'type') on the enemy \"" + enemy->name() + "\"");
}

}  // namespace enemy_death

// ---- Enemy017 ----------------------------------------------------------------------

ZV_DEFINE_TYPE(Enemy017)
void Enemy017::Describe(engine::Fields<Enemy017>& f) {
  f.Field("maxHealth", &Enemy017::maxHealth)
      .Field("recoveryHealthMultiplier", &Enemy017::recoveryHealthMultiplier)
      .Field("shockHealthFactor", &Enemy017::shockHealthFactor)
      .Field("healSpeed", &Enemy017::healSpeed)
      .Field("dyingHealth", &Enemy017::dyingHealth)
      .Field("deadDuration", &Enemy017::deadDuration)
      .Field("deadMaterial", &Enemy017::deadMaterial)
      .Field("defaultClip", &Enemy017::defaultClip)
      .Field("dyingClips", &Enemy017::dyingClips)
      .Field("deadByHeadClips", &Enemy017::deadByHeadClips)
      .Field("deadByBodyClips", &Enemy017::deadByBodyClips)
      .Field("deadByHipClips", &Enemy017::deadByHipClips)
      .Field("deadByRightArmClips", &Enemy017::deadByRightArmClips)
      .Field("deadByLeftArmClips", &Enemy017::deadByLeftArmClips)
      .Field("deadByRightLegClips", &Enemy017::deadByRightLegClips)
      .Field("deadByLeftLegClips", &Enemy017::deadByLeftLegClips)
      .Field("neck", &Enemy017::neck)
      .Field("eyes", &Enemy017::eyes)
      .Field("minBlinkInterval", &Enemy017::minBlinkInterval)
      .Field("maxBlinkInterval", &Enemy017::maxBlinkInterval)
      .Field("eyeBlinkDuration", &Enemy017::eyeBlinkDuration)
      .Field("lookAroundRadius", &Enemy017::lookAroundRadius)
      .Field("minLookAroundInterval", &Enemy017::minLookAroundInterval)
      .Field("maxLookAroundInterval", &Enemy017::maxLookAroundInterval)
      .Field("audioSource", &Enemy017::audioSource)
      .Field("hitSounds", &Enemy017::hitSounds)
      .Field("deadSounds", &Enemy017::deadSounds)
      .Field("onDying", &Enemy017::onDying)
      .Field("onDead", &Enemy017::onDead)
      .Field("landingCheckers", &Enemy017::landingCheckers)
      .Field("landingMaxAngle", &Enemy017::landingMaxAngle)
      .Method("Kill", &Enemy017::Kill)
      .Method("SetActiveEyeBlink", &Enemy017::SetActiveEyeBlink)
      .Method("SetActiveEyeMove", &Enemy017::SetActiveEyeMove)
      .Method("SetActiveReceiveDamageEyes", &Enemy017::SetActiveReceiveDamageEyes);
}

// The same animator parameters as the plain enemy's controller.
int Enemy017::IsDeadKey() { return Enemy::IsDeadKey(); }
int Enemy017::IsDyingKey() { return Enemy::IsDyingKey(); }

bool Enemy017::LookFlag(const game::EnemyData& enemyData) const {
  // The level's fall-down switch is what this body takes as its look flag.
  return enemyData.LevelSetting && enemyData.LevelSetting->IsEnemyFallDown();
}

void Enemy017::ManualStart(const game::EnemyData& enemyData) {
  EnemyBase::ManualStart(enemyData);
  // StartBody has to come before StartCommon, whose last step turns the body towards the camera
  // and needs both to be known.
  StartBody(enemyData);
  // When the record brings a clip, the animator and controller from the base start are kept as
  // they are; otherwise StartCommon finds the first animator and gives it defaultClip.
  StartCommon(enemyData, !enemyData.DefaultAnimationClip);
  for (const auto& sensor : landingCheckers) {
    if (sensor) sensor->ManualStart(landingMaxAngle);
  }
}

void Enemy017::StartBody(const game::EnemyData& enemyData) {
  if (enemyData.MainCamera) _camera = enemyData.MainCamera->transform();
  _activeRagdoll = gameObject()->GetComponent<ActiveRagdollBase>();
  if (!_activeRagdoll) {
    engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no active ragdoll body");
    // The camera is already stored, and later uses test for the body, so the enemy goes on without
    // one.
    return;
  }
  const bool byOther = enemyData.LevelSetting && enemyData.LevelSetting->ApplyDamageByOther();
  _activeRagdoll->ManualStart(this, LookFlag(enemyData), byOther);
}

void Enemy017::StartCommon(const game::EnemyData&, bool takeFirstAnimator) {
  _health.Reset(maxHealth);
  const std::string& name = gameObject()->name();
  _cameraShake = GetComponent<CameraShake>();
  if (_cameraShake) {
    _cameraShake->ManualStart(nullptr);
  } else {
    engine::Debug::LogError("the enemy \"" + name + "\" has no camera shake; its head kills do not shake the camera");
  }
  // The first renderer found stands for the whole body: DieSteps recolours the pieces that share
  // its material.
  _renderer = gameObject()->GetComponentInChildren<engine::MeshRenderer>(true);
  if (!takeFirstAnimator) {
    _animator = animator;
    _overrideController = OverrideController;
  } else {
    _animator = gameObject()->GetComponentInChildren<engine::Animator>(true);
    // A fresh controller here would leave OverrideController and _overrideController as two
    // objects, and clips set through the first would not reach the animator.
    if (_animator && _animator.get() == animator.get() && OverrideController) {
      _overrideController = OverrideController;  // the base start already installed one over it
    } else if (_animator) {
      _overrideController =
          std::make_shared<engine::AnimatorOverrideController>(_animator->runtimeAnimatorController());
      _animator->SetRuntimeAnimatorController(_overrideController);
    }
    if (_overrideController) _overrideController->Set("Default", defaultClip.get());
    if (_animator) _animator->Update(0);
  }
  // Filled in only when no base start has provided one, as with Enemy019, so code using the public
  // member writes to the controller in use.
  if (!OverrideController) OverrideController = _overrideController;

  // Cleared so that a repeated start does not list the pupils twice.
  _blackEyes.clear();
  _initialBlackEyesLocalPositions.clear();
  _initialBlackEyesLocalScales.clear();
  for (const auto& eye : eyes) {
    // An eye without a child adds nothing, so a pupil's index need not be its eye's index. With
    // three eyes and no child in the second, pupil 1 belongs to the third eye.
    if (!eye || eye->childCount() == 0) continue;
    engine::Transform* pupil = eye->GetChild(0);
    _blackEyes.emplace_back(pupil);
    _initialBlackEyesLocalPositions.push_back(pupil->localPosition());
    _initialBlackEyesLocalScales.push_back(pupil->localScale());
  }
  if (!eyes.empty() && eyes[0]) {
    // The first eye's scale serves for all: opening the eyes after a blink gives each of them this
    // scale.
    _defaultEyeScale = eyes[0]->localScale();
  } else {
    engine::Debug::LogError("the enemy \"" + name + "\" has no eyes; it neither blinks nor looks about");
  }
  _eyeBlinkInterval = engine::Random::Range(minBlinkInterval, maxBlinkInterval);
  _eyeMoveInterval = engine::Random::Range(minLookAroundInterval, maxLookAroundInterval);
  LookAtCamera();
}

// True unless the sensors are in use and the level has its fall-down switch on. Then a single
// sensor that has not landed is enough for false, while empty entries are passed over and an empty
// list counts as landed.
bool Enemy017::IsLanding() const {
  if (!UsesLandingSensors() || !EnemyData || !EnemyData->LevelSetting || !EnemyData->LevelSetting->IsEnemyFallDown()) {
    return true;
  }
  for (const auto& sensor : landingCheckers) {
    if (sensor && !sensor->IsLanding) return false;
  }
  return true;
}

void Enemy017::ManualUpdate(float deltaTime) {
  if (_activeRagdoll) _activeRagdoll->ManualUpdate(deltaTime, IsLanding());
  if (_isActiveEyeBlink) BlinkStep(deltaTime);
  if (_isActiveEyeMove) PupilStep(deltaTime);
  if (_isActiveReceiveDamageEyes) {
    // The timer also runs when no hit has come, so the pupils are restored again and again at this
    // pace, which changes nothing. A hit sets it back to 0 and so gives the small pupils their
    // full time.
    if (_eyeReceiveDamageTime > kScaredPupilTime) {
      EndScaredEyes();
      _eyeReceiveDamageTime = 0;
    } else {
      _eyeReceiveDamageTime += deltaTime;
    }
  }
}

void Enemy017::ManualFixedUpdate(float deltaTime, bool, engine::Vector2) {
  // Read before the sensors take their step below, so the body works with the state they were left
  // in earlier.
  const bool landing = IsLanding();
  if (_activeRagdoll) _activeRagdoll->ManualFixedUpdate(deltaTime, landing);
  if (UsesLandingSensors()) {
    for (const auto& sensor : landingCheckers) {
      if (sensor) sensor->ManualFixedUpdate();
    }
  }
  Heal(deltaTime);
}

void Enemy017::Heal(float deltaTime) { _health.Heal(shockHealthFactor, healSpeed, deltaTime); }

// The latch answers, not the health, because Heal goes on running after death.
bool Enemy017::IsAlive() { return !_isDead; }

void Enemy017::OnReceiveDamage(float damage, const HitInfo& hitInfo) {
  if (_isDead) return;
  _health.Hit(damage, recoveryHealthMultiplier);
  if (_isActiveReceiveDamageEyes) {
    BeginScaredEyes();
    // Counting starts over with each hit, so under steady fire the pupils stay small until the
    // time has passed since the last one.
    _eyeReceiveDamageTime = 0;
  }
  const bool wasDying = _isDying;
  _isDying = _health.current <= dyingHealth;
  // Only the crossing counts. With dyingHealth at 20, a drop from 30 to 15 runs this once, and a
  // further hit to 10 does not. A single hit to 0 or below runs it and then OnDie.
  if (!wasDying && _isDying) {
    onDying.Invoke();
    ApplyAnimationClipByDying();
    if (_animator) _animator->SetTrigger(IsDyingKey());
    if (_activeRagdoll) {
      _activeRagdoll->SetActiveScared(false);
      _activeRagdoll->SetActiveLookAtAimedPoint(false);
    }
  }
  _isDead = _health.current <= 0;
  if (_isDead) OnDie(hitInfo);
}

void Enemy017::OnDie(const HitInfo& hitInfo) {
  // The level hears of the death here, once; its handler is not on onDead.
  EnemyBase::OnDie(hitInfo);
  DieSteps(hitInfo, true, true, false);
}

// The flags carry the differences between the enemies. checkMaterial skips the recolouring when no
// deadMaterial is set. noneSags lets a hit with no part go limp after deadDuration instead of 0,
// and logs a type that has no clip list.
void Enemy017::DieSteps(const HitInfo& hitInfo, bool shakeOnHead, bool checkMaterial, bool noneSags) {
  const PartType type = hitInfo.PartType;
  if (_activeRagdoll) {
    const bool atOnce = type == PartType::Head || (type == PartType::None && !noneSags);
    _activeRagdoll->Disable(atOnce ? 0 : deadDuration);
  }
  if (type == PartType::Head && shakeOnHead && _cameraShake) _cameraShake->Shake();
  if ((!checkMaterial || deadMaterial) && _renderer) {
    // Every piece dressed like the first one changes with it, so the whole body shows the death.
    engine::Material* live = _renderer->material.get();
    std::vector<engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    // The shared material was noted before the loop because the loop replaces it on the first
    // renderer too; reading it again would compare later pieces with deadMaterial and miss them.
    // The noted pointer is only compared, not followed.
    for (auto* r : renderers) {
      if (r == _renderer.get() || (live && r->material.get() == live)) r->material = deadMaterial;
    }
  }
  // Must stay in PartType order, since ByPart indexes it by the enum value.
  const Clips* const lists[7] = {&deadByHeadClips,     &deadByBodyClips,     &deadByHipClips,    &deadByRightArmClips,
                                 &deadByLeftArmClips, &deadByRightLegClips, &deadByLeftLegClips};
  if (const Clips* clips = enemy_death::ByPart(type, lists)) {
    enemy_death::PutRandom(_overrideController.get(), enemy_death::DeathKey(type), *clips);
  } else if (noneSags) {
    enemy_death::LogOutOfRange(gameObject());
  } else if (_overrideController) {
    _overrideController->Set("", nullptr);
  }
  if (_animator) _animator->SetTrigger(IsDeadKey());
  // Switching the three eye routines off also resets the eyes: open, with pupils back at their
  // first place and size. The shrinking must therefore come after, and with the flag off the timer
  // in ManualUpdate no longer undoes it.
  SetActiveEyeBlink(false);
  SetActiveEyeMove(false);
  SetActiveReceiveDamageEyes(false);
  EndScaredEyes();
  BeginScaredEyes();  // the dead keep small pupils
  LookAtNone();
  enemy_death::PlayRandom(audioSource.get(), deadSounds);
  // Comes last, so listeners see a body whose death steps are done.
  onDead.Invoke(hitInfo);
}

void Enemy017::LookAtCamera() {
  if (_activeRagdoll && _camera) _activeRagdoll->SetLookDirection(true, _camera->position());
}

void Enemy017::LookAtTarget(Vector3 point) {
  if (_activeRagdoll) _activeRagdoll->SetLookDirection(true, point);
}

void Enemy017::LookAtNone() {
  if (_activeRagdoll) _activeRagdoll->SetLookDirection(false, Vector3::zero());
}

void Enemy017::Kill() {
  // Zeroing first does not block the hit below, as OnReceiveDamage turns hits away by the dead
  // latch alone. Naming the head gives the ragdoll a delay of 0 and shakes the camera.
  _health.current = _health.target = 0;
  HitInfo record;
  record.PartType = PartType::Head;
  record.Point = transform()->position();
  record.ByWeapon = false;
  OnReceiveDamage(100000, record);
}

// ---- eyes --------------------------------------------------------------------------

void Enemy017::SetEyesClosed(bool closed) {
  // Closing flattens only the height; width and depth stay those of the open eye.
  const Vector3 scale = closed ? Vector3{_defaultEyeScale.x, kClosedEyeScaleY, _defaultEyeScale.z} : _defaultEyeScale;
  for (const auto& eye : eyes) {
    if (eye) eye->SetLocalScale(scale);
  }
  _isEyeClose = closed;
}

// Two timers work together: one counts from blink to blink, the other how long the eyes have been
// shut. With a duration of 0.1 and frames of 0.04, the first frame after the reset shuts the eyes,
// the next three bring the shut time to 0.12, and the fifth opens them. The waiting time runs on
// while they are shut, so an interval shorter than eyeBlinkDuration would start the count again
// before they open.
void Enemy017::BlinkStep(float deltaTime) {
  if (_eyeBlinkWaitTime > _eyeBlinkInterval) {
    _eyeBlinkWaitTime = 0;
    _eyeCloseTime = 0;
    _eyeBlinkInterval = engine::Random::Range(minBlinkInterval, maxBlinkInterval);
    return;
  }
  _eyeBlinkWaitTime += deltaTime;
  if (_eyeCloseTime <= eyeBlinkDuration) {
    if (!_isEyeClose) {
      SetEyesClosed(true);
    } else {
      _eyeCloseTime += deltaTime;
    }
  } else if (_isEyeClose) {
    SetEyesClosed(false);
  }
}

void Enemy017::PupilStep(float deltaTime) {
  if (_eyeMoveWaitTime <= _eyeMoveInterval) {
    _eyeMoveWaitTime += deltaTime;
    return;
  }
  // One point is drawn for all pupils, so the eyes look the same way. It is measured from the
  // eye's own origin, not the pupil's first place: with a radius of 0.2, a draw of (0.5, -1) puts
  // each pupil at (0.1, -0.2), its depth unchanged.
  const engine::Vector2 p = InsideUnitCircle();
  for (const auto& pupil : _blackEyes) {
    if (pupil) pupil->SetLocalPosition({p.x * lookAroundRadius, p.y * lookAroundRadius, pupil->localPosition().z});
  }
  _eyeMoveWaitTime = 0;
  _eyeMoveInterval = engine::Random::Range(minLookAroundInterval, maxLookAroundInterval);
}

void Enemy017::RestorePupils() {
  for (std::size_t i = 0; i < _blackEyes.size(); ++i) {
    if (_blackEyes[i]) _blackEyes[i]->SetLocalPosition(_initialBlackEyesLocalPositions[i]);
  }
}

void Enemy017::BeginScaredEyes() {
  for (const auto& pupil : _blackEyes) {
    // A fixed scale is set rather than multiplied in, so repeated hits do not shrink the pupils
    // further.
    if (pupil) pupil->SetLocalScale({kScaredPupilScale, kScaredPupilScale, _defaultEyeScale.z});
  }
}

void Enemy017::EndScaredEyes() {
  for (std::size_t i = 0; i < _blackEyes.size(); ++i) {
    if (_blackEyes[i]) _blackEyes[i]->SetLocalScale(_initialBlackEyesLocalScales[i]);
  }
}

void Enemy017::SetActiveEyeBlink(bool value) {
  _isActiveEyeBlink = value;
  // An eye caught in mid-blink would otherwise stay shut, because BlinkStep no longer runs to open
  // it.
  if (!value) SetEyesClosed(false);
}

void Enemy017::SetActiveEyeMove(bool value) {
  _isActiveEyeMove = value;
  if (!value) RestorePupils();
}

void Enemy017::SetActiveReceiveDamageEyes(bool value) {
  _isActiveReceiveDamageEyes = value;
  if (!value) EndScaredEyes();
}

// Updates the latch as it answers: once this returns true, the next hit no longer counts as the
// crossing and onDying is not raised. IsDead differs in that OnReceiveDamage then turns every hit
// away, so OnDie is not reached.
bool Enemy017::IsDying() {
  const bool was = _isDying;
  _isDying = _health.current <= dyingHealth;
  return !was && _isDying;
}

bool Enemy017::IsDead() {
  const bool was = _isDead;
  _isDead = _health.current <= 0;
  return !was && _isDead;
}

void Enemy017::ApplyAnimationClipByDefault() {
  if (_overrideController) _overrideController->Set("Default", defaultClip.get());
}

void Enemy017::ApplyAnimationClipByDying() {
  if (dyingClips.empty()) {
    engine::Debug::LogError("the enemy \"" + gameObject()->name() + "\" has no dying clips");
    return;
  }
  enemy_death::PutRandom(_overrideController.get(), "Dying", dyingClips);
}

// ---- Enemy019 ----------------------------------------------------------------------

ZV_DEFINE_TYPE(Enemy019)
void Enemy019::Describe(engine::Fields<Enemy019>&) {}

bool Enemy019::LookFlag(const game::EnemyData& enemyData) const {
  // Takes the fixed-look setting, as Enemy and Enemy016 do, where Enemy017 takes the fall-down
  // switch.
  return enemyData.LevelSetting && enemyData.LevelSetting->FixLookAt();
}

void Enemy019::ManualStart(const game::EnemyData& enemyData) {
  // No base start: the level's handlers listen on the death event instead.
  DeathCallbacks handlers = enemyData.OnDead;
  // The listener holds its own copy of the handlers, so it does not depend on the caller's record
  // staying alive.
  onDead.AddListener([handlers](HitInfo hit) { handlers.Invoke(hit); });
  StartBody(enemyData);
  // Passes true whatever clip the record holds: with no base start, the animator and its
  // controller have to be set up here.
  StartCommon(enemyData, true);
}

// The base OnDie is left out because the level's handlers already listen on onDead, which DieSteps
// raises at its end.
void Enemy019::OnDie(const HitInfo& hitInfo) { DieSteps(hitInfo, true, false, true); }

}  // namespace game

/*
 * Gives every enemy its shared plumbing: the start record, swappable animation clips, camera
 * tracking, death handlers, held objects and a hat. ManualStart must come first, because SetOnDie,
 * RemoveOnDie, OnDie and the camera cleanup rely on the stored record, and SetAnimation needs the
 * override controller made there. Grab and SetHat attach a spawned object with a fixed joint and
 * subscribe to events that later break that joint. The remaining virtual methods are neutral
 * defaults for derived enemies to replace.
 */
#include "game/enemy/EnemyBase.h"

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraTarget.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileHitEvents.h"
#include "game/flow/HitEvents.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(EnemyBase)
void EnemyBase::Describe(engine::Fields<EnemyBase>& f) {
  f.Field("animator", &EnemyBase::animator)
      .Field("rightHandTransform", &EnemyBase::rightHandTransform)
      .Field("leftHandTransform", &EnemyBase::leftHandTransform)
      .Field("headTransform", &EnemyBase::headTransform);
}

void EnemyBase::ManualStart(const game::EnemyData& enemyData) {
  // The record is copied, so handlers later added to the caller's record do not reach this enemy.
  // The copy keeps the id counter too: if one handler was already in it, the next SetOnDie returns
  // 2.
  EnemyData = enemyData;
  if (animator) {
    // Each enemy wraps the controller in its own override, so changing a clip here leaves other
    // enemies on the same controller alone.
    OverrideController = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
    animator->SetRuntimeAnimatorController(OverrideController);
    if (enemyData.DefaultAnimationClip) SetAnimation("Default", enemyData.DefaultAnimationClip.get());
  }
  _cameraTargetBase = gameObject()->GetComponentInChildren<CameraTargetBase>();
  if (_cameraTargetBase && enemyData.MainCamera) enemyData.MainCamera->AddTarget(_cameraTargetBase.get());
}

// Disabling and destroying both drop the camera target, so the removal can run twice for one
// enemy. Only ManualStart adds the target, so enabling the enemy again does not bring it back.
void EnemyBase::OnDisable() { RemoveCameraTarget(); }
void EnemyBase::OnDestroy() { RemoveCameraTarget(); }

void EnemyBase::RemoveCameraTarget() {
  if (_cameraTargetBase && EnemyData && EnemyData->MainCamera) {
    EnemyData->MainCamera->RemoveTarget(_cameraTargetBase.get());
  }
}

void EnemyBase::ManualUpdate(float) {}
void EnemyBase::ManualFixedUpdate(float, bool, engine::Vector2) {}
bool EnemyBase::IsAlive() { return true; }
void EnemyBase::OnReceiveDamage(float, const HitInfo&) {}
void EnemyBase::OnDie(const HitInfo& hitInfo) {
  if (EnemyData && !EnemyData->OnDead.empty()) EnemyData->OnDead.Invoke(hitInfo);
}
void EnemyBase::LookAtCamera() {}
void EnemyBase::LookAtTarget(engine::Vector3) {}
void EnemyBase::BeginScaredEyes() {}
void EnemyBase::EndScaredEyes() {}

int EnemyBase::SetOnDie(std::function<void(const HitInfo&)> callback) {
  // Ids start at 1, so 0 means the handler was not stored.
  return EnemyData ? EnemyData->OnDead.Add(std::move(callback)) : 0;
}

void EnemyBase::RemoveOnDie(int id) {
  if (EnemyData) EnemyData->OnDead.Remove(id);
}

void EnemyBase::SetAnimation(std::string_view key, engine::AnimationClip* clip) {
  // Before the base start there is no override controller, and the clip is dropped.
  if (OverrideController) OverrideController->Set(key, clip);
  // A zero step evaluates the pose without advancing time.
  if (animator) animator->Update(0);
}

namespace {

engine::Rigidbody* FirstBody(engine::GameObject* go) { return go->GetComponentInChildren<engine::Rigidbody>(true); }

// Lets go of a held object at the next physics step.
void Release(const engine::Handle<engine::FixedJoint>& joint) {
  // The callbacks can fire after the joint is gone, so the handle is tested each time.
  if (joint) joint->SetBreakForce(0);
}

}  // namespace

void EnemyBase::Grab(const engine::GameObject* prefab, bool isRightHand) {
  ActiveRagdollPartBase* hand = isRightHand ? rightHandTransform.get() : leftHandTransform.get();
  if (!hand || !prefab) return;
  // The hand's first child, if it has one, marks the grip; otherwise the hand itself does.
  engine::Transform* grip = hand->transform()->childCount() > 0 ? hand->transform()->GetChild(0) : hand->transform();
  // The prefab's local position is added as a world offset and does not turn with the grip: (0,
  // 0.1, 0) is 0.1 up however the hand is held. The object goes under the enemy's parent, so the
  // joint, not the hierarchy, makes it follow the hand.
  engine::GameObject* held = engine::Instantiate(prefab, grip->position() + prefab->transform()->localPosition(),
                                                 grip->rotation(), transform()->parent());
  if (!held) return;
  auto* joint = hand->gameObject()->AddComponent<engine::FixedJoint>();
  joint->SetConnectedBody(FirstBody(held));
  engine::Handle<engine::FixedJoint> handle(joint);
  hand->onBreakPart.AddListener([handle] { Release(handle); });
  // Only one of the two is wired: an object with a projectile hit event is dropped on that hit,
  // and its health event is not looked at.
  if (auto* hit = held->GetComponent<ProjectileHitEvent017>()) {
    hit->onEnter.AddListener([handle](HitResult) { Release(handle); });
  } else if (auto* health = held->GetComponent<HealthEvent017>()) {
    health->onDeath.AddListener([handle] { Release(handle); });
  }
}

void EnemyBase::SetHat(const engine::GameObject* prefab) {
  ActiveRagdollPartBase* head = headTransform.get();
  if (!prefab || !head) return;
  engine::Transform* headT = head->transform();
  // Unlike a held object, the hat is a child of the head, which is why knocking it off must also
  // change its parent.
  engine::GameObject* hat = engine::Instantiate(prefab, headT->position() + prefab->transform()->localPosition(),
                                                headT->rotation(), headT);
  if (!hat) return;
  auto* joint = head->gameObject()->AddComponent<engine::FixedJoint>();
  joint->SetConnectedBody(FirstBody(hat));
  engine::Handle<engine::FixedJoint> handle(joint);
  engine::Handle<engine::GameObject> hatHandle(hat);
  // Taken now as a handle, so the callback does not need the enemy itself later.
  engine::Handle<engine::Transform> enemyParent(transform()->parent());
  // Knocked off: it falls free of the head.
  auto knockOff = [handle, hatHandle, enemyParent] {
    // Once the joint is gone the hat is already off, and later events must not move it to another
    // parent again.
    if (!handle) return;
    handle->SetBreakForce(0);
    if (hatHandle) hatHandle->transform()->SetParent(enemyParent.get(), true);
  };
  head->onBreakPart.AddListener(knockOff);
  if (auto* hit = hat->GetComponent<ProjectileHitEvent017>()) {
    hit->onEnter.AddListener([knockOff](HitResult) { knockOff(); });
  } else if (auto* health = hat->GetComponent<HealthEvent017>()) {
    health->onDeath.AddListener([handle] { Release(handle); });
  }
}

// The argument only selects the overload and its value is not read. The returned span stays valid
// because the array is static.
std::span<const engine::EnumName> DescribeEnum(EnemyType) {
  static constexpr engine::EnumName kNames[] = {
      {0, "Normal"}, {1, "OldNormal"}, {2, "Robot"}, {3, "Breakable"}, {4, "Fat"},
  };
  return kNames;
}

void EnemyPrefabData::Describe(engine::Fields<EnemyPrefabData>& f) {
  f.Field("prefab", &EnemyPrefabData::prefab).Field("type", &EnemyPrefabData::type);
}

ZV_DEFINE_TYPE(HealthEvent017)
void HealthEvent017::Describe(engine::Fields<HealthEvent017>& f) {
  f.Field("health", &HealthEvent017::health).Field("onDeath", &HealthEvent017::onDeath);
}

void HealthEvent017::OnCollisionEnter(const engine::Collision& collision) {
  if (TakeProjectileHit(health, collision)) onDeath.Invoke();
}

}  // namespace game

#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/core/SceneEvent.h"
#include "game/enemy/EnemyData.h"

namespace engine {
struct EnumName;
class Animator;
class AnimatorOverrideController;
class GameObject;
class FixedJoint;
}  // namespace engine

namespace game {

class ActiveRagdollPartBase;
class CameraTargetBase;

// The enemy the level talks to: health, dying and death, animation clips,
// held objects and a hat.
class EnemyBase : public engine::Behaviour {
  ZV_TYPE(EnemyBase, engine::Behaviour)

 public:
  float CurrentHealth = 0;
  // Settings.
  engine::Handle<engine::Animator> animator;
  engine::Handle<ActiveRagdollPartBase> rightHandTransform;
  engine::Handle<ActiveRagdollPartBase> leftHandTransform;
  engine::Handle<ActiveRagdollPartBase> headTransform;
  ActiveRagdollPartBase* Head() const { return headTransform.get(); }

  std::shared_ptr<engine::AnimatorOverrideController> OverrideController;
  // Set by the base start only; none for enemies whose start does not run it.
  std::optional<game::EnemyData> EnemyData;

  virtual void ManualStart(const game::EnemyData& enemyData);
  virtual void ManualUpdate(float deltaTime);
  virtual void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer);
  virtual bool IsAlive();
  // The damage is already scaled by the part that took it.
  virtual void OnReceiveDamage(float damage, const HitInfo& hitInfo);
  virtual void OnDie(const HitInfo& hitInfo);
  virtual void Grab(const engine::GameObject* prefab, bool isRightHand);
  virtual void SetHat(const engine::GameObject* prefab);
  virtual void LookAtCamera();
  virtual void LookAtTarget(engine::Vector3 point);
  virtual void BeginScaredEyes();
  virtual void EndScaredEyes();

  // Death handlers join the record's; both do nothing without a record.
  int SetOnDie(std::function<void(const HitInfo&)> callback);
  void RemoveOnDie(int id);
  // Puts the clip under the key and shows it at once.
  void SetAnimation(std::string_view key, engine::AnimationClip* clip);

 protected:
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void RemoveCameraTarget();
  engine::Handle<CameraTargetBase> _cameraTargetBase;
};

// Assets may give the number instead of the name: keep the values.
enum class EnemyType { Normal = 0, OldNormal = 1, Robot = 2, Breakable = 3, Fat = 4 };

std::span<const engine::EnumName> DescribeEnum(EnemyType);

// The template a level setting spawns for one enemy type.
struct EnemyPrefabData {
  engine::Handle<EnemyBase> prefab;
  EnemyType type = EnemyType::Normal;

  static void Describe(engine::Fields<EnemyPrefabData>& fields);
};

// A held object's own health: projectiles wear it down.
class HealthEvent017 : public engine::Behaviour {
  ZV_TYPE(HealthEvent017, engine::Behaviour)

 public:
  float health = 30;
  engine::SceneEvent<> onDeath;

  void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace game

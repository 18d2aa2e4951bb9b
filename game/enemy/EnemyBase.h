#pragma once
#include <span>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
struct EnumName;
}  // namespace engine

namespace game {

struct HitInfo;

// The enemy interface the level, the body and its parts talk to.
class EnemyBase : public engine::Behaviour {
  ZV_TYPE(EnemyBase, engine::Behaviour)

 public:
  float CurrentHealth = 0;

  virtual void ManualUpdate(float deltaTime);
  virtual void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer);
  virtual bool IsAlive();
  // The damage is already scaled by the part that took it.
  virtual void OnReceiveDamage(float damage, const HitInfo& hitInfo);
  virtual void LookAtCamera();
  virtual void LookAtTarget(engine::Vector3 point);
  virtual void BeginScaredEyes();
  virtual void EndScaredEyes();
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

}  // namespace game

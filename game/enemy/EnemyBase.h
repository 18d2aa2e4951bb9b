#pragma once
#include <span>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
struct EnumName;
}  // namespace engine

namespace game {

// The enemy interface the level drives; the enemy code extends it.
class EnemyBase : public engine::Behaviour {
  ZV_TYPE(EnemyBase, engine::Behaviour)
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

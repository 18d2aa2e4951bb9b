#include "game/enemy/EnemyBase.h"

#include "engine/core/Fields.h"

namespace game {

ZV_DEFINE_TYPE(EnemyBase)
void EnemyBase::Describe(engine::Fields<EnemyBase>&) {}

void EnemyBase::ManualUpdate(float) {}
void EnemyBase::ManualFixedUpdate(float, bool, engine::Vector2) {}
bool EnemyBase::IsAlive() { return true; }
void EnemyBase::OnReceiveDamage(float, const HitInfo&) {}
void EnemyBase::LookAtCamera() {}
void EnemyBase::LookAtTarget(engine::Vector3) {}
void EnemyBase::BeginScaredEyes() {}
void EnemyBase::EndScaredEyes() {}

std::span<const engine::EnumName> DescribeEnum(EnemyType) {
  static constexpr engine::EnumName kNames[] = {
      {0, "Normal"}, {1, "OldNormal"}, {2, "Robot"}, {3, "Breakable"}, {4, "Fat"},
  };
  return kNames;
}

void EnemyPrefabData::Describe(engine::Fields<EnemyPrefabData>& f) {
  f.Field("prefab", &EnemyPrefabData::prefab).Field("type", &EnemyPrefabData::type);
}

}  // namespace game

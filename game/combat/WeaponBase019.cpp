#include "game/combat/WeaponBase019.h"

#include "engine/core/Fields.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"

namespace game {

std::span<const engine::EnumName> DescribeEnum(WeaponControlType) {
  static constexpr engine::EnumName kNames[] = {{0, "Tap"}, {1, "Drag"}};
  return kNames;
}

ZV_DEFINE_TYPE(WeaponBase019)
void WeaponBase019::Describe(engine::Fields<WeaponBase019>& f) {
  f.Field("weaponName", &WeaponBase019::weaponName)
      .Field("controlType", &WeaponBase019::controlType)
      .Field("hasPurchased", &WeaponBase019::hasPurchased);
}

void WeaponBase019::ManualStart(const game::WeaponData& weaponData) {
  WeaponData = weaponData;
  hasPurchased = weaponData.HasPurchased;
  price_ = weaponData.Price;
}
void WeaponBase019::ManualUpdate(float, engine::Vector3) {}
void WeaponBase019::Aim(engine::Vector3) {}
void WeaponBase019::Fire(engine::Vector3) {}
void WeaponBase019::Launch(ProjectileBase019*, engine::Vector3) {}
void WeaponBase019::BeginAutoFire() {}
void WeaponBase019::EndAutoFire() {}

}  // namespace game

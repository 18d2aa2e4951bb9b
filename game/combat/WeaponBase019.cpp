#include "game/combat/WeaponBase019.h"

#include "engine/core/Fields.h"

namespace game {
ZV_DEFINE_TYPE(WeaponBase019)
void WeaponBase019::Describe(engine::Fields<WeaponBase019>& f) {
  f.Field("weaponName", &WeaponBase019::weaponName).Field("hasPurchased", &WeaponBase019::hasPurchased);
}
}  // namespace game

#pragma once
#include <string>

#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// The current weapon family; the weapon code extends it.
class WeaponBase019 : public engine::Behaviour {
  ZV_TYPE(WeaponBase019, engine::Behaviour)

 public:
  std::string weaponName;
  bool hasPurchased = false;

  const std::string& WeaponName() const { return weaponName; }
};

}  // namespace game

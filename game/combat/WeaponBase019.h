#pragma once
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// Interface of the current weapon family; the weapon code extends it.
class WeaponBase019 : public engine::Behaviour {
  ZV_TYPE(WeaponBase019, engine::Behaviour)
};

}  // namespace game

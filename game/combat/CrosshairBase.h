#pragma once
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// The crosshair interface; the crosshair code extends it.
class CrosshairBase : public engine::Behaviour {
  ZV_TYPE(CrosshairBase, engine::Behaviour)
};

}  // namespace game

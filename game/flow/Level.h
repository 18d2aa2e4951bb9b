#pragma once
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// Root component of a level layout; the level-run code extends it.
class Level : public engine::Behaviour {
  ZV_TYPE(Level, engine::Behaviour)
};

}  // namespace game

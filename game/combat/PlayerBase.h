#pragma once
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// The player interface the level drives; the player code extends it.
class PlayerBase : public engine::Behaviour {
  ZV_TYPE(PlayerBase, engine::Behaviour)
};

}  // namespace game

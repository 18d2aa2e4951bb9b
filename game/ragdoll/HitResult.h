#pragma once
// What a hitter (an explosion, a prop's hit event) hands a ragdoll part.
#include "engine/core/Math.h"
#include "game/ragdoll/PartType.h"

namespace game {

struct HitResult {
  engine::Vector3 Impulse;
  engine::Vector3 Position;  // world
  game::PartType PartType = game::PartType::Head;

  static void Describe(engine::Fields<HitResult>& f);
};

}  // namespace game

#pragma once
// One hit on an enemy's body part, as the enemy and the level see it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/ragdoll/PartType.h"

namespace engine {
class Rigidbody;
}

namespace game {

struct HitInfo {
  engine::Vector3 Point;
  engine::Vector3 Direction;  // unit, or zero for a vanishing impulse
  float ImpactForce = 0;
  game::PartType PartType = game::PartType::Head;
  engine::Handle<engine::Rigidbody> Rb;
  bool ByWeapon = false;

  static void Describe(engine::Fields<HitInfo>& f);
};

}  // namespace game

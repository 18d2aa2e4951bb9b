#pragma once
// The oldest player: driven on the physics steps; while pressed its weapon
// aims where the pointer's ray meets the scene and its world-space sight marks
// the spot; a release shoots when the weapon has aimed.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/combat/PlayerBase.h"

namespace engine {
class Transform;
}

namespace game {

class TargetSight;
class WeaponBase;

class Player014 : public PlayerBase {
  ZV_TYPE(Player014, PlayerBase)

 public:
  engine::Handle<WeaponBase> weaponPrefab;
  engine::Handle<engine::Transform> weaponSpawnPoint;
  // The sight; the first one among the children when not set.
  engine::Handle<TargetSight> targetSight;

  void ManualStart(const game::PlayerData& playerData) override;
  // pointer is normalised by the shorter screen side, as the level hands it.
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) override;

  WeaponBase* Weapon() const { return _weapon.get(); }
  TargetSight* Sight() const { return targetSight.get(); }

 private:
  engine::Handle<WeaponBase> _weapon;
};

}  // namespace game

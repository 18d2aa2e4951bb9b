#pragma once
// The older event-driven player: a screen receiver among its children calls
// Aiming while the finger is down and Shoot on release. Each shot sends an
// invisible dummy from the camera along the aim ray, which does the hitting,
// and a visible projectile from the weapon.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/combat/PlayerBase.h"

namespace engine {
class Transform;
}

namespace game {

class ActiveRagdollPartBase;
class DummyProjectile;
class WeaponBase017;

class Player018 : public PlayerBase {
  ZV_TYPE(Player018, PlayerBase)

 public:
  engine::Handle<WeaponBase017> weaponPrefab;
  engine::Handle<engine::Transform> weaponSpawnPoint;
  engine::Handle<DummyProjectile> dummyProjectilePrefab;
  float weaponRange = 50;

  void ManualStart(const game::PlayerData& playerData) override;
  void Aiming(engine::Vector2 pointer) override;
  void Shoot(engine::Vector2 pointer) override;

  WeaponBase017* Weapon() const { return _weapon.get(); }
  CrosshairBase* Crosshair() const { return PlayerData.Crosshair.get(); }

 private:
  engine::Handle<WeaponBase017> _weapon;
  engine::Handle<ActiveRagdollPartBase> _aimingPart;
  bool _warnedNoDummy = false;
};

}  // namespace game

#pragma once
// The first player of the current weapons: the pointer itself is the aim;
// pressed on a hit it aims, released on a hit it fires.
#include "engine/core/Object.h"
#include "game/combat/PlayerBase.h"

namespace engine {
class Transform;
}

namespace game {

class WeaponBase019;

class Player019 : public PlayerBase {
  ZV_TYPE(Player019, PlayerBase)

 public:
  engine::Handle<engine::Transform> weaponPoint;

  void ManualStart(const game::PlayerData& playerData) override;
  void ManualUpdate(float deltaTime) override;
  WeaponBase019* Weapon() const { return _weapon.get(); }

 private:
  engine::Handle<WeaponBase019> _weapon;
  engine::Handle<CameraControllerBase> _cameraController;
};

}  // namespace game

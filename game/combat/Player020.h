#pragma once
// A simpler player of the current weapons. A tap weapon aims where the finger
// is; a drag weapon moves the aim position by the finger's movement and fires
// straight along the weapon on release.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/combat/PlayerBase.h"

namespace engine {
class Transform;
struct RaycastHit;
}  // namespace engine

namespace game {

class ActiveRagdollPartBase;
class WeaponBase019;

class Player020 : public PlayerBase {
  ZV_TYPE(Player020, PlayerBase)

 public:
  engine::Handle<engine::Transform> weaponPoint;

  void ManualStart(const game::PlayerData& playerData) override;
  void ManualUpdate(float deltaTime) override;

  WeaponBase019* Weapon() const { return _weapon.get(); }
  engine::Vector2 AimPosition() const { return _currentPointerPosition; }
  engine::Vector3 AimPoint() const { return _point; }

 private:
  bool RayTest(engine::Vector2 screen, engine::RaycastHit& hit) const;
  void AimAt(const engine::RaycastHit& hit);
  void DragFrame(bool pressed, engine::Vector2 finger);
  void TapFrame(bool pressed, engine::Vector2 finger);

  engine::Handle<WeaponBase019> _weapon;
  engine::Handle<CameraControllerBase> _cameraController;
  int _currentWeaponIndex = 0;
  engine::Handle<ActiveRagdollPartBase> _aimingPart;
  engine::Vector2 _currentPointerPosition;
  engine::Vector2 _lastPointerPosition;
  bool _isDown = false;
  engine::Vector3 _point;
};

}  // namespace game

#pragma once
// The player of the current weapons: a ray from the camera through the aim
// position keeps the crosshair on what it meets; the weapon aims while the
// pointer is held and fires on release.
#include <optional>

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

class Player022 : public PlayerBase {
  ZV_TYPE(Player022, PlayerBase)

 public:
  engine::Handle<engine::Transform> weaponPoint;
  float dragSensitivity = 1.2f;

  void ManualStart(const game::PlayerData& playerData) override;
  void ManualUpdate(float deltaTime) override;

  WeaponBase019* Weapon() const { return _weapon.get(); }
  engine::Vector2 AimPosition() const { return _currentPointerPosition; }
  bool IsDown() const { return _isDown; }

 private:
  void MakeWeapon();
  bool RayTest(engine::Vector2 screen, engine::RaycastHit& hit, engine::Vector3& origin, engine::Vector3& direction) const;
  void ReportAimedPart(const engine::RaycastHit& hit, engine::Vector3 point);
  void MissFrame(engine::Vector3 origin, engine::Vector3 direction, bool moveCrosshair);
  // False on the frame that only seeds the finger (the frame then ends).
  bool DragStep(engine::Vector2 finger);
  void FixedTimingFrame(float deltaTime);
  void LateAimFrame(float deltaTime);

  engine::Handle<WeaponBase019> _weapon;
  int _currentWeaponIndex = 0;
  engine::Handle<ActiveRagdollPartBase> _aimingPart;
  engine::Vector2 _currentPointerPosition;
  engine::Vector2 _lastPointerPosition;
  bool _isDown = false;
  engine::Vector3 _shootPoint;
  std::optional<engine::Vector3> _weaponPointHome;
};

}  // namespace game

/*
 * Plays the selected weapon in one of two ways, asked of the weapon each frame: a drag weapon
 * moves a stored screen position by the finger's travel, a tap weapon uses the finger's own
 * position. Both cast a camera ray and hand a hit to AimAt, which keeps the world point that the
 * weapon's update receives. ManualStart has to come first, as it makes the weapon and seeds the
 * stored positions.
 */
#include "game/combat/Player020.h"

#include "engine/core/Fields.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/camera/CameraController.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerAim.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(Player020)
void Player020::Describe(engine::Fields<Player020>& f) { f.Field("weaponPoint", &Player020::weaponPoint); }

void Player020::ManualStart(const game::PlayerData& playerData) {
  PlayerData = playerData;
  _cameraController = StartControllerAndCrosshair(gameObject(), PlayerData, nullptr);
  SetCameraController(_cameraController.get());
  _weapon = MakeCurrentWeapon(PlayerData, weaponPoint.get(), nullptr, transform()->parent());
  _currentWeaponIndex = PlayerData.WeaponList ? PlayerData.WeaponList->Index() : 0;
  // The aim starts at the screen's centre, so a first drag moves it from there: (540, 960) on a
  // 1080 by 1920 screen.
  _currentPointerPosition = _lastPointerPosition =
      engine::Vector2(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
  // Gives the weapon's update a target ahead of it until a ray first meets something.
  if (weaponPoint) _point = weaponPoint->position() + weaponPoint->forward() * 100.0f;
}

void Player020::ManualUpdate(float deltaTime) {
  // The selection changed since the last frame: the old weapon is destroyed before its replacement
  // is made, and storing the index keeps this to once per change.
  if (PlayerData.WeaponList && _currentWeaponIndex != PlayerData.WeaponList->Index()) {
    if (_weapon) engine::Destroy(_weapon->gameObject());
    _weapon = MakeCurrentWeapon(PlayerData, weaponPoint.get(), nullptr, transform()->parent());
    _currentWeaponIndex = PlayerData.WeaponList->Index();
  }
  if (!_weapon || !PlayerData.Input) return;
  Zorvane::IPointer& pointer = PlayerData.Input->MainPointer();
  if (_weapon->ControlType() == WeaponControlType::Drag) {
    DragFrame(pointer.Down(), pointer.ScreenPosition());
  } else {
    TapFrame(pointer.Down(), pointer.ScreenPosition());
  }
  _weapon->ManualUpdate(deltaTime, _point);
}

bool Player020::RayTest(engine::Vector2 screen, engine::RaycastHit& hit) const {
  engine::Ray ray;
  return CameraRayTest(PlayerData.MainCamera.get(), engine::PhysicsScene::Main(), screen, hit, ray, 100.0f,
                       AllButProjectileLayers());
}

// The point outlives the frame, so after a miss the weapon's update still gets the last point met.
void Player020::AimAt(const engine::RaycastHit& hit) {
  _point = hit.point;
  _weapon->Aim(_point);
  if (PlayerData.Crosshair) PlayerData.Crosshair->ManualUpdate(hit.point, hit.normal);
  ReportAimedPart(_aimingPart, PlayerData.Crosshair.get(), hit, _point);
}

void Player020::DragFrame(bool pressed, engine::Vector2 finger) {
  if (!pressed) {
    // Fires once per press, since the flag is cleared right after. The target is taken from the
    // weapon's own forward axis, so the shot needs no ray hit.
    if (_isDown) _weapon->Fire(_weapon->transform()->position() + _weapon->transform()->forward() * 100.0f);
    _isDown = false;
    return;
  }
  // The first pressed frame only seeds the finger; the aim then moves by the
  // finger's movement, one to one.
  if (!_isDown) {
    _lastPointerPosition = finger;
    _isDown = true;
    return;
  }
  // With the aim at (540, 960), a finger going from (300, 400) to (310, 395) moves it to (550,
  // 955).
  _currentPointerPosition = finger - _lastPointerPosition + _currentPointerPosition;
  _lastPointerPosition = finger;
  engine::RaycastHit hit;
  if (RayTest(_currentPointerPosition, hit)) AimAt(hit);
}

void Player020::TapFrame(bool pressed, engine::Vector2 finger) {
  engine::RaycastHit hit;
  if (!RayTest(finger, hit)) return;
  if (pressed) {
    AimAt(hit);
    // Keeps AimPosition() in step with the finger, and a drag weapon selected later carries on
    // from here.
    _currentPointerPosition = finger;
  } else {
    _weapon->Fire(hit.point);  // every released frame: the weapon ignores the repeats
  }
}

}  // namespace game

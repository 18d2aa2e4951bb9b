/*
 * Plays the selected weapon with one of two frame routines, chosen by FixShootTiming.
 * FixedTimingFrame casts its ray through this frame's pointer, while LateAimFrame casts through
 * the position stored earlier and reads the pointer afterwards. Either way a hit or a point in
 * open sky becomes the weapon's target, and the crosshair and the ragdoll part under the aim are
 * told. ManualStart must run before the first update, and a change of the selected weapon is
 * handled before the frame routine runs.
 */
#include "game/combat/Player022.h"

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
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

ZV_DEFINE_TYPE(Player022)
void Player022::Describe(engine::Fields<Player022>& f) {
  f.Field("weaponPoint", &Player022::weaponPoint).Field("dragSensitivity", &Player022::dragSensitivity);
}

void Player022::ManualStart(const game::PlayerData& playerData) {
  PlayerData = playerData;
  SetCameraController(StartControllerAndCrosshair(gameObject(), PlayerData, transform()->parent()));
  MakeWeapon();
  _currentWeaponIndex = PlayerData.WeaponList ? PlayerData.WeaponList->Index() : 0;
  _currentPointerPosition = _lastPointerPosition =
      engine::Vector2(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
  // A target straight ahead of the weapon, for use before the first ray is cast.
  if (_weapon) _shootPoint = _weapon->transform()->position() + _weapon->transform()->forward() * 100.0f;
}

void Player022::MakeWeapon() {
  if (weaponPoint) {
    // Each weapon sits at its own place around the point, which is read once
    // as the point's home.
    if (!_weaponPointHome) _weaponPointHome = weaponPoint->localPosition();
    const WeaponList* list = PlayerData.WeaponList;
    // The index is checked before it is used; with no list or an index outside it, the offset is
    // zero.
    const bool valid = list && list->Index() >= 0 && list->Index() < list->Length();
    const WeaponBase019* next = valid ? list->Weapons[static_cast<std::size_t>(list->Index())].get() : nullptr;
    // Added to the home and not to the present position, so offsets don't pile up over swaps: home
    // (0, 1, 0) with offsets 0.1 and then 0.2 along x ends at (0.2, 1, 0), not (0.3, 1, 0).
    weaponPoint->SetLocalPosition(*_weaponPointHome + (next ? next->holdOffset : engine::Vector3{}));
  }
  // Has to follow the move above, because the new weapon is placed at the point's position.
  _weapon = MakeCurrentWeapon(PlayerData, weaponPoint.get(), transform()->parent(), transform()->parent());
}

bool Player022::RayTest(engine::Vector2 screen, engine::RaycastHit& hit, engine::Vector3& origin,
                        engine::Vector3& direction) const {
  // The physics of the player's own scene is preferred; the main one stands in when that scene has
  // none.
  engine::PhysicsScene* scene = engine::PhysicsScene::Of(gameObject()->scene());
  if (!scene) scene = engine::PhysicsScene::Main();
  engine::Ray ray;
  bool met = CameraRayTest(PlayerData.MainCamera.get(), scene, screen, hit, ray, 100.0f, AllButProjectileLayers());
  // Handed back on a miss too, so the callers can place a point in open sky along the ray.
  origin = ray.origin;
  direction = ray.direction;
  return met;
}

void Player022::ReportAimedPart(const engine::RaycastHit& hit, engine::Vector3 point) {
  game::ReportAimedPart(_aimingPart, PlayerData.Crosshair.get(), hit, point);
}

void Player022::MissFrame(engine::Vector3 origin, engine::Vector3 direction, bool moveCrosshair) {
  // With nothing under the aim (after a kick into the sky, say) the crosshair
  // keeps to the aim and drops its on-enemy look.
  CrosshairBase* crosshair = PlayerData.Crosshair.get();
  // A zero direction gives the crosshair nowhere to go and nothing to face, so it is left where it
  // is.
  if (crosshair && moveCrosshair && direction.sqrMagnitude() > 0) {
    crosshair->ManualUpdate(origin + direction * 100.0f, -direction);
  }
  EndAimedPart(_aimingPart, crosshair);
}

void Player022::ManualUpdate(float deltaTime) {
  if (PlayerData.WeaponList && _currentWeaponIndex != PlayerData.WeaponList->Index()) {
    if (_weapon) engine::Destroy(_weapon->gameObject());
    _weapon = nullptr;
    MakeWeapon();
    // Forgets the press made with the old weapon: a release in this same frame fires nothing from
    // the new one, and a drag still held seeds its finger again.
    _isDown = false;
    _currentWeaponIndex = PlayerData.WeaponList->Index();
  }
  if (!_weapon || !PlayerData.Input) return;
  if (PlayerData.FixShootTiming) {
    FixedTimingFrame(deltaTime);
  } else {
    LateAimFrame(deltaTime);
  }
}

bool Player022::DragStep(engine::Vector2 finger) {
  // The first pressed frame only seeds the finger; later ones move the aim by
  // the finger's movement, so the finger can stay clear of the target.
  if (!_isDown) {
    _lastPointerPosition = finger;
    _isDown = true;
    return false;
  }
  // At a sensitivity of 1.2, a finger movement of (10, -5) moves the aim by (12, -6).
  _currentPointerPosition += (finger - _lastPointerPosition) * dragSensitivity;
  _lastPointerPosition = finger;
  return true;
}

// The aim position is overwritten with the pointer before the ray is cast, so aiming and firing
// use where the finger is now. Firing needs a ray hit here; a miss only moves the shoot point to
// 100 units along the ray.
void Player022::FixedTimingFrame(float deltaTime) {
  Zorvane::IPointer& pointer = PlayerData.Input->MainPointer();
  _currentPointerPosition = pointer.ScreenPosition();
  engine::RaycastHit hit;
  engine::Vector3 origin, direction;
  if (!RayTest(_currentPointerPosition, hit, origin, direction)) {
    _shootPoint = origin + direction * 100.0f;
    // The crosshair follows into open sky only while the pointer is held and input is allowed; the
    // aimed part is released in either case.
    MissFrame(origin, direction, pointer.Down() && CanInput);
  } else {
    _shootPoint = hit.point;
    if (pointer.Down() && CanInput) {
      if (PlayerData.Crosshair) PlayerData.Crosshair->ManualUpdate(hit.point, hit.normal);
      _weapon->Aim(_shootPoint);
      ReportAimedPart(hit, _shootPoint);
    } else if (_isDown) {
      _weapon->Fire(_shootPoint);
      _isDown = false;
    }
    if (_weapon->ControlType() == WeaponControlType::Drag) {
      if (!DragStep(pointer.ScreenPosition())) return;
    } else {
      _lastPointerPosition = _currentPointerPosition;
    }
    _isDown = true;
  }
  _weapon->ManualUpdate(deltaTime, _shootPoint);
}

// The ray is cast before the pointer is read, so a new finger position counts from the next frame.
// A tap weapon held at A and then at B tests A in the second frame and B in the third, and a
// release fires through the last position held.
void Player022::LateAimFrame(float deltaTime) {
  Zorvane::IPointer& pointer = PlayerData.Input->MainPointer();
  engine::Vector3 p;
  engine::RaycastHit hit;
  engine::Vector3 origin, direction;
  if (RayTest(_currentPointerPosition, hit, origin, direction)) {
    p = hit.point;
    if (PlayerData.Crosshair) PlayerData.Crosshair->ManualUpdate(hit.point, hit.normal);
    ReportAimedPart(hit, p);
  } else {
    MissFrame(origin, direction, true);
    p = origin + direction * 100.0f;  // open sky: a shot goes that way, not to the world's origin
  }
  if (pointer.Down()) {
    if (_weapon->ControlType() == WeaponControlType::Drag) {
      // The seeding frame ends here, before the weapon is aimed or updated.
      if (!DragStep(pointer.ScreenPosition())) return;
    } else {
      _lastPointerPosition = _currentPointerPosition;
      _currentPointerPosition = pointer.ScreenPosition();
    }
    _isDown = true;
    _weapon->Aim(p);
  } else if (_isDown) {
    _weapon->Fire(p);
    // Cleared so that one press gives one shot, however long the pointer then stays up.
    _isDown = false;
  }
  _weapon->ManualUpdate(deltaTime, p);
}

}  // namespace game

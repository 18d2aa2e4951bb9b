/*
 * Declares the interface through which a player is started, updated and sent pointer events, along
 * with the bundle of level data it works from. The base keeps that data, the input switch and the
 * camera controller for the players derived from it.
 */
#pragma once
// The player interface the level drives.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Camera;
}
namespace Zorvane {
class FullScreenInputHandler;
}

namespace game {

class CameraControllerBase;
class CrosshairBase;
class WeaponList;

// What the level hands its player.
struct PlayerData {
  // A plain pointer, unlike the handles below, so the list has to outlive every copy of this
  // struct.
  game::WeaponList* WeaponList = nullptr;
  engine::Handle<CrosshairBase> Crosshair;
  engine::Handle<engine::Camera> MainCamera;
  engine::Handle<Zorvane::FullScreenInputHandler> Input;
  bool IsShowHitMarker = false;
  bool FixShootTiming = false;
  bool CanCrosshairFollowPoint = false;
};

class PlayerBase : public engine::Behaviour {
  ZV_TYPE(PlayerBase, engine::Behaviour)

 public:
  CameraControllerBase* CameraController() const { return cameraController_; }

  virtual void ManualStart(const game::PlayerData& playerData);
  virtual void ManualUpdate(float deltaTime);
  virtual void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer);
  virtual void Aiming(engine::Vector2 pointer);
  virtual void Shoot(engine::Vector2 pointer);

  // The main pointer is pressed (whether or not input is allowed).
  bool IsInputNow() const;
  void Enable() { CanInput = true; }
  void Disable() { CanInput = false; }

 protected:
  void SetCameraController(CameraControllerBase* c) { cameraController_ = c; }
  // Only a flag: a derived player has to check it itself, as Player022 does in FixedTimingFrame.
  bool CanInput = true;
  game::PlayerData PlayerData;

 private:
  // Null until a derived player sets it, normally from its ManualStart.
  CameraControllerBase* cameraController_ = nullptr;
};

}  // namespace game

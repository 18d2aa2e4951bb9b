#pragma once
// The current weapon family: held at the player's weapon point, aimed at a
// point, fired on release, with pooled projectiles and muzzle flashes.
#include <span>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace game {

class ProjectileBase019;

enum class WeaponControlType { Tap = 0, Drag = 1 };
std::span<const engine::EnumName> DescribeEnum(WeaponControlType);

// What the player (or the weapon rack) hands a weapon at its start.
struct WeaponData {
  engine::Handle<engine::Transform> BulletOwner;
  engine::Handle<engine::Camera> MainCamera;
  engine::Handle<engine::Transform> WeaponPoint;
  bool IsShowHitMaker = false;
  bool HasPurchased = false;
  int Price = 0;
};

class WeaponBase019 : public engine::Behaviour {
  ZV_TYPE(WeaponBase019, engine::Behaviour)

 public:
  std::string weaponName;
  WeaponControlType controlType = WeaponControlType::Tap;
  bool hasPurchased = false;

  const std::string& WeaponName() const { return weaponName; }
  WeaponControlType ControlType() const { return controlType; }
  int Price() const { return price_; }
  void SetPrice(int value) { price_ = value; }

  virtual void ManualStart(const WeaponData& weaponData);
  virtual void ManualUpdate(float deltaTime, engine::Vector3 point);
  virtual void Aim(engine::Vector3 point);
  // Does nothing when no shot is pending: drivers call it on many frames.
  virtual void Fire(engine::Vector3 point);
  virtual void Launch(ProjectileBase019* projectile, engine::Vector3 point);
  virtual void BeginAutoFire();
  virtual void EndAutoFire();

 protected:
  game::WeaponData WeaponData;

 private:
  int price_ = 0;
};

}  // namespace game

#pragma once
// The firing patterns of the current weapon family. Each turns the driver's
// Aim (pressed), Fire (released) and ManualUpdate calls into its own shots.
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "game/combat/WeaponBase019.h"

namespace game {

class ChargeProjectile;

// One shot on release per touch.
class Pistol019 : public WeaponBase019 {
  ZV_TYPE(Pistol019, WeaponBase019)

 public:
  void ManualStart(const game::WeaponData& weaponData) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;
};

// Automatic fire while pressed.
class MachineGun019 : public WeaponBase019 {
  ZV_TYPE(MachineGun019, WeaponBase019)

 public:
  float fireDuration = 0.14f;

  void ManualUpdate(float deltaTime, engine::Vector3 point) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;

 private:
  float _fireTime = 0;
  engine::Vector3 _point;
  bool _canFire = true;
};

// A pellet spread on release.
class Shotgun019 : public WeaponBase019 {
  ZV_TYPE(Shotgun019, WeaponBase019)

 public:
  int projectileCount = 8;
  float spread = 0.1f;

  void ManualStart(const game::WeaponData& weaponData) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;

 protected:
  // projectileCount shots inside a disc of spread x the camera's distance.
  void FireSpread(engine::Vector3 point);
};

// A shot on release once the rifle has been held for fireDuration.
class SniperRifle019 : public WeaponBase019 {
  ZV_TYPE(SniperRifle019, WeaponBase019)

 public:
  float fireDuration = 0.5f;

  void ManualUpdate(float deltaTime, engine::Vector3 point) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;

 private:
  bool _isScoped = false;
  float _fireTime = 0;
  bool _canFire = false;
};

// Three-shot bursts; a press during a burst queues one more.
class BurstWeapon021 : public WeaponBase019 {
  ZV_TYPE(BurstWeapon021, WeaponBase019)

 public:
  float burstDuration = 0.1f;
  int maxBurstCount = 3;
  float fireDuration = 0.06f;
  bool continueTryFire = false;

  void ManualUpdate(float deltaTime, engine::Vector3 point) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;

 private:
  int _burstCount = 0;
  float _burstTime = 0;
  bool _canBurst = true;
  float _fireTime = 0;
  engine::Vector3 _point;
  bool _canFire = true;
  bool _tryFire = false;
  bool _wasTouched = false;
  bool _wasReleased = false;
  bool _shootNext = false;
};

// Charges while pressed; the release shoots the charged projectile.
class ChargeWeapon : public WeaponBase019 {
  ZV_TYPE(ChargeWeapon, WeaponBase019)

 public:
  float maxChargeTime = 1;

  void ManualUpdate(float deltaTime, engine::Vector3 point) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  float ChargeTime() const { return _chargeTime; }

 private:
  float _chargeTime = 0;
  ChargeProjectile* _chargeProjectile = nullptr;
};

// A rocket loaded on press and launched on release, then a cool-down.
class RPG : public WeaponBase019 {
  ZV_TYPE(RPG, WeaponBase019)

 public:
  float fireDuration = 0.7f;

  void ManualStart(const game::WeaponData& weaponData) override;
  void ManualUpdate(float deltaTime, engine::Vector3 point) override;
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;
  ProjectileBase019* LoadedRocket() const { return _projectile; }

 protected:
  float _fireTimer = 0;
  bool _canFire = true;
  ProjectileBase019* _projectile = nullptr;

  void CoolDown(float deltaTime);
  // Takes a rocket and seats it in the launcher, facing forward.
  ProjectileBase019* LoadRocket();
  void LaunchLoaded(engine::Vector3 point);
};

// One shot on press per touch.
class Pistol039 : public WeaponBase019 {
  ZV_TYPE(Pistol039, WeaponBase019)

 public:
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
  void BeginAutoFire() override;
  void EndAutoFire() override;
};

// A rocket launched on press.
class RPG039 : public RPG {
  ZV_TYPE(RPG039, RPG)

 public:
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
};

// A pellet spread on press; the first press after a start needs a release first.
class Shotgun039 : public Shotgun019 {
  ZV_TYPE(Shotgun039, Shotgun019)

 public:
  void Aim(engine::Vector3 point) override;
  void Fire(engine::Vector3 point) override;
};

}  // namespace game

/*
 * Turns presses, releases and frame updates into shots, one pattern per weapon. Overrides of
 * ManualStart, Aim and ManualUpdate run the base version first, then their own small state
 * machine, and shoot through FireBase or through TakeProjectile followed by Launch. IsFiring
 * changes meaning between classes: for Pistol019 and Shotgun019 true means no shot is pending, for
 * the weapons that shoot on press it blocks a repeat until release, and for RPG it means ready to
 * load. Check the class at hand before relying on it. The demonstration routines drive the same
 * Aim and Fire calls as a player would.
 */
#include "game/combat/Weapons019.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/combat/ProjectileBase019.h"

namespace game {

namespace {

// The rack's demonstration: press and release at the shoot point, then wait.
engine::Routine CoPressRelease(WeaponBase019* weapon, const engine::Vector3* point, float wait) {
  while (true) {
    // The point is read anew on each lap, so a changed ShootPoint redirects the running
    // demonstration. Press and release come in the same step, which suits weapons that need no
    // holding time.
    weapon->Aim(*point);
    weapon->Fire(*point);
    co_await engine::WaitForSeconds(wait);
  }
}

engine::Routine CoEveryFrame(WeaponBase019* weapon, const engine::Vector3* point, bool press) {
  while (true) {
    // The same call is repeated with no opposite one between. A routine that presses leaves the
    // weapon pressed, so whoever stops it must send the release, as MachineGun019::EndAutoFire
    // does.
    if (press) {
      weapon->Aim(*point);
    } else {
      weapon->Fire(*point);
    }
    co_await engine::NextFrame();
  }
}

engine::Vector2 RandomInsideUnitCircle() {
  while (true) {
    engine::Vector2 u{engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f)};
    // Points in the square's corners are drawn again, which keeps the spread even over the disc:
    // (0.8, 0.8) has squared length 1.28 and is rejected, (0.6, 0.6) has 0.72 and is kept.
    if (u.sqrMagnitude() <= 1) return u;
  }
}

}  // namespace

// --- Pistol019 -------------------------------------------------------------

ZV_DEFINE_TYPE(Pistol019)
void Pistol019::Describe(engine::Fields<Pistol019>&) {}

void Pistol019::ManualStart(const game::WeaponData& weaponData) {
  WeaponBase019::ManualStart(weaponData);
  IsFiring = true;  // no shot pending
}

void Pistol019::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  IsFiring = false;
}

void Pistol019::Fire(engine::Vector3 point) {
  // Only an Aim clears the flag, so repeated releases after one press make one shot.
  if (IsFiring) return;
  FireBase(point);
  IsFiring = true;
}

void Pistol019::BeginAutoFire() {
  if (_autoFire) return;
  _autoFire = StartRoutine(CoPressRelease(this, &ShootPoint, 0.6f));
}

void Pistol019::EndAutoFire() { StopAutoFire(); }

// --- MachineGun019 ---------------------------------------------------------

ZV_DEFINE_TYPE(MachineGun019)
void MachineGun019::Describe(engine::Fields<MachineGun019>& f) {
  f.Field("fireDuration", &MachineGun019::fireDuration);
}

void MachineGun019::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  _point = point;
  // A new press during the cool-down is not remembered; it takes another Aim once _canFire is
  // back. A press already held stays in force.
  if (_canFire) IsFiring = true;
}

// With fireDuration 0.14 and steps of 0.05, a shot on call 1 brings the timer to 0.05, calls 2 and
// 3 to 0.10 and 0.15, call 4 re-arms, and call 5 shoots again.
void MachineGun019::ManualUpdate(float deltaTime, engine::Vector3 point) {
  WeaponBase019::ManualUpdate(deltaTime, point);
  if (IsFiring && _canFire) {
    FireBase(_point);
    _canFire = false;
  }
  // Only an armed, released gun skips the timer. A release during the cool-down lets it run out,
  // so quick tapping cannot beat the rate of fire.
  if (!IsFiring && _canFire) return;
  // The frame of a shot counts toward the cool-down; the next shot waits a frame.
  if (_fireTime < fireDuration) {
    _fireTime += deltaTime;
  } else {
    _fireTime = 0;
    _canFire = true;
  }
}

void MachineGun019::Fire(engine::Vector3) { IsFiring = false; }

void MachineGun019::BeginAutoFire() {
  if (_autoFire) return;
  _autoFire = StartRoutine(CoEveryFrame(this, &ShootPoint, true));
}

void MachineGun019::EndAutoFire() {
  StopAutoFire();
  // Fire ignores its point here; the call only serves as the release.
  Fire(engine::Vector3::zero());
}

// --- Shotgun019 ------------------------------------------------------------

ZV_DEFINE_TYPE(Shotgun019)
void Shotgun019::Describe(engine::Fields<Shotgun019>& f) {
  f.Field("projectileCount", &Shotgun019::projectileCount).Field("spread", &Shotgun019::spread);
}

void Shotgun019::ManualStart(const game::WeaponData& weaponData) {
  WeaponBase019::ManualStart(weaponData);
  IsFiring = true;
}

void Shotgun019::FireSpread(engine::Vector3 point) {
  for (int i = 0; i < projectileCount; ++i) {
    // The disc grows with distance so the spread keeps its apparent size from the camera: spread
    // 0.1 at distance 20 gives a radius of 2. It lies in the weapon's own right and up plane.
    float r = spread * engine::Vector3::Distance(MainCameraPosition(), point);
    engine::Vector2 u = RandomInsideUnitCircle();
    engine::Vector3 pellet = point + transform()->right() * (r * u.x) + transform()->up() * (r * u.y);
    FireBase(pellet);
  }
}

void Shotgun019::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  IsFiring = false;
}

void Shotgun019::Fire(engine::Vector3 point) {
  if (IsFiring) return;
  FireSpread(point);
  IsFiring = true;
}

void Shotgun019::BeginAutoFire() {
  StopAutoFire();
  _autoFire = StartRoutine(CoPressRelease(this, &ShootPoint, 1.5f));
}

void Shotgun019::EndAutoFire() { StopAutoFire(); }

// --- Shotgun039 ------------------------------------------------------------

ZV_DEFINE_TYPE(Shotgun039)
void Shotgun039::Describe(engine::Fields<Shotgun039>&) {}

void Shotgun039::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  // The inherited ManualStart sets IsFiring, so the first lap of the inherited demonstration only
  // releases, and the first spread follows 1.5 seconds later.
  if (IsFiring) return;
  FireSpread(point);
  IsFiring = true;
}

void Shotgun039::Fire(engine::Vector3) { IsFiring = false; }

// --- SniperRifle019 --------------------------------------------------------

ZV_DEFINE_TYPE(SniperRifle019)
void SniperRifle019::Describe(engine::Fields<SniperRifle019>& f) {
  f.Field("fireDuration", &SniperRifle019::fireDuration);
}

void SniperRifle019::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  _isScoped = true;
}

// The timer runs only while scoped. From zero, with fireDuration 0.5 and steps of 0.25, two calls
// fill it and the third allows the shot.
void SniperRifle019::ManualUpdate(float deltaTime, engine::Vector3 point) {
  WeaponBase019::ManualUpdate(deltaTime, point);
  if (!_isScoped) return;
  if (_fireTime < fireDuration) {
    _fireTime += deltaTime;
  } else {
    _fireTime = 0;
    _canFire = true;
  }
}

void SniperRifle019::Fire(engine::Vector3 point) {
  // An early release leaves the rifle scoped, so its timer keeps running.
  if (!_canFire) return;
  FireBase(point);
  _canFire = false;
  _isScoped = false;
}

// --- BurstWeapon021 --------------------------------------------------------

ZV_DEFINE_TYPE(BurstWeapon021)
void BurstWeapon021::Describe(engine::Fields<BurstWeapon021>& f) {
  f.Field("burstDuration", &BurstWeapon021::burstDuration)
      .Field("maxBurstCount", &BurstWeapon021::maxBurstCount)
      .Field("fireDuration", &BurstWeapon021::fireDuration)
      .Field("continueTryFire", &BurstWeapon021::continueTryFire);
}

void BurstWeapon021::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  _point = point;
  // _wasTouched makes repeated Aim calls of one held press count once. An idle weapon starts a
  // burst; a fresh press after a release, while a burst is still going, takes the second branch
  // and queues another.
  if (!IsFiring && !_wasTouched) {
    IsFiring = true;
    if (continueTryFire) _tryFire = true;
    _wasTouched = true;
    _wasReleased = false;
  } else if (_wasReleased && !_wasTouched) {
    _wasTouched = true;
    _wasReleased = false;
    _shootNext = true;
  }
}

void BurstWeapon021::ManualUpdate(float deltaTime, engine::Vector3 point) {
  WeaponBase019::ManualUpdate(deltaTime, point);
  if (!IsFiring) return;
  if (_canBurst) {
    // This test comes before the shot, so a full burst moves to the pause. Setting _canFire lets
    // the next burst open with a shot. With three shots, fireDuration 0.06 and steps of 0.05,
    // shots fall on calls 1, 5 and 9, and call 10 ends the burst.
    if (_burstCount >= maxBurstCount) {
      _burstCount = 0;
      _canBurst = false;
      _canFire = true;
    } else if (_canFire) {
      FireBase(_point);
      _canFire = false;
      ++_burstCount;
    } else if (_fireTime < fireDuration) {
      _fireTime += deltaTime;
    } else {
      _fireTime = 0;
      _canFire = true;
    }
    return;
  }
  if (_burstTime < burstDuration) {
    _burstTime += deltaTime;
    return;
  }
  _burstTime = 0;
  _canBurst = true;
  // A release does not cut a burst short, because IsFiring is settled only here, after the pause.
  // It stays on for a held press with continueTryFire, or for a queued burst.
  IsFiring = _tryFire;
  if (_shootNext) {
    IsFiring = true;
    _shootNext = false;
  }
}

void BurstWeapon021::Fire(engine::Vector3) {
  _tryFire = false;
  if (_wasTouched) {
    _wasTouched = false;
    _wasReleased = true;
  }
}

void BurstWeapon021::BeginAutoFire() {
  StopAutoFire();
  _autoFire = StartRoutine(CoEveryFrame(this, &ShootPoint, false));
}

void BurstWeapon021::EndAutoFire() {
  if (_autoFire) {
    StopAutoFire();
    _burstCount = 0;
    _burstTime = 0;
    _canBurst = true;
    _canFire = true;
  }
  _tryFire = false;
}

// --- ChargeWeapon ----------------------------------------------------------

ZV_DEFINE_TYPE(ChargeWeapon)
void ChargeWeapon::Describe(engine::Fields<ChargeWeapon>& f) {
  f.Field("maxChargeTime", &ChargeWeapon::maxChargeTime);
}

void ChargeWeapon::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  if (IsFiring) return;
  ProjectileBase019* taken = TakeProjectile();
  // IsFiring stays false on failure, so the next Aim tries again.
  if (!taken) return;
  _chargeProjectile = dynamic_cast<ChargeProjectile*>(taken);
  if (!_chargeProjectile) {
    engine::Debug::LogError("ChargeWeapon: '" + weaponName + "' needs a ChargeProjectile template");
    // The projectile was already taken and activated, so it has to go back to the pool.
    ProjectilePool->Release(taken);
    return;
  }
  IsFiring = true;
  _chargeProjectile->transform()->SetParent(transform());
}

void ChargeWeapon::ManualUpdate(float deltaTime, engine::Vector3 point) {
  WeaponBase019::ManualUpdate(deltaTime, point);
  if (!IsFiring || !_chargeProjectile) return;
  _chargeTime = std::min(maxChargeTime, _chargeTime + deltaTime);
  // Passes the charge as a share from 0 to 1: 0.25 seconds of a maximum of 1 gives 0.25. A maximum
  // of zero counts as fully charged and avoids the division.
  _chargeProjectile->Charging(maxChargeTime > 0 ? _chargeTime / maxChargeTime : 1);
}

void ChargeWeapon::Fire(engine::Vector3 point) {
  if (!IsFiring) return;
  if (_chargeProjectile) {
    // Detached before launch, so the weapon's later movement does not carry it along.
    _chargeProjectile->transform()->SetParent(transform()->parent());
    Launch(_chargeProjectile, point);
  }
  _chargeProjectile = nullptr;
  IsFiring = false;
  _chargeTime = 0;
}

// --- RPG -------------------------------------------------------------------

ZV_DEFINE_TYPE(RPG)
void RPG::Describe(engine::Fields<RPG>& f) { f.Field("fireDuration", &RPG::fireDuration); }

void RPG::ManualStart(const game::WeaponData& weaponData) {
  WeaponBase019::ManualStart(weaponData);
  IsFiring = true;  // ready to load
}

ProjectileBase019* RPG::LoadRocket() {
  ProjectileBase019* rocket = TakeProjectile();
  if (!rocket) return nullptr;
  rocket->transform()->SetParent(transform());
  rocket->transform()->SetRotation(transform()->rotation());
  return rocket;
}

void RPG::LaunchLoaded(engine::Vector3 point) {
  if (_projectile) {
    _projectile->transform()->SetParent(transform()->parent());
    Launch(_projectile, point);
  }
  // Runs even when no rocket could be taken, so a failed load still costs a cool-down.
  IsFiring = true;
  _canFire = false;
}

void RPG::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  // Loading does not wait for the cool-down; only the launch in Fire does. Further Aim calls of
  // the same press keep the loaded rocket.
  if (!IsFiring) return;
  IsFiring = false;
  _projectile = LoadRocket();
}

void RPG::Fire(engine::Vector3 point) {
  // A release during the cool-down keeps the rocket loaded.
  if (IsFiring || !_canFire) return;
  LaunchLoaded(point);
}

void RPG::CoolDown(float deltaTime) {
  if (_canFire) return;
  _fireTimer += deltaTime;
  // With fireDuration 0.7 and steps of 0.25, the third call reaches 0.75 and re-arms; the extra
  // 0.05 is dropped.
  if (_fireTimer >= fireDuration) {
    _fireTimer = 0;
    _canFire = true;
  }
}

void RPG::ManualUpdate(float deltaTime, engine::Vector3 point) {
  WeaponBase019::ManualUpdate(deltaTime, point);
  CoolDown(deltaTime);
}

void RPG::BeginAutoFire() {
  StopAutoFire();
  _autoFire = StartRoutine(CoPressRelease(this, &ShootPoint, 1.5f));
}

void RPG::EndAutoFire() {
  // Without a running demonstration the player's cool-down is left alone; after one, the launcher
  // is ready at once.
  if (!_autoFire) return;
  StopAutoFire();
  _fireTimer = 0;
  _canFire = true;
}

// --- RPG039 ----------------------------------------------------------------

ZV_DEFINE_TYPE(RPG039)
void RPG039::Describe(engine::Fields<RPG039>&) {}

void RPG039::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  // Here IsFiring means not yet released. A press held through the cool-down after a release
  // launches on the first Aim once _canFire returns.
  if (IsFiring || !_canFire) return;
  _projectile = LoadRocket();
  LaunchLoaded(point);
}

void RPG039::Fire(engine::Vector3) { IsFiring = false; }

// --- Pistol039 -------------------------------------------------------------

ZV_DEFINE_TYPE(Pistol039)
void Pistol039::Describe(engine::Fields<Pistol039>&) {}

void Pistol039::Aim(engine::Vector3 point) {
  WeaponBase019::Aim(point);
  // No ManualStart override sets the flag, so the very first press shoots.
  if (IsFiring) return;
  FireBase(point);
  IsFiring = true;
}

void Pistol039::Fire(engine::Vector3) { IsFiring = false; }

void Pistol039::BeginAutoFire() {
  if (_autoFire) return;
  _autoFire = StartRoutine(CoPressRelease(this, &ShootPoint, 0.6f));
}

void Pistol039::EndAutoFire() { StopAutoFire(); }

}  // namespace game

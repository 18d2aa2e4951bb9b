/*
 * Holds the shared half of the pooled weapons: setup, aiming, following the hand, and launching
 * with effects. ManualStart stores the player's data and builds the pools, so it has to run before
 * a shot. A shot then goes from Fire through FireBase and TakeProjectile to Launch, and the pool's
 * callbacks keep _activeProjectiles in step with what is handed out. ManualUpdate drives those
 * projectiles, then eases the weapon toward its weapon point and the aim. Subclasses decide when a
 * shot happens and reuse these steps.
 */
#include "game/combat/WeaponBase019.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraShake.h"
#include "game/combat/ProjectileBase019.h"
#include "game/combat/effects/PooledParticle019.h"
#include "game/combat/effects/SoundGenerator.h"

namespace game {

namespace {
constexpr int kPoolMaxSize = 10000;
}  // namespace

std::span<const engine::EnumName> DescribeEnum(WeaponControlType) {
  static constexpr engine::EnumName kNames[] = {{0, "Tap"}, {1, "Drag"}};
  return kNames;
}

ZV_DEFINE_TYPE(WeaponBase019)
void WeaponBase019::Describe(engine::Fields<WeaponBase019>& f) {
  f.Field("weaponName", &WeaponBase019::weaponName)
      .Field("displayName", &WeaponBase019::displayName)
      .Field("holdOffset", &WeaponBase019::holdOffset)
      .Field("controlType", &WeaponBase019::controlType)
      .Field("projectilePrefab", &WeaponBase019::projectilePrefab)
      .Field("projectileSpawnPoint", &WeaponBase019::projectileSpawnPoint)
      .Field("muzzleFlashPrefab", &WeaponBase019::muzzleFlashPrefab)
      .Field("hasPurchased", &WeaponBase019::hasPurchased);
}

int WeaponBase019::FireKey() {
  static const int key = engine::Animator::StringToHash("Fire");
  return key;
}

engine::Vector3 WeaponBase019::MuzzlePosition() const {
  return projectileSpawnPoint ? projectileSpawnPoint->position() : transform()->position();
}

engine::Vector3 WeaponBase019::MainCameraPosition() const {
  return WeaponData.MainCamera ? WeaponData.MainCamera->transform()->position() : MuzzlePosition();
}

// Overrides call this first, then set their own firing state. A second call is allowed: it
// replaces the data, the cached components and both pools.
void WeaponBase019::ManualStart(const game::WeaponData& weaponData) {
  WeaponData = weaponData;
  hasPurchased = weaponData.HasPurchased;
  price_ = weaponData.Price;
  if (weaponData.WeaponPoint) {
    transform()->SetPositionAndRotation(weaponData.WeaponPoint->position(), weaponData.WeaponPoint->rotation());
  }
  if (!weaponData.MainCamera) {
    engine::Debug::LogWarning("WeaponBase019: '" + weaponName + "' has no main camera; shots start at the muzzle");
  }

  _animator = GetComponentInChildren<engine::Animator>(true);
  _soundGeneratorBase = GetComponent<SoundGeneratorBase>();
  if (_soundGeneratorBase) _soundGeneratorBase->ManualStart(transform());
  _cameraShake = GetComponent<CameraShake>();
  if (_cameraShake) _cameraShake->ManualStart(weaponData.WeaponPoint ? weaponData.WeaponPoint->root() : nullptr);

  _renderers.clear();
  std::vector<engine::MeshRenderer*> renderers;
  gameObject()->GetComponentsInChildren(renderers, true);
  for (auto* r : renderers) _renderers.emplace_back(r);

  // Fresh pools: whatever the old ones handed out is no longer tracked.
  _activeProjectiles.clear();
  // The callbacks run in the order make, take, return, destroy. They capture this and read the
  // members when they run, so each take uses the muzzle and camera positions of that moment. The
  // weapon must therefore outlive any use of its pools.
  ProjectilePool = std::make_shared<engine::ObjectPool<engine::Handle<ProjectileBase019>>>(
      [this]() -> engine::Handle<ProjectileBase019> {
        ProjectileBase019* p =
            engine::Instantiate(projectilePrefab.get(), MuzzlePosition(), engine::Quaternion::identity());
        if (p) p->ManualStart(WeaponData.BulletOwner.get(), ProjectilePool, WeaponData.IsShowHitMaker);
        return p;
      },
      [this](engine::Handle<ProjectileBase019>& p) {
        if (!p) return;
        p->gameObject()->SetActive(true);
        p->Init(MuzzlePosition());
        // A projectile can bring a second body, which starts at the camera while the projectile
        // itself starts at the muzzle. Without a main camera both start at the muzzle.
        if (ProjectileBase019* copy = p->Dummy()) {
          copy->gameObject()->SetActive(true);
          copy->Init(MainCameraPosition());
        }
        _activeProjectiles.push_back(p);
      },
      [this](engine::Handle<ProjectileBase019>& p) {
        if (!p) return;
        p->gameObject()->SetActive(false);
        // Leaving the list here is what stops ManualUpdate from driving a returned projectile.
        _activeProjectiles.erase(std::remove(_activeProjectiles.begin(), _activeProjectiles.end(), p),
                                 _activeProjectiles.end());
      },
      [](engine::Handle<ProjectileBase019>& p) {
        if (p) engine::Destroy(p->gameObject());
      },
      true, kPoolMaxSize);

  _muzzleFlashPool = std::make_shared<FlashPool>(
      [this]() -> engine::Handle<PooledParticle019> {
        // The flash is optional. An empty handle is a valid result here, since the other three
        // callbacks skip it.
        if (!muzzleFlashPrefab) return nullptr;
        engine::Transform* muzzle = projectileSpawnPoint ? projectileSpawnPoint.get() : transform();
        PooledParticle019* flash =
            engine::Instantiate(muzzleFlashPrefab.get(), muzzle->position(), muzzle->rotation());
        if (flash) flash->ManualStart(_muzzleFlashPool);
        return flash;
      },
      [](engine::Handle<PooledParticle019>& flash) {
        if (!flash) return;
        flash->gameObject()->SetActive(true);
        flash->Restart();
      },
      [](engine::Handle<PooledParticle019>& flash) {
        if (flash) flash->gameObject()->SetActive(false);
      },
      [](engine::Handle<PooledParticle019>& flash) {
        if (flash) engine::Destroy(flash->gameObject());
      },
      true, kPoolMaxSize);
}

// Turns at once, unlike the gradual turn in ManualUpdate. ShootPoint is kept because the
// demonstration routines read it through a pointer on each lap.
void WeaponBase019::Aim(engine::Vector3 point) {
  ShootPoint = point;
  engine::Vector3 dir = (point - MuzzlePosition()).normalized();
  if (dir.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(dir));
}

void WeaponBase019::ManualUpdate(float deltaTime, engine::Vector3 point) {
  // A copy: projectiles return themselves to the pool during the loop.
  std::vector<engine::Handle<ProjectileBase019>> snapshot = _activeProjectiles;
  for (auto& p : snapshot) {
    if (p) p->ManualUpdate(deltaTime);
  }

  engine::Transform* t = transform();
  if (WeaponData.WeaponPoint) {
    // Each call closes half the remaining gap, whatever deltaTime is: a gap of 8 becomes 4, then
    // 2.
    t->SetPosition(t->position() + (WeaponData.WeaponPoint->position() - t->position()) * 0.5f);
  }
  engine::Vector3 forward = t->forward();
  engine::Vector3 wanted = (point - MuzzlePosition()).normalized();
  engine::Vector3 next = forward + (wanted - forward) * 0.5f;
  // Halfway between opposite directions lies zero: forward (0, 0, 1) and wanted (0, 0, -1) give
  // (0, 0, 0), which has no rotation. The weapon then keeps its present one.
  if (next.sqrMagnitude() > 1e-10f) t->SetRotation(engine::Quaternion::LookRotation(next.normalized()));
}

// Callers must handle null. On success the pool has already activated and placed the projectile
// and listed it as active, so the caller has to launch it or release it.
ProjectileBase019* WeaponBase019::TakeProjectile() {
  if (!ProjectilePool) {
    engine::Debug::LogError("WeaponBase019: '" + weaponName + "' fired before ManualStart");
    return nullptr;
  }
  if (!projectilePrefab) {
    if (!_warnedNoProjectile) engine::Debug::LogError("WeaponBase019: '" + weaponName + "' has no projectile template");
    _warnedNoProjectile = true;
    return nullptr;
  }
  return ProjectilePool->Get().get();
}

std::vector<ProjectileBase019*> WeaponBase019::ActiveProjectiles() const {
  std::vector<ProjectileBase019*> live;
  for (const auto& p : _activeProjectiles) {
    if (p) live.push_back(p.get());
  }
  return live;
}

void WeaponBase019::Fire(engine::Vector3 point) { FireBase(point); }

void WeaponBase019::FireBase(engine::Vector3 point) {
  // Launch is virtual, so a subclass that overrides it also changes shots made here.
  if (ProjectileBase019* p = TakeProjectile()) Launch(p, point);
}

namespace {
long totalLaunches = 0;
}  // namespace

long WeaponBase019::TotalLaunches() { return totalLaunches; }

// Also the entry for projectiles taken earlier and held, as ChargeWeapon and RPG do. Both counters
// go up once per projectile, so a spread of eight pellets counts as eight.
void WeaponBase019::Launch(ProjectileBase019* projectile, engine::Vector3 point) {
  if (!projectile) return;
  projectile->Launch(point);
  ++_launchCount;
  ++totalLaunches;
  if (muzzleFlashPrefab && _muzzleFlashPool) {
    if (PooledParticle019* flash = _muzzleFlashPool->Get().get()) {
      engine::Transform* muzzle = projectileSpawnPoint ? projectileSpawnPoint.get() : transform();
      // As a child of the muzzle, the flash moves with the weapon while it plays.
      flash->transform()->SetParent(muzzle);
    }
  }
  if (_animator) _animator->SetTrigger(FireKey());
  if (_soundGeneratorBase) _soundGeneratorBase->Play(MuzzlePosition());
  if (_cameraShake) _cameraShake->Shake();
}

void WeaponBase019::BeginAutoFire() {}
void WeaponBase019::EndAutoFire() {}

void WeaponBase019::StopAutoFire() {
  if (_autoFire) StopRoutine(_autoFire);
  // An empty handle marks the routine as stopped; the BeginAutoFire overrides that test _autoFire
  // would otherwise refuse to start again.
  _autoFire = engine::RoutineHandle();
}

// Reaches the renderers gathered by the last ManualStart; before that the list is empty and
// nothing changes.
void WeaponBase019::SetBrightness(float value) {
  for (auto& r : _renderers) {
    if (r) r->color = engine::Color{value, value, value, 1};
  }
}

}  // namespace game

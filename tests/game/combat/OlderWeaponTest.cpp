/*
 * Tests both weapon families on one gun: WeaponBase with Aim and Shoot, and WeaponBase017 with Aim
 * and Fire. In each, aiming turns the gun, and firing makes a copy of the projectile template at
 * the muzzle, parents it beside the gun, pushes it forward, adds a muzzle flash and shakes the
 * camera through the scene's controller. Physics is stepped by hand after firing, because an
 * impulse shows in the velocity only after a step, while whole frames serve to age the flash.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraShake.h"
#include "game/combat/Projectile.h"
#include "game/combat/Projectile017.h"
#include "game/combat/WeaponBase017.h"
#include "tests/game/combat/PlayerFixture.h"
#include "game/combat/WeaponBase.h"

using engine::Vector3;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Counts the error lines logged while it lives.
struct ErrorCount {
  int errors = 0;
  int id;
  ErrorCount() {
    // The listener captures this, so the object must stay where it is until its destructor removes
    // the listener.
    id = engine::Debug::AddListener([this](const engine::LogMessage& m) {
      if (m.type == engine::LogType::Error) ++errors;
    });
  }
  ~ErrorCount() { engine::Debug::RemoveListener(id); }
};

// A camera with a started controller, a level holding a gun at (1, 0, 0) with
// its muzzle 1 m ahead, and templates of a bullet (2 kg, no gravity) and of a
// 0.3 s muzzle flash.
struct Armoury {
  engine::World world;
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  engine::Camera* camera = nullptr;
  game::CameraControllerBase* controller = nullptr;
  engine::GameObject* level = nullptr;
  engine::GameObject* gun = nullptr;
  engine::Transform* muzzle = nullptr;
  std::unique_ptr<engine::GameObject> bullet, flash;

  Armoury() {
    world.time().fixedDeltaTime = 10;  // the tests step physics themselves
    auto* cam = world.CreateGameObject("Camera");
    camera = cam->AddComponent<engine::Camera>();
    controller = world.CreateGameObject("Controller")->AddComponent<game::CameraControllerBase>();
    // Without a started controller in the scene a weapon's shake would have nothing to act on.
    controller->ManualStart(camera, nullptr);
    level = world.CreateGameObject("Level");
    gun = world.CreateGameObject("Gun", level->transform());
    gun->transform()->SetPosition({1, 0, 0});
    muzzle = world.CreateGameObject("Muzzle", gun->transform())->transform();
    muzzle->SetLocalPosition({0, 0, 1});

    auto* b = world.CreateGameObject("Bullet");
    auto* body = b->AddComponent<engine::Rigidbody>();
    body->SetMass(2);
    body->SetUseGravity(false);
    b->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
    // The link to the body is made before TemplateOf, so each copy of the bullet has a body to
    // push.
    b->AddComponent<game::Projectile>()->rigidbody = body;
    bullet = player_fixture::TemplateOf(b);

    auto* f = world.CreateGameObject("Flash");
    f->AddComponent<engine::ParticleSystem>()->duration = 0.3f;
    flash = player_fixture::TemplateOf(f);
  }

  std::vector<engine::GameObject*> ChildrenNamed(engine::Transform* parent, const std::string& name) const {
    std::vector<engine::GameObject*> found;
    for (int i = 0; i < parent->childCount(); ++i) {
      if (parent->GetChild(i)->gameObject()->name() == name) found.push_back(parent->GetChild(i)->gameObject());
    }
    return found;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
};

}  // namespace

TEST(WeaponBaseTest, ShootPushesAFreshProjectileAlongTheAimWithTheWeaponsDamage) {
  Armoury a;
  auto* weapon = a.gun->AddComponent<game::Weapon016>();
  a.gun->AddComponent<game::CameraShake>();
  weapon->shootPoint = a.muzzle;
  weapon->projectilePrefab = a.bullet->GetComponent<game::Projectile>();
  weapon->damage = 33;
  weapon->force = 20;
  weapon->muzzleFlashPrefab = a.flash->GetComponent<engine::ParticleSystem>();
  EXPECT_FALSE(weapon->IsAiming);

  const Vector3 target{5, 0, 11};
  // Taken before Aim, because turning the gun swings the muzzle to a new place. The muzzle starts
  // at (1, 0, 1), so the direction is that of (4, 0, 10); from the gun's own position it would be
  // (4, 0, 11), nearly 2 degrees off and outside the tolerance.
  const Vector3 along = (target - a.muzzle->position()).normalized();
  weapon->Aim(target);
  EXPECT_TRUE(weapon->IsAiming);
  EXPECT_NEAR(Vector3::Dot(a.gun->transform()->forward(), along), 1.0f, 1e-5f);

  weapon->Shoot();
  EXPECT_FALSE(weapon->IsAiming);
  std::vector<engine::GameObject*> shots = a.ChildrenNamed(a.level->transform(), "Bullet");
  ASSERT_EQ(shots.size(), 1u) << "under the weapon's parent";
  auto* projectile = shots[0]->GetComponent<game::Projectile>();
  EXPECT_FLOAT_EQ(projectile->Damage, 33);
  // Compared with where the muzzle is now, after the turn.
  EXPECT_LT(Vector3::Distance(shots[0]->transform()->position(), a.muzzle->position()), 1e-5f);
  a.physics.Simulate(1.0f / 120);
  // force 20 on 2 kg along the shoot point's forward.
  Vector3 v = projectile->rigidbody->velocity();
  // The force acts as an impulse: 20 / 2 kg = 10 m/s, whatever the length of the step.
  EXPECT_NEAR(v.magnitude(), 10.0f, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(v.normalized(), along), 1.0f, 1e-4f);
  // Weapon016 shakes the camera through a controller of the scene.
  EXPECT_TRUE(a.controller->IsShaking());

  // The flash sits on the muzzle at half size until its duration is over.
  std::vector<engine::GameObject*> flashes = a.ChildrenNamed(a.muzzle, "Flash");
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_NEAR(flashes[0]->transform()->localScale().x, 0.5f, 1e-6f);
  engine::Handle<engine::GameObject> flash = flashes[0];
  // 15 frames are 0.25 s, short of the 0.3 s duration; five more make 0.33 s, by which time the
  // flash has been destroyed and its handle is false.
  a.Frames(15);
  EXPECT_TRUE(flash);
  a.Frames(5);
  EXPECT_FALSE(flash);
}

TEST(WeaponBaseTest, ImpulseSourceShakesAndNoTemplateIsOneErrorAndNoShot) {
  Armoury a;
  auto* weapon = a.gun->AddComponent<game::Weapon014>();
  weapon->shootPoint = a.muzzle;
  // Weapon014 gets its shake through this field, while the Weapon016 above was never handed one.
  weapon->impulseSource = a.gun->AddComponent<game::CameraShake>();
  ErrorCount log;
  weapon->Aim({1, 0, 10});
  weapon->Shoot();
  weapon->Aim({1, 0, 10});
  weapon->Shoot();
  // Two failed shots log one error, so a weapon without a template does not flood the log. The
  // shots still end the aiming, but cause no shake.
  EXPECT_EQ(log.errors, 1);
  EXPECT_FALSE(weapon->IsAiming);
  EXPECT_TRUE(a.ChildrenNamed(a.level->transform(), "Bullet").empty());
  EXPECT_FALSE(a.controller->IsShaking()) << "nothing was fired";

  weapon->projectilePrefab = a.bullet->GetComponent<game::Projectile>();
  // The earlier failures do not lock the weapon: once it has a template it fires, even without a
  // new Aim.
  weapon->Shoot();
  EXPECT_EQ(a.ChildrenNamed(a.level->transform(), "Bullet").size(), 1u);
  EXPECT_TRUE(a.controller->IsShaking());
}

TEST(WeaponBase017Test, FireLaunchesAlongTheMuzzleUnderTheWeaponsParentAndShakes) {
  Armoury a;
  auto* s = a.world.CreateGameObject("Shot");
  auto* body = s->AddComponent<engine::Rigidbody>();
  body->SetMass(2);
  body->SetUseGravity(false);
  auto* shotTemplate = s->AddComponent<game::Projectile017>();
  shotTemplate->rigidbody = body;
  auto shot = player_fixture::TemplateOf(s);

  auto* pistol = a.gun->AddComponent<game::Pistol017>();
  pistol->projectileSpawnPoint = a.muzzle;
  // Typed as the base class, so the weapon can fire any ProjectileBase.
  pistol->projectilePrefab = shot->GetComponent<game::ProjectileBase>();
  pistol->muzzleFlashPrefab = a.flash->GetComponent<engine::ParticleSystem>();
  pistol->cameraShake = a.gun->AddComponent<game::CameraShake>();
  // Called once all the fields are filled in and before the first shot.
  pistol->ManualStart();

  const Vector3 target{5, 0, 11};
  // As for the other family, measured from the muzzle before Aim moves it.
  const Vector3 along = (target - a.muzzle->position()).normalized();
  pistol->Aim(target);
  game::ProjectileBase* fired = pistol->Fire(0.7f);
  ASSERT_NE(fired, nullptr);
  // The shot goes under the gun's parent, so it does not turn or move with the gun after leaving
  // it.
  EXPECT_EQ(fired->transform()->parent(), a.level->transform());
  EXPECT_LT(Vector3::Distance(fired->transform()->position(), a.muzzle->position()), 1e-5f);
  // The copy keeps an identity rotation although the gun is turned; only its velocity follows the
  // aim.
  EXPECT_NEAR(engine::Quaternion::Angle(fired->transform()->rotation(), engine::Quaternion::identity()), 0, 1e-3f);
  a.physics.Simulate(1.0f / 120);
  // An impulse of the template's speed 10 on 2 kg along the muzzle.
  Vector3 v = fired->Rigidbody()->velocity();
  // 10 / 2 kg gives 5 m/s. The 0.7 s passed to Fire does not change the speed.
  EXPECT_NEAR(v.magnitude(), 5.0f, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(v.normalized(), along), 1.0f, 1e-4f);
  EXPECT_TRUE(a.controller->IsShaking());
  EXPECT_EQ(a.ChildrenNamed(a.muzzle, "Flash").size(), 1u);
}

TEST(WeaponBase017Test, WithoutATemplateFireIsOneErrorAndNone) {
  Armoury a;
  auto* pistol = a.gun->AddComponent<game::Pistol017>();
  ErrorCount log;
  // A caller has to be ready for a null result. As with Shoot, repeated failures log a single
  // error.
  EXPECT_EQ(pistol->Fire(1), nullptr);
  EXPECT_EQ(pistol->Fire(1), nullptr);
  EXPECT_EQ(log.errors, 1);
}

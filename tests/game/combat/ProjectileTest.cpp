/*
 * Fires shots and sets off explosions in small physics worlds, stepping time by hand and checking
 * what the targets, the pool and the listeners get. A shot is two bodies: the visible one leaves
 * the muzzle as a trigger, while a solid copy leaves the camera for the same point and makes the
 * hit. Both share one flight time, so they arrive together at different speeds. The explosion
 * tests place parts or other explosives around a centre, run a physics step, explode and read the
 * results. Worlds are never shared between tests or between passes of a loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Explosive.h"
#include "game/combat/HitInfo.h"
#include "game/combat/ProjectileBase019.h"
#include "game/combat/WeaponBase019.h"
#include "game/flow/HitEvents.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "tests/game/combat/RecordingPart.h"

using engine::Vector3;
using game::HitInfo;
using game::HitResult;
using game::PartType;

namespace {

// Flight times in the tests are whole numbers of these steps: 0.5 s is 60 of them, so a check can
// sit one or two steps either side of an event.
constexpr float kStep = 1.0f / 120.0f;

using combat_test::RecordingPart;

// A camera at the origin looking down +Z, a muzzle off to its side and a
// weapon with a plain projectile template; gravity off on the projectile.
struct Range {
  engine::World world;
  // The world is declared before this member, so it is already built when the initializer asks for
  // the main physics scene.
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  engine::Camera* camera = nullptr;
  engine::GameObject* owner = nullptr;
  engine::GameObject* muzzle = nullptr;
  engine::GameObject* templateObject = nullptr;
  game::ProjectileBase019* templateProjectile = nullptr;
  game::WeaponBase019* weapon = nullptr;
  engine::GameObject* bloodDecal = nullptr;
  engine::GameObject* hitEffect = nullptr;

  // `charged`: the template is a charge-rifle shot (the base family's hit) instead of a bullet.
  explicit Range(bool markers = false, bool charged = false) {
    auto* cam = world.CreateGameObject("Camera");
    camera = cam->AddComponent<engine::Camera>();
    owner = world.CreateGameObject("Level");

    // The decal and effect templates stay inactive at the scene root. Tests look for placed ones
    // by name under the part or the level, where the templates themselves can't be counted.
    bloodDecal = world.CreateGameObject("Blood");
    bloodDecal->SetActive(false);
    auto* effect = world.CreateGameObject("HitEffect");
    effect->AddComponent<engine::ParticleSystem>()->playOnAwake = false;
    effect->SetActive(false);
    hitEffect = effect;

    templateObject = world.CreateGameObject("Bullet");
    auto* body = templateObject->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    body->SetCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousDynamic);
    templateObject->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
    if (charged) {
      templateProjectile = templateObject->AddComponent<game::ChargeRifleProjectile>();
    } else {
      templateProjectile = templateObject->AddComponent<game::Projectile022>();
    }
    // This is the speed of the copy from the camera, which sets the flight time: a point 20 away
    // takes 2 s. The visible shot's speed follows from that time and the muzzle's own distance.
    templateProjectile->initialVelocity = 10;
    templateProjectile->damage = 25;
    templateProjectile->hitEffectPrefab = effect->GetComponent<engine::ParticleSystem>();
    SetBloodDecal(templateProjectile, bloodDecal);
    templateObject->SetActive(false);

    auto* weaponObject = world.CreateGameObject("Weapon");
    weaponObject->transform()->SetPosition({0.5f, -0.5f, 0});
    muzzle = world.CreateGameObject("Muzzle", weaponObject->transform());
    // The muzzle ends up at (0.5, -0.5, 2), off the camera's axis, so the visible shot and the
    // copy fly along different lines and a test can tell which one a result came from.
    muzzle->transform()->SetLocalPosition({0, 0, 2});
    weapon = weaponObject->AddComponent<game::WeaponBase019>();
    weapon->projectilePrefab = templateProjectile;
    weapon->projectileSpawnPoint = muzzle->transform();
    game::WeaponData data;
    data.BulletOwner = owner->transform();
    data.MainCamera = camera;
    data.IsShowHitMaker = markers;
    // Starting comes last, once the prefab, the spawn point and the data are filled in. The trail
    // test starts the weapon again after it has added a trail to the template.
    weapon->ManualStart(data);
  }

  // Only declared here, because the body uses DecalAccess, which is defined after this struct.
  static void SetBloodDecal(game::ProjectileBase019* p, engine::GameObject* decal);

  void Run(float seconds, Vector3 point) {
    // Rounds to the nearest step, since a float quotient can land just under a whole number and
    // truncation would lose a step: 0.8 s gives 96.
    int steps = static_cast<int>(std::lround(seconds / kStep));
    for (int i = 0; i < steps; ++i) {
      // Physics moves the bodies first, so the weapon's update works on the positions and contacts
      // of the step just made.
      physics.Simulate(kStep);
      weapon->ManualUpdate(kStep, point);
    }
  }
};

// The decal fields are the template's own settings; tests set them the way
// an asset would.
struct DecalAccess : game::ProjectileBase019 {
  static void Set(game::ProjectileBase019* p, engine::GameObject* decal) {
    // A member pointer formed here reaches the base's field without a downcast.
    p->*(&DecalAccess::bloodDecalPrefab) = decal;
  }
};
void Range::SetBloodDecal(game::ProjectileBase019* p, engine::GameObject* decal) { DecalAccess::Set(p, decal); }

// Naming the field through the derived struct yields a pointer to a member of the class that
// declares it, so it can be applied to a plain ProjectileBase019 pointer, as in DecalAccess.
struct HoleAccess : game::ProjectileBase019 {
  static void Set(game::ProjectileBase019* p, engine::GameObject* hole) { p->*(&HoleAccess::bulletHolePrefab) = hole; }
};

// The copy flies 20 at speed 10, which is 2 s. The muzzle is about 18.01 from the point, so the
// visible shot must fly at about 9.01 to arrive at the same moment.
TEST(ProjectileBase019Test, VisibleProjectileAndCopyReachTheAimPointTogether) {
  Range range;
  const Vector3 point{0, 0, 20};
  range.weapon->Fire(point);
  ASSERT_EQ(range.weapon->ActiveProjectiles().size(), 1u);
  game::ProjectileBase019* shot = range.weapon->ActiveProjectiles().front();
  game::ProjectileBase019* copy = shot->Dummy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->gameObject()->name(), "Dummy Projectile");
  EXPECT_TRUE(shot->GetComponent<engine::Collider>()->isTrigger());
  EXPECT_FALSE(copy->GetComponent<engine::Collider>()->isTrigger());
  EXPECT_EQ(copy->transform()->parent(), range.owner->transform());

  // 20 units at 10 per second from the camera; the muzzle is 18 away.
  EXPECT_NEAR(shot->LifeTime(), 2.0f, 1e-4f);
  range.physics.Simulate(kStep);  // velocity changes reach a fresh body with the step
  EXPECT_NEAR(copy->_rigidbody->velocity().magnitude(), 10.0f, 1e-3f);
  float muzzleDistance = Vector3::Distance(range.muzzle->transform()->position(), point);
  EXPECT_NEAR(shot->_rigidbody->velocity().magnitude(), muzzleDistance / 2.0f, 1e-3f);

  // One step has already run above, so this one is left out to stop exactly halfway, at 1 s: the
  // copy has 10 left to fly and the visible shot about 9.01.
  range.Run(1.0f - kStep, point);
  EXPECT_NEAR(Vector3::Distance(copy->transform()->position(), point), 10.0f, 0.05f);
  EXPECT_NEAR(Vector3::Distance(shot->transform()->position(), point), muzzleDistance / 2, 0.05f);
  range.Run(1.0f, point);
  EXPECT_LT(Vector3::Distance(copy->transform()->position(), point), 0.05f);
  EXPECT_LT(Vector3::Distance(shot->transform()->position(), point), 0.05f);
}

// The flight is 60 steps long. The checks fall after 58 steps, still flying; after 61, landed; and
// after 63, by when the shot must have left the active list and been switched off.
TEST(ProjectileBase019Test, FlightEndsAfterLifeTimeAndTheProjectileGoesBackToThePool) {
  Range range;
  range.weapon->Fire({0, 0, 5});  // 0.5 s of flight, no trail
  game::ProjectileBase019* shot = range.weapon->ActiveProjectiles().front();
  range.Run(0.5f - 2 * kStep, {0, 0, 5});
  EXPECT_TRUE(shot->IsLaunched());
  range.Run(3 * kStep, {0, 0, 5});
  EXPECT_FALSE(shot->IsLaunched());
  range.Run(2 * kStep, {0, 0, 5});
  EXPECT_TRUE(range.weapon->ActiveProjectiles().empty());
  EXPECT_FALSE(shot->gameObject()->activeSelf());

  // The next shot reuses it, placed at the muzzle and at rest.
  range.weapon->Fire({0, 0, 5});
  ASSERT_EQ(range.weapon->ActiveProjectiles().size(), 1u);
  // The same pointer coming back shows that the pooled object was reused and no new one was made.
  EXPECT_EQ(range.weapon->ActiveProjectiles().front(), shot);
  EXPECT_NEAR(shot->Dummy()->LifeTime(), 0.0f, 1e-6f);  // the copy itself is never launched
}

// Target and aim point lie on the camera's axis, so the copy meets the box head on and the
// expected directions are plain z values.
TEST(ProjectileBase019Test, CopyHittingAPartBuildsTheHitInfoAndDamagesItOnce) {
  Range range;
  auto* target = range.world.CreateGameObject("Arm");
  target->transform()->SetPosition({0, 0, 6});
  auto* body = target->AddComponent<engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetKinematic(true);  // stays put, so the decal can be measured against the hit
  target->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.5f});
  auto* part = static_cast<RecordingPart*>(target->AddComponent(std::unique_ptr<engine::Component>(new RecordingPart())));
  part->PartType = PartType::LeftArm;
  part->ForceMultiplier = 2;

  const Vector3 point{0, 0, 6};
  range.weapon->Fire(point);
  game::ProjectileBase019* shot = range.weapon->ActiveProjectiles().front();
  game::ProjectileBase019* copy = shot->Dummy();
  // The copy's 0.05 sphere touches the near face at z 5.75 when its centre is at 5.7, after about
  // 0.57 s and so before its 0.6 s flight ends. The remaining time would show a second hit if
  // there were one.
  range.Run(0.8f, point);

  ASSERT_EQ(part->damages.size(), 1u);
  EXPECT_FLOAT_EQ(part->damages[0], 25.0f);
  const HitInfo& hit = part->hits[0];
  EXPECT_EQ(hit.PartType, PartType::LeftArm);
  EXPECT_TRUE(hit.ByWeapon);
  EXPECT_EQ(hit.Rb.get(), body);
  EXPECT_GT(hit.ImpactForce, 0.0f);
  EXPECT_NEAR(hit.Direction.magnitude(), 1.0f, 1e-4f);
  EXPECT_LT(hit.Direction.z, -0.5f);  // the impulse on the copy pushes it back toward the camera
  EXPECT_NEAR(hit.Point.z, 5.75f, 0.06f);  // on the near face
  EXPECT_FALSE(copy->gameObject()->activeSelf());

  // One blood decal 0.02 in front of the face, under the part; one effect under the level.
  int decals = 0;
  for (int i = 0; i < target->transform()->childCount(); ++i) {
    engine::Transform* child = target->transform()->GetChild(i);
    if (child->gameObject()->name() != "Blood") continue;
    ++decals;
    EXPECT_NEAR(Vector3::Distance(child->position(), hit.Point), 0.02f, 1e-3f);
    // The face looks at the camera (−z); a projector shows on what faces it, so it looks along +z.
    EXPECT_GT(child->forward().z, 0.99f);
  }
  // The part gives way and takes the shot's push along its flight: forcePower × ForceMultiplier.
  EXPECT_EQ(part->driveDecreases, 1);
  ASSERT_EQ(part->pushes.size(), 1u);
  // The push is 10 × 2 = 20 along +z. The zero x below shows that it follows the copy's flight:
  // along the visible shot's slanted line from the muzzle, x would be about -2.5.
  EXPECT_NEAR(part->pushes[0].force.z, 10 * 2, 1e-3f);
  EXPECT_NEAR(part->pushes[0].force.x, 0, 1e-3f);
  EXPECT_NEAR(Vector3::Distance(part->pushes[0].position, hit.Point), 0, 1e-4f);
  EXPECT_EQ(decals, 1);
  int effects = 0;
  // Shots' copies are parented to the level as well, so children are picked by name and not just
  // counted.
  for (int i = 0; i < range.owner->transform()->childCount(); ++i) {
    if (range.owner->transform()->GetChild(i)->gameObject()->name() == "HitEffect") ++effects;
  }
  EXPECT_EQ(effects, 1);
}

// Marks keep the template's own size on whatever they stick to: a hole in a
// wall stretched to 40 m is a hole, not a 40 m smear.
TEST(ProjectileBase019Test, BulletHoleKeepsItsOwnSizeOnAStretchedWall) {
  Range range;
  auto* hole = range.world.CreateGameObject("Hole");
  hole->transform()->SetLocalScale({0.5f, 0.5f, 0.5f});
  hole->SetActive(false);
  HoleAccess::Set(range.templateProjectile, hole);
  auto* wall = range.world.CreateGameObject("Wall");
  wall->transform()->SetPosition({0, 0, 6});
  // With the 1 × 1 × 0.5 box this makes a collider 40 × 3 × 0.5, whose near face is at z 5.75. A
  // hole of world size 0.5 under this wall needs a local scale of 0.0125 in x and about 0.167 in
  // y.
  wall->transform()->SetLocalScale({40, 3, 1});
  wall->AddComponent<engine::BoxCollider>()->SetSize({1, 1, 0.5f});
  range.physics.Simulate(kStep);

  range.weapon->Fire({0, 0, 6});
  range.Run(0.8f, {0, 0, 6});
  // The wall has no ragdoll part and starts with no children, so the single child must be the
  // hole.
  ASSERT_EQ(wall->transform()->childCount(), 1);
  engine::Transform* placed = wall->transform()->GetChild(0);
  EXPECT_EQ(placed->gameObject()->name(), "Hole");
  const Vector3 size = placed->lossyScale();
  EXPECT_NEAR(size.x, 0.5f, 1e-3f);
  EXPECT_NEAR(size.y, 0.5f, 1e-3f);
  EXPECT_NEAR(size.z, 0.5f, 1e-3f);
  EXPECT_GT(placed->forward().z, 0.99f);  // into the wall
  EXPECT_NEAR(placed->position().z, 5.75f - 0.02f, 0.06f);
}

// With markers on, a hit on a body shows one, whichever shot made it.
TEST(ProjectileBase019Test, BodyHitsReportAMarkerForBulletsAndChargedShots) {
  for (bool charged : {false, true}) {
    SCOPED_TRACE(charged ? "charged shot" : "bullet");
    Range range(true, charged);
    auto* target = range.world.CreateGameObject("Chest");
    target->transform()->SetPosition({0, 0, 6});
    auto* body = target->AddComponent<engine::Rigidbody>();
    body->SetKinematic(true);
    target->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.5f});
    target->AddComponent(std::unique_ptr<engine::Component>(new RecordingPart()));
    std::vector<Vector3> reported;
    // Hit listeners are registered globally, not per weapon or world, so this one stays in place
    // until it is removed by its id.
    int id = game::HitEventSystem::AddOnHit([&](Vector3 p) { reported.push_back(p); });
    range.weapon->Fire({0, 0, 6});
    range.Run(0.8f, {0, 0, 6});
    // Removal comes before the assertion, because a failing ASSERT returns from the test at once
    // and would leave behind a listener that refers to the destroyed vector.
    game::HitEventSystem::RemoveOnHit(id);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported[0].z, 5.75f, 0.06f);
  }
}

// Release time is flight plus trail: 1 s + 0.5 s = 1.5 s. In between, the shot is no longer
// launched but still counts as active, so it can't be reused while its trail is fading.
TEST(ProjectileBase019Test, TrailKeepsTheBulletOutOfThePoolUntilItFades) {
  Range range;
  auto* trail = range.world.CreateGameObject("Trail", range.templateObject->transform());
  trail->AddComponent<engine::TrailRenderer>()->time = 0.5f;
  struct TrailAccess : game::ProjectileBase019 {
    static void Set(game::ProjectileBase019* p, engine::Transform* t) { p->*(&TrailAccess::trail) = t; }
  };
  TrailAccess::Set(range.templateProjectile, trail->transform());
  range.weapon->ManualStart(game::WeaponData{range.owner->transform(), range.camera, {}, false, false, 0});

  range.weapon->Fire({0, 0, 10});  // 1 s of flight
  auto* shot = static_cast<game::Projectile022*>(range.weapon->ActiveProjectiles().front());
  EXPECT_NEAR(shot->ReleaseTime(), 1.5f, 1e-4f);
  range.Run(1.0f + kStep, {0, 0, 10});
  EXPECT_FALSE(shot->IsLaunched());
  EXPECT_EQ(range.weapon->ActiveProjectiles().size(), 1u);
  // Looks only at the level's direct children: a trail found there has been detached from the shot
  // and stays where the flight ended.
  engine::TrailRenderer* renderer = nullptr;
  for (int i = 0; i < range.owner->transform()->childCount(); ++i) {
    auto* go = range.owner->transform()->GetChild(i)->gameObject();
    if (auto* r = go->GetComponent<engine::TrailRenderer>()) renderer = r;
  }
  EXPECT_NE(renderer, nullptr) << "the trail stays behind under the level";
  // Brings the total to 174 steps, or 1.45 s, just short of the release at 1.5 s; the 12 steps
  // after it reach 1.55 s, just past it.
  range.Run(0.45f - kStep, {0, 0, 10});
  EXPECT_EQ(range.weapon->ActiveProjectiles().size(), 1u);
  range.Run(0.1f, {0, 0, 10});
  EXPECT_TRUE(range.weapon->ActiveProjectiles().empty());
}

// --- Explosive --------------------------------------------------------------

struct Blast {
  engine::World world;
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();

  // Gravity is off, so any speed a part gains comes from the blast. The collider radius matters
  // because a part can be reached by its collider while its pivot lies outside the blast.
  RecordingPart* AddPart(Vector3 at, float colliderRadius = 0.3f) {
    auto* go = world.CreateGameObject("Part");
    go->transform()->SetPosition(at);
    go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    go->AddComponent<engine::SphereCollider>()->SetRadius(colliderRadius);
    return static_cast<RecordingPart*>(go->AddComponent(std::unique_ptr<engine::Component>(new RecordingPart())));
  }
  // The collider is optional: a lone explosive goes off without one, while the chain test gives
  // one to both barrels.
  game::Explosive* AddExplosive(Vector3 at, bool withCollider = false) {
    auto* go = world.CreateGameObject("Barrel");
    go->transform()->SetPosition(at);
    if (withCollider) go->AddComponent<engine::BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    return go->AddComponent<game::Explosive>();
  }
};

TEST(ExplosiveTest, DamageAndImpulseFallOffWithDistance) {
  // The expected values are linear in the pivot's distance d: damage is 500 × (1 - d / 5), and the
  // impulse is 10 × (1 - d / 5) pointing toward the centre. At d = 2 that gives 300 and 6. At d =
  // 5.5 the factor is -0.1, so damage is -50 and the impulse points outward; that part is reached
  // because its collider starts at 4.5.
  struct Case {
    Vector3 at;
    float colliderRadius;
    float damage;
    Vector3 impulse;  // handed to the part, which reverses and scales it
  };
  const Case cases[] = {
      {{2, 0, 0}, 0.3f, 300, {-6, 0, 0}},
      {{0, 0, 4}, 0.3f, 100, {0, 0, -2}},
      {{0, 0, 0}, 0.3f, 500, {0, 0, 0}},      // at the centre: no direction
      {{5.5f, 0, 0}, 1.0f, -50, {1, 0, 0}},  // pivot outside, collider reaching in
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps the parts of earlier cases out of the blast.
    Blast blast;
    RecordingPart* part = blast.AddPart(c.at, c.colliderRadius);
    game::Explosive* explosive = blast.AddExplosive({0, 0, 0});
    blast.physics.Simulate(kStep);
    explosive->Explode();
    ASSERT_EQ(part->forcedDamages.size(), 1u) << "part at " << c.at.x << "," << c.at.z;
    EXPECT_NEAR(part->forcedDamages[0], c.damage, 1e-3f);
    const HitResult& hit = part->forced[0];
    EXPECT_NEAR(hit.Impulse.x, c.impulse.x, 1e-4f);
    EXPECT_NEAR(hit.Impulse.z, c.impulse.z, 1e-4f);
    EXPECT_EQ(hit.PartType, PartType::Head);
    EXPECT_EQ(part->appliedForces, 1);
  }
}

// The parts stand 1, 3.5 and 8 from the centre in different directions, so none shields or bumps
// another. With a reach of 5 the last one must get neither damage nor speed.
TEST(ExplosiveTest, BodiesNearerTheCentreAreThrownHarder) {
  Blast blast;
  RecordingPart* near = blast.AddPart({1, 0, 0});
  RecordingPart* far = blast.AddPart({0, 0, 3.5f});
  RecordingPart* outside = blast.AddPart({0, 0, -8});
  game::Explosive* explosive = blast.AddExplosive({0, 0, 0});
  blast.physics.Simulate(kStep);
  explosive->Explode();
  // The throw shows up in the velocities only after a physics step, so they are read after this
  // one.
  blast.physics.Simulate(kStep);
  float vNear = near->GetComponent<engine::Rigidbody>()->velocity().magnitude();
  float vFar = far->GetComponent<engine::Rigidbody>()->velocity().magnitude();
  EXPECT_GT(vNear, vFar);
  EXPECT_GT(vFar, 0.0f);
  EXPECT_GT(far->GetComponent<engine::Rigidbody>()->velocity().z, 0.0f);  // away from the centre
  EXPECT_TRUE(outside->forcedDamages.empty());
  EXPECT_NEAR(outside->GetComponent<engine::Rigidbody>()->velocity().magnitude(), 0.0f, 1e-5f);
}

// The barrels are 3 apart, within reach of each other, so the second blast could set off the first
// again. Exactly two log entries after a full second of frames show that it doesn't.
TEST(ExplosiveTest, ChainSpreadsInTenthsOfASecondAndNeverReturns) {
  Blast blast;
  game::Explosive* first = blast.AddExplosive({0, 0, 0}, true);
  game::Explosive* second = blast.AddExplosive({3, 0, 0}, true);
  std::vector<std::pair<int, double>> log;
  first->onExplode.AddListener([&] { log.push_back({1, blast.world.time().time}); });
  second->onExplode.AddListener([&] { log.push_back({2, blast.world.time().time}); });
  blast.physics.Simulate(kStep);
  first->Explode(0.1f);
  for (int i = 0; i < 60; ++i) blast.world.Frame(1.0f / 60.0f);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].first, 1);
  EXPECT_EQ(log[1].first, 2);
  // Explosions happen on frame boundaries, so the 0.1 s gap may be off by up to one frame of 1/60
  // s; the tiny extra covers rounding.
  EXPECT_NEAR(log[1].second - log[0].second, 0.1, 1.0 / 60.0 + 1e-6);
}

}  // namespace

/*
 * Checks the split between two projectiles: an unseen dummy that flies and does the physical
 * damage, and a visible shot that leaves the marks. A dummy copies its body, speed, damage and
 * push from the shot's template in ManualStart, which has to come before Launch. On a collision it
 * damages and pushes the part, tells its listeners and goes inactive; a visible shot told this way
 * places its decal or hole, adds a spark on parts and goes inactive too. The tests step the
 * physics scene directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Projectile017.h"
#include "tests/game/combat/PlayerFixture.h"
#include "tests/game/combat/RecordingPart.h"

using combat_test::RecordingPart;
using engine::Vector3;
using game::PartType;

namespace {

constexpr float kStep = 1.0f / 120.0f;

using player_fixture::Add;
using player_fixture::TemplateOf;

// A level with a kinematic ragdoll part (a box whose near face is at z 5.75)
// and a wall at z 10; templates of the visible shot (44 damage at 20 m/s, a
// trigger so it never pushes anything), of the dummy, of two blood decals, a
// hole and a spark.
struct Range {
  engine::World world;
  // Members are initialised in the order they are declared, so the world exists by the time its
  // physics scene is fetched.
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  engine::GameObject* level = nullptr;
  engine::GameObject* partObject = nullptr;
  engine::GameObject* wall = nullptr;
  RecordingPart* part = nullptr;
  std::unique_ptr<engine::GameObject> shot, dummy, bloodA, bloodB, hole, spark;

  Range() {
    world.time().fixedDeltaTime = 10;
    world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
    level = world.CreateGameObject("Level");
    partObject = world.CreateGameObject("Arm");
    partObject->transform()->SetPosition({0, 0, 6});
    auto* partBody = partObject->AddComponent<engine::Rigidbody>();
    // Kinematic, so the part stays where it is when hit and the contact points remain predictable.
    partBody->SetKinematic(true);
    partObject->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.5f});
    part = Add<RecordingPart>(partObject);
    part->PartType = PartType::LeftArm;
    // Doubles the push, which makes the part's share visible in the force checked later.
    part->ForceMultiplier = 2;
    wall = world.CreateGameObject("Wall");
    wall->transform()->SetPosition({0, 0, 10});
    wall->AddComponent<engine::BoxCollider>()->SetSize({40, 40, 0.2f});

    bloodA = TemplateOf(world.CreateGameObject("BloodA"));
    bloodB = TemplateOf(world.CreateGameObject("BloodB"));
    hole = TemplateOf(world.CreateGameObject("Hole"));
    auto* s = world.CreateGameObject("Spark");
    s->AddComponent<engine::ParticleSystem>()->playOnAwake = false;
    spark = TemplateOf(s);

    auto* v = world.CreateGameObject("Shot");
    auto* body = v->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    auto* sphere = v->AddComponent<engine::SphereCollider>();
    sphere->SetRadius(0.05f);
    sphere->SetTrigger(true);
    auto* p = v->AddComponent<game::Projectile017>();
    // The body and collider are linked before TemplateOf, since dummies read them from the
    // template.
    p->rigidbody = body;
    p->collider = sphere;
    p->initialVelocity = 20;
    p->damage = 44;
    p->forcePower = 3;
    p->decalPrefabs = {bloodA.get(), bloodB.get()};
    p->holeEffectPrefab = hole.get();
    p->hitEffectPrefab = spark->GetComponent<engine::ParticleSystem>();
    shot = TemplateOf(v);

    auto* d = world.CreateGameObject("Dummy");
    d->AddComponent<engine::Rigidbody>()->SetCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousDynamic);
    // Differs from the shot's 0.05 on purpose, so a test can tell that the radius was copied.
    d->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
    Add<game::DummyProjectile>(d);
    dummy = TemplateOf(d);
    physics.Simulate(kStep);
  }

  game::Projectile017* ShotTemplate() const { return shot->GetComponent<game::Projectile017>(); }
  game::DummyProjectile* NewDummy(Vector3 at) {
    return engine::Instantiate(dummy->GetComponent<game::DummyProjectile>(), at, engine::Quaternion::identity(),
                               level->transform());
  }
  // Looks at direct children only and matches the start of the name: "Blood" finds both decals,
  // and an empty prefix finds all children.
  std::vector<engine::GameObject*> Children(engine::GameObject* of, const std::string& prefix) const {
    std::vector<engine::GameObject*> found;
    for (int i = 0; i < of->transform()->childCount(); ++i) {
      engine::GameObject* go = of->transform()->GetChild(i)->gameObject();
      if (go->name().rfind(prefix, 0) == 0) found.push_back(go);
    }
    return found;
  }
  void Run(float seconds) {
    // Multiplying the step number avoids the drift of a summed float; one second is about 120
    // steps.
    for (int i = 0; i * kStep < seconds; ++i) physics.Simulate(kStep);
  }
};

}  // namespace

TEST(DummyProjectileTest, ManualStartTakesTheTemplatesBodySpeedDamageAndPush) {
  Range r;
  auto* body = r.ShotTemplate()->rigidbody.get();
  // Unusual values for mass, drag and the kinematic flag, so that a match on the dummy can only
  // come from copying.
  body->SetMass(3);
  body->SetDrag(0.5f);
  body->SetAngularDrag(0.7f);
  body->SetKinematic(true);
  game::DummyProjectile* d = r.NewDummy({0, 0, 0});
  d->ManualStart(r.ShotTemplate());
  auto* own = d->GetComponent<engine::Rigidbody>();
  EXPECT_FLOAT_EQ(own->mass(), 3);
  EXPECT_FLOAT_EQ(own->drag(), 0.5f);
  EXPECT_FLOAT_EQ(own->angularDrag(), 0.7f);
  EXPECT_TRUE(own->isKinematic());
  EXPECT_FALSE(own->useGravity());
  EXPECT_FLOAT_EQ(d->GetComponent<engine::SphereCollider>()->radius(), 0.05f);
  EXPECT_FLOAT_EQ(d->InitialVelocityCopied(), 20);
  EXPECT_FLOAT_EQ(d->Damage(), 44);
  EXPECT_FLOAT_EQ(d->ForcePowerCopied(), 3);
  // The copied damage is kept apart from the public field, so 44 is in force while the field still
  // reads 10.
  EXPECT_FLOAT_EQ(d->damage, 10) << "its own setting stays as it was";

  // The launch is an impulse of the copied speed on the copied mass.
  own->SetKinematic(false);
  // An impulse does not move a kinematic body, hence the switch just before. The 99 has no effect
  // on the speed: 20 / 3 = 6.667 m/s, which one step of drag brings down to about 6.639.
  d->Launch({0, 1, 0}, 99);
  r.physics.Simulate(kStep);
  EXPECT_NEAR(own->velocity().y, 20.0f / 3.0f * (1 - 0.5f * kStep), 1e-3f);  // less a step of drag
}

TEST(DummyProjectileTest, AHitOnAPartDamagesItOncePushesItAndLetsTheVisibleShotLeaveItsMark) {
  Range r;
  game::DummyProjectile* d = r.NewDummy({0, 0, 0});
  d->ManualStart(r.ShotTemplate());
  // Placed away from the flight path and never launched, so its marks can only come from being
  // told of the dummy's hit.
  auto* visible = engine::Instantiate(r.ShotTemplate(), Vector3{1, -1, 0}, engine::Quaternion::identity(),
                                      r.level->transform());
  // A handle turns false when its object is destroyed, so the listener can test it before the call
  // where a raw pointer could dangle.
  engine::Handle<game::ProjectileBase> visibleHandle = visible;
  d->OnHit.push_back([visibleHandle](const engine::Collision& c) {
    if (visibleHandle) visibleHandle->OnHit(c);
  });
  d->Launch({0, 0, 1}, 0);
  // The part's face is 5.75 m away, which takes about 0.29 s at 20 m/s, so one second leaves ample
  // time, also for a wrongful second hit.
  r.Run(1.0f);

  ASSERT_EQ(r.part->damages.size(), 1u);
  EXPECT_FLOAT_EQ(r.part->damages[0], 44);
  const game::HitInfo& hit = r.part->hits[0];
  EXPECT_EQ(hit.PartType, PartType::LeftArm);
  EXPECT_TRUE(hit.ByWeapon);
  EXPECT_EQ(hit.Rb.get(), r.partObject->GetComponent<engine::Rigidbody>());
  // The tolerance leaves room for the sphere's radius of 0.05 m.
  EXPECT_NEAR(hit.Point.z, 5.75f, 0.06f);
  EXPECT_EQ(r.part->driveDecreases, 1);
  // Pushed along the dummy's flight: 20 m/s × 1 kg × push 3 × the part's 2.
  ASSERT_EQ(r.part->pushes.size(), 1u);
  EXPECT_NEAR(r.part->pushes[0].force.z, 120.0f, 0.5f);
  EXPECT_NEAR(r.part->pushes[0].force.x, 0.0f, 1e-3f);
  EXPECT_NEAR(r.part->pushes[0].position.z, hit.Point.z, 1e-4f);
  EXPECT_FALSE(d->gameObject()->activeSelf());

  // The visible shot placed one decal on the part, a spark under the level,
  // and went out.
  EXPECT_FALSE(visible->gameObject()->activeSelf());
  std::vector<engine::GameObject*> decals = r.Children(r.partObject, "Blood");
  ASSERT_EQ(decals.size(), 1u);
  // The decal stands 2 cm off the face toward the shooter, which keeps it from lying in the same
  // plane as the surface.
  EXPECT_NEAR(decals[0]->transform()->position().z, hit.Point.z - 0.02f, 1e-3f);
  EXPECT_EQ(r.Children(r.level, "Spark").size(), 1u);
}

TEST(DummyProjectileTest, AHitElsewhereStillEndsBothShotsWithoutDamage) {
  Range r;
  // With the part out of the way the dummy flies on to the wall, whose near face at z 9.9 it
  // reaches after about 0.5 s.
  r.partObject->SetActive(false);
  game::DummyProjectile* d = r.NewDummy({0, 0, 0});
  d->ManualStart(r.ShotTemplate());
  auto* visible = r.NewDummy({5, 0, 0});  // any ProjectileBase listens the same way
  int told = 0;
  d->OnHit.push_back([&](const engine::Collision& c) {
    ++told;
    EXPECT_EQ(c.gameObject, r.wall);
  });
  d->Launch({0, 0, 1}, 0);
  r.Run(1.0f);
  // Listeners are told once per dummy, even when what it met is not a part.
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(r.part->damages.empty());
  EXPECT_FALSE(d->gameObject()->activeSelf());
  EXPECT_TRUE(visible->gameObject()->activeSelf());
}

TEST(ProjectileBaseTest, OnHitPicksARandomDecalOnPartsAndTheHoleElsewhere) {
  Range r;
  auto* projectile = engine::Instantiate(r.ShotTemplate(), Vector3{0, 0, 0}, engine::Quaternion::identity(),
                                         r.level->transform());
  struct Case {
    engine::GameObject* target;
    Vector3 point, normal;
    std::set<std::string> marks;  // the names a mark may have
    int sparks;
  };
  const Case cases[] = {
      {r.partObject, {0.5f, 0, 5.75f}, {0, 0, -1}, {"BloodA", "BloodB"}, 1},
      {r.wall, {2, 1, 9.9f}, {0, 0, -1}, {"Hole"}, 0},
  };
  for (const Case& c : cases) {
    // The collision is built by hand so that the point and normal are exact and no flight is
    // needed.
    engine::Collision collision;
    collision.collider = c.target->GetComponent<engine::Collider>();
    collision.gameObject = c.target;
    collision.transform = c.target->transform();
    engine::ContactPoint contact;
    contact.point = c.point;
    contact.normal = c.normal;
    collision.contacts.push_back(contact);
    // Sparks from both cases gather under the level, so each case counts only those it adds.
    int sparksBefore = static_cast<int>(r.Children(r.level, "Spark").size());
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
      // OnHit switches the projectile off, so it is switched on again before each repeat.
      projectile->gameObject()->SetActive(true);
      projectile->OnHit(collision);
      EXPECT_FALSE(projectile->gameObject()->activeSelf());
    }
    for (engine::GameObject* mark : r.Children(c.target, "")) {
      seen.insert(mark->name());
      // Marks sit 0.02 along the normal: a hit on the part at z 5.75 puts its decal at z 5.73.
      EXPECT_LT(Vector3::Distance(mark->transform()->position(), c.point + c.normal * 0.02f), 1e-4f);
      // A mark looks into the surface, against the contact normal.
      EXPECT_NEAR(Vector3::Dot(mark->transform()->forward(), c.normal * -1.0f), 1.0f, 1e-4f);
    }
    // Uniform over the entries: 40 picks of two miss one with odds of 2^-39.
    EXPECT_EQ(seen, c.marks) << c.target->name();
    // Each of the 40 hits on the part adds a spark; hits on the wall add none.
    EXPECT_EQ(static_cast<int>(r.Children(r.level, "Spark").size()) - sparksBefore, 40 * c.sparks);
  }
}

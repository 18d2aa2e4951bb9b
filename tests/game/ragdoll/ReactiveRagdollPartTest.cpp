/*
 * Drives a small physics ragdoll and checks how its parts react to weapon hits, collisions,
 * projectiles, aiming and pose syncing. Most tests build a fresh rig, set fields on its parts,
 * call Start, and then either call a part's handler directly or step the simulation. Damage goes
 * from the part through the body to a watcher standing in as the enemy, which records what
 * arrives, so assertions cover both the part's own state and the enemy's record. The weapon-hit
 * counter is static and outlives a rig, so it is compared with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Projectile.h"
#include "game/props/Props.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ReactiveRagdollPart.h"
#include "tests/game/ragdoll/ReactiveRig.h"

using engine::Quaternion;
using engine::Vector3;
using game::ActiveRagdollPart023;
using game::HitInfo;
using game::PartType;

namespace {

// Sixty of these steps make half a second, so one is 1/120 s. The step counts and decay figures
// below rest on that.
constexpr float kStep = zvtest::PhysicsFixture::kStep;

// The base constructor builds the bones and joints but does not start the body. That leaves room
// for a test to change part fields before Start.
struct Rig : zvtest::ReactiveRig<game::ActiveRagdoll017> {
  explicit Rig(bool gravity = false) : ReactiveRig(gravity) {}
  // Hands the rig's own watcher to the body as its enemy. The last argument is the level-wide
  // permission for damage from objects that are not weapons.
  void Start(bool applyDamageByOther = true) { body->ManualStart(enemy, false, applyDamageByOther); }
};

using zvtest::Impact;

HitInfo Hit(PartType type, Vector3 point = {}) { return zvtest::WeaponHit(type, point); }

}  // namespace

TEST(ReactiveRagdollPartTest, AHitWeakensThePartAndItsNeighboursAndShocksBoth) {
  // A hit of 20 with the defaults: the part's spring falls by 0.5·0.5·20·10·e^(−body health),
  // its neighbour's by half that again; shock 5 and 2.5.
  for (float bodyHealth : {0.0f, 1.0f}) {
    SCOPED_TRACE(bodyHealth);
    Rig rig;
    // The health in the exponent is the enemy's, not the part's. At 0 the factor is 1 and the
    // springs end at 950 and 975; at 1 it is about 0.368 and they end near 981.6 and 990.8.
    rig.enemy->CurrentHealth = bodyHealth;
    // Neighbours are an explicit list. The leg is left out of it, so its spring must stay at 1000
    // although it hangs from the same hip.
    rig.arm->relativeParts = {rig.hand};
    rig.Start();
    const float k = std::exp(-bodyHealth);
    const long weaponHits = game::ActiveRagdollPartBase::WeaponHits();
    rig.arm->ReceiveDamage(20, Hit(PartType::RightArm, {1, 1, 0}));
    EXPECT_EQ(game::ActiveRagdollPartBase::WeaponHits(), weaponHits + 1);
    EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 80);
    EXPECT_NEAR(rig.arm->TargetSpring(), 1000 - 50 * k, 1e-3f);
    EXPECT_FLOAT_EQ(rig.arm->Shock(), 5);
    EXPECT_NEAR(rig.hand->TargetSpring(), 1000 - 25 * k, 1e-3f);
    EXPECT_FLOAT_EQ(rig.hand->Shock(), 2.5f);
    EXPECT_FLOAT_EQ(rig.hand->CurrentHealth(), 100);  // neighbours lose spring, not health
    EXPECT_FLOAT_EQ(rig.leg->TargetSpring(), 1000);
    // Through the body to the enemy, scaled once.
    ASSERT_EQ(rig.enemy->damages.size(), 1u);
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], 20);
    EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::RightArm);
    EXPECT_EQ(rig.enemy->hits[0].Point, Vector3(1, 1, 0));
    // The body takes the full 20 as shock, while the part keeps a quarter of it.
    EXPECT_FLOAT_EQ(rig.body->Shock(), 20);
  }
}

TEST(ReactiveRagdollPartTest, ShockHoldsTheSpringDownWhileItDecays) {
  Rig rig;
  // With no spring loss the target stays at 1000, so any drop in the joint's drive comes from the
  // shock factor e^(−shock).
  rig.arm->targetSpringModifier = 0;  // shock alone
  rig.Start();
  rig.arm->ReceiveDamage(40, Hit(PartType::RightArm));  // 0.5·0.5·40 = shock 10
  ASSERT_FLOAT_EQ(rig.arm->Shock(), 10);
  rig.arm->ManualFixedUpdate(kStep);
  // The drive uses the shock from before this step's decay: 1000·e^(−10) is about 0.045. Decaying
  // first would give about 0.049, which the tolerance rejects.
  EXPECT_NEAR(rig.Spring(rig.arm), 1000 * std::exp(-10.0f), 1e-4f);
  EXPECT_NEAR(rig.arm->Shock(), 10 * (1 - kStep), 1e-5f);
  EXPECT_FLOAT_EQ(rig.JointOf(rig.arm)->slerpDrive().positionDamper, 20);  // kept
  EXPECT_TRUE(std::isinf(rig.JointOf(rig.arm)->slerpDrive().maximumForce));
  // Ten seconds of steps. Shrinking by 1/120 each time, a shock of 10 falls to about 0.0004, which
  // leaves the drive near 999.6.
  for (int i = 0; i < 1200; ++i) rig.arm->ManualFixedUpdate(kStep);
  EXPECT_NEAR(rig.Spring(rig.arm), 1000, 1);
}

// A part breaks when either reserve runs out. The first case leaves the spring whole and spends
// the health; the second would leave 90 health but overspends the spring. The scratch costs 10
// health and at most 25 spring, so neither runs out.
TEST(ReactiveRagdollPartTest, HealthOrSpringUsedUpBreaksThePartOnce) {
  struct Case {
    const char* name;
    float damage;
    float modifier;
    bool broken;
  };
  const Case cases[] = {
      {"health spent", 100, 0, true},
      {"spring spent", 10, 1000, true},  // 0.25·10·1000 = 2500 > 1000
      {"a scratch", 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.arm->targetSpringModifier = c.modifier;
    // The two events are counted apart because both must fire on a break, and neither on a mere
    // hit.
    int breakParts = 0, breaks = 0;
    rig.arm->onBreakPart.AddListener([&] { ++breakParts; });
    rig.arm->onBreak.AddListener([&] { ++breaks; });
    rig.Start();
    rig.arm->ReceiveDamage(c.damage, Hit(PartType::RightArm));
    EXPECT_EQ(rig.arm->IsBroken(), c.broken);
    EXPECT_EQ(breaks, c.broken ? 1 : 0);
    EXPECT_EQ(breakParts, breaks);
    if (!c.broken) continue;
    // Breaking zeroes the health whichever reserve ran out, so the spring case reads 0 here and
    // not 90.
    EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 0);
    EXPECT_FLOAT_EQ(rig.Spring(rig.arm), 0);
    EXPECT_FLOAT_EQ(rig.JointOf(rig.arm)->slerpDrive().positionDamper, 0);
    // Broken stays broken: no recovery, no second break, and hits still reach the enemy.
    rig.arm->ManualFixedUpdate(kStep);
    EXPECT_FLOAT_EQ(rig.Spring(rig.arm), 0);
    rig.arm->Break();
    rig.arm->ReceiveDamage(5, Hit(PartType::RightArm));
    EXPECT_EQ(breaks, 1);
    // One entry from the hit that broke the part and one from the hit of 5 afterwards. The direct
    // Break call reports no damage.
    EXPECT_EQ(rig.enemy->damages.size(), 2u);
  }
}

TEST(ReactiveRagdollPartTest, ASplittingArmFallsAwayWithItsHandAndTakesNoMoreHits) {
  for (bool canSplit : {true, false}) {
    SCOPED_TRACE(canSplit ? "splits" : "stays");
    Rig rig(/*gravity=*/true);
    rig.RbOf(rig.hip)->SetKinematic(true);  // the trunk holds still
    rig.arm->canSplit = canSplit;
    rig.Start();
    // The hand is measured, not the arm, to show that it comes along: its own joint to the arm
    // survives the split.
    const float startY = rig.hand->transform()->position().y;
    rig.arm->Break();
    rig.world.Frame(0);  // the joint is gone at the end of the frame
    rig.Step(60);        // half a second
    const float drop = startY - rig.hand->transform()->position().y;
    EXPECT_TRUE(rig.arm->IsBroken());
    if (!canSplit) {
      // Limp but attached: it swings about the shoulder, no further than its length.
      EXPECT_TRUE(rig.arm->transform()->IsChildOf(rig.hip->transform()));
      // The arm rests at (0.3, 0.4) from the hip, a distance of 0.5, and the joint's linear axes
      // are locked. The limit of 0.6 allows some solver slack.
      EXPECT_LT(Vector3::Distance(rig.arm->transform()->position(), rig.hip->transform()->position()), 0.6f);
      EXPECT_TRUE(rig.arm->CanSync);
      continue;
    }
    EXPECT_TRUE(rig.arm->IsSplit());
    // The limb is moved out from under the enemy's root to become its sibling, so moving the enemy
    // no longer carries it along.
    EXPECT_EQ(rig.arm->transform()->parent(), rig.root->transform()->parent());
    EXPECT_EQ(rig.JointOf(rig.arm), nullptr);
    // The part's own reference must go empty together with the component, or later code would use
    // a destroyed joint.
    EXPECT_FALSE(rig.arm->Joint);
    EXPECT_GT(drop, 1.0f);  // free fall: about 1.2 m in 0.5 s
    EXPECT_FALSE(rig.arm->CanSync);
    EXPECT_FALSE(rig.hand->CanSync);
    // The head hangs from the hip and not from the arm, so the split must leave its syncing on.
    EXPECT_TRUE(rig.head->CanSync);
    // Later hits and poses do not reach the fallen limb.
    rig.enemy->damages.clear();
    rig.arm->ReceiveDamage(10, Hit(PartType::RightArm));
    rig.hand->ReceiveDamage(10, Hit(PartType::RightArm));
    rig.hand->ForceDamage(10, game::HitResult{});
    EXPECT_TRUE(rig.enemy->damages.empty());
    // The hand still has a joint, so its target can be read. A full body tick must leave that
    // target exactly as it was.
    Quaternion target = rig.JointOf(rig.hand)->targetRotation();
    rig.Tick();
    EXPECT_EQ(rig.JointOf(rig.hand)->targetRotation(), target);
  }
}

TEST(ReactiveRagdollPartTest, AHardLandingOnALegKillsTheEnemy) {
  struct Case {
    const char* name;
    PartType type;
    Vector3 impulse;
    bool dies;
  };
  // Gives the slanted impulse a total length of 600, with about 424 along each axis. Its size
  // alone would pass the limit of 500, so its direction has to be what spares the enemy.
  const float s = 600 / std::sqrt(2.0f);
  const Case cases[] = {
      {"straight up, 600", PartType::RightLeg, {0, 600, 0}, true},
      {"left leg", PartType::LeftLeg, {0, 600, 0}, true},
      {"45 degrees from up", PartType::RightLeg, {s, s, 0}, false},
      {"at the limit", PartType::RightLeg, {0, 500, 0}, false},
      {"not a leg", PartType::RightArm, {0, 600, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The same bone plays every case; its type decides whether a landing counts. The type is set
    // before Start.
    rig.leg->partType = c.type;
    rig.Start();
    auto* ground = rig.Ground(0);
    // The handler is called directly with a made-up collision, so the impulse is exact and owes
    // nothing to the solver. Exactly 500 must not kill: the comparison is strict.
    rig.leg->OnCollisionEnter(Impact(ground, c.impulse));
    EXPECT_EQ(rig.leg->IsBroken(), c.dies);
    if (!c.dies) {
      EXPECT_TRUE(rig.enemy->damages.empty());
      continue;
    }
    ASSERT_EQ(rig.enemy->damages.size(), 1u);
    // Infinite damage kills whatever health the enemy has left. It is reported with no part type
    // and at the leg's position, not at the contact point.
    EXPECT_TRUE(std::isinf(rig.enemy->damages[0]));
    EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::None);
    EXPECT_EQ(rig.enemy->hits[0].Point, rig.leg->transform()->position());
  }
}

TEST(ReactiveRagdollPartTest, AFallOntoTheGroundBreaksTheLegThroughThePhysics) {
  Rig rig(/*gravity=*/true);
  rig.Ground(0);
  rig.root->transform()->SetPosition({0, 1, 0});
  // One step after moving the root, so the physics bodies take up the raised position before the
  // fall begins.
  rig.physics.Simulate(kStep);
  rig.body->fallingToDeathForce = 5;  // a 2 kg leg landing at about 5 m/s far exceeds it
  rig.Start();
  // The leg's underside starts about 1.44 m up and lands after roughly 0.54 s, or 65 steps, so 90
  // leave a margin. The loop ends at the first report, before later contacts can add more.
  for (int i = 0; i < 90 && rig.enemy->damages.empty(); ++i) rig.Tick(false);
  ASSERT_EQ(rig.enemy->damages.size(), 1u);
  EXPECT_TRUE(std::isinf(rig.enemy->damages[0]));
  EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::None);
  EXPECT_TRUE(rig.leg->IsBroken());
  EXPECT_FALSE(rig.arm->IsBroken());
}

TEST(ReactiveRagdollPartTest, OnlyHardImpactsOfDamagingObjectsHurtWhenBothSidesAllowIt) {
  struct Case {
    const char* name;
    float impulse;
    bool levelAllows, partAllows, marked;
    float want;  // damage the enemy hears of; 0 for none
  };
  // Damage is the impulse times the object's multiplier, here 6·2 = 12. The other rows each change
  // one condition of the first, and each change alone must stop the damage.
  const Case cases[] = {
      {"hard enough", 6, true, true, true, 12},
      {"exactly the threshold", 5, true, true, true, 0},
      {"the level forbids it", 6, false, true, true, 0},
      {"the part refuses it", 6, true, false, true, 0},
      {"not a damaging object", 6, true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.arm->receiveDamageByOther = c.partAllows;
    rig.Start(c.levelAllows);
    auto* prop = rig.Box({2, 0, 0}, {1, 1, 1}, 1, "Prop");
    if (c.marked) prop->AddComponent<game::DamageObject>()->damageMultiplier = 2;
    const long weaponHits = game::ActiveRagdollPartBase::WeaponHits();
    rig.arm->OnCollisionEnter(Impact(prop, {-c.impulse, 0, 0}, {0.35f, 1.4f, 0}));
    // A force given to a body shows in its velocity after a step, so one is run before the push is
    // checked.
    rig.physics.Simulate(kStep);
    if (c.want == 0) {
      EXPECT_TRUE(rig.enemy->damages.empty());
      EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 100);
      continue;
    }
    ASSERT_EQ(rig.enemy->damages.size(), 1u);
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], c.want);
    const HitInfo& hit = rig.enemy->hits[0];
    EXPECT_EQ(game::ActiveRagdollPartBase::WeaponHits(), weaponHits);  // not a weapon's hit
    EXPECT_EQ(hit.PartType, PartType::RightArm);
    EXPECT_EQ(hit.Point, Vector3(0.35f, 1.4f, 0));
    EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 88);
    // Pushed along the contact normal by the amount.
    EXPECT_GT(rig.RbOf(rig.arm)->velocity().y, 0);
  }
}

TEST(ReactiveRagdollPartTest, APlainProjectileHitsDamagesAndKnocksThePart) {
  Rig rig;
  rig.RbOf(rig.hip)->SetKinematic(true);
  rig.Start();
  auto* ball = rig.world.CreateGameObject("Shot");
  ball->transform()->SetPosition({0.3f, 2.4f, 0});  // above the arm
  auto* rb = ball->AddComponent<engine::Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetMass(0.1f);
  // At 20 m/s the ball moves about 0.17 m a step, more than the arm's 0.1 m thickness. Discrete
  // checks could step right over it.
  rb->SetCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousDynamic);
  ball->AddComponent<engine::SphereCollider>()->SetRadius(0.03f);
  ball->AddComponent<game::Projectile>()->ManualStart(8);
  rb->SetVelocity({0, -20, 0});
  // The gap between the surfaces is 0.92 m, which takes about 6 steps; 12 bound the wait if the
  // shot misses.
  for (int i = 0; i < 12 && rig.enemy->hits.empty(); ++i) {
    rig.physics.Simulate(kStep);
    rig.world.Frame(0);
  }
  ASSERT_EQ(rig.enemy->hits.size(), 1u);
  EXPECT_FLOAT_EQ(rig.enemy->damages[0], 8);
  EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 92);
  EXPECT_TRUE(rig.enemy->hits[0].ByWeapon);
  EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::RightArm);
  // A quarter of the damage, 0.25·8, the same share as for a weapon hit passed in by hand.
  EXPECT_FLOAT_EQ(rig.arm->Shock(), 2);
  EXPECT_LT(rig.RbOf(rig.arm)->velocity().y, -1);  // 10 × 8 N·s down the contact normal
}

TEST(ReactiveRagdollPartTest, ForcedDamageNamesTheHitPartAndMayRaiseOnBreakWithoutBreaking) {
  struct Case {
    PartType given, reported;
  };
  // A result without a part type gets the type of the part that was struck, while a type already
  // given is passed on unchanged.
  for (const Case& c : {Case{PartType::None, PartType::RightArm}, Case{PartType::Head, PartType::Head}}) {
    Rig rig;
    rig.arm->damageMultiplier = 2;
    int breaks = 0;
    rig.arm->onBreak.AddListener([&] { ++breaks; });
    rig.Start();
    game::HitResult blast;
    blast.PartType = c.given;
    blast.Position = {5, 5, 5};
    rig.arm->ForceDamage(60, blast);
    // The multiplier applies first, 60·2 = 120, and the health stops at 0 and does not go to −20.
    // The enemy still hears of the full 120.
    EXPECT_FLOAT_EQ(rig.arm->CurrentHealth(), 0);
    EXPECT_EQ(breaks, 1);
    // Forced damage raises the event but skips the break itself, so the joint keeps its full
    // spring. A listener must not take onBreak as proof that the part is limp.
    EXPECT_FALSE(rig.arm->IsBroken());
    EXPECT_FLOAT_EQ(rig.Spring(rig.arm), 1000);
    ASSERT_EQ(rig.enemy->damages.size(), 1u);
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], 120);
    EXPECT_EQ(rig.enemy->hits[0].PartType, c.reported);
    // The report carries the part's own position in place of the blast's centre at (5, 5, 5).
    EXPECT_EQ(rig.enemy->hits[0].Point, rig.arm->transform()->position());
  }
}

TEST(ReactiveRagdollPartTest, TheGroundTestSeesTheGroundButNotTheBodysOwnBones) {
  enum class Below { Nothing, Ground, OwnHand, OtherBody, Trigger, GroundOutOfReach };
  struct Case {
    const char* name;
    Below below;
    bool grounded;
  };
  const Case cases[] = {
      {"ground just below", Below::Ground, true},
      {"nothing below", Below::Nothing, false},
      {"only its own hand below", Below::OwnHand, false},
      {"another body's bone below", Below::OtherBody, true},
      {"only a trigger below", Below::Trigger, false},
      {"ground beyond the ray", Below::GroundOutOfReach, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.body->legs = {rig.leg};
    rig.Start();
    const Vector3 foot = rig.leg->transform()->position();
    // Spheres of radius 0.05 placed here have their top 0.07 below the foot, well within reach.
    // Ground at 0.15 is found and at 0.25 is not, so the ray ends somewhere between.
    const Vector3 under = foot - Vector3(0, 0.12f, 0);
    switch (c.below) {
      case Below::Nothing: break;
      case Below::Ground: rig.Ground(foot.y - 0.15f); break;
      case Below::GroundOutOfReach: rig.Ground(foot.y - 0.25f); break;
      case Below::OwnHand: rig.hand->transform()->SetPosition(under); break;
      case Below::OtherBody: rig.Ball(under, 0.05f); break;
      case Below::Trigger: {
        engine::GameObject* zone = rig.world.CreateGameObject("Zone");
        zone->transform()->SetPosition(under);
        auto* sphere = zone->AddComponent<engine::SphereCollider>();
        sphere->SetRadius(0.05f);
        sphere->SetTrigger(true);
        break;
      }
    }
    rig.leg->CheckGround();
    EXPECT_EQ(rig.body->IsGrounded, c.grounded);
    // And back in the air.
    if (c.grounded) {
      // Lifts the foot to 2.5, far from whatever was under it. The next check has to clear the
      // flag, not just leave it set.
      rig.root->transform()->SetPosition({0, 2, 0});
      rig.leg->CheckGround();
      EXPECT_FALSE(rig.body->IsGrounded);
    }
  }
}

TEST(ReactiveRagdollPartTest, SyncDrivesJointsTurnsTheHeadAndStopsWhenNotSyncing) {
  Rig rig;
  rig.Start();
  const Quaternion r = Quaternion::Euler(0, 0, 30);
  auto* from = rig.aArm->transform();
  from->SetLocalRotation(r);
  rig.arm->Sync(from);
  // The joint's target is the inverse of the pose times the starting rotation, so a pose of +30
  // degrees about z drives the joint by −30.
  EXPECT_LT(Quaternion::Angle(rig.JointOf(rig.arm)->targetRotation(), Quaternion::Inverse(r) * rig.arm->StartRotation),
            1e-3f);
  // No physics step has run, so the arm itself has not turned yet: Sync sets the goal and the
  // joint does the moving.
  EXPECT_LT(Quaternion::Angle(rig.arm->transform()->localRotation(), Quaternion::identity()), 1e-3f);
  // The head is turned, not driven.
  rig.aHead->transform()->SetLocalRotation(Quaternion::Euler(0, 40, 0));
  const Quaternion headTarget = rig.JointOf(rig.head)->targetRotation();
  rig.head->Sync(rig.aHead->transform());
  EXPECT_LT(Quaternion::Angle(rig.head->transform()->localRotation(), Quaternion::Euler(0, 40, 0)), 1e-3f);
  EXPECT_EQ(rig.JointOf(rig.head)->targetRotation(), headTarget);
  // Looking: the look rotation wins over the pose.
  rig.arm->SetLookAt(true);
  rig.arm->Sync(from);
  // The pose is still at 30 degrees, but with looking on and no look rotation given, the target
  // returns to the start.
  EXPECT_LT(Quaternion::Angle(rig.JointOf(rig.arm)->targetRotation(), rig.arm->StartRotation), 1e-3f);
  // Not syncing: nothing moves.
  rig.arm->SetLookAt(false);
  rig.arm->CanSync = false;
  const Quaternion held = rig.JointOf(rig.arm)->targetRotation();
  // The held target is the starting rotation and the source is still at 30 degrees, so a sync that
  // got through would visibly change it.
  rig.arm->Sync(from);
  EXPECT_EQ(rig.JointOf(rig.arm)->targetRotation(), held);
}

TEST(ReactiveRagdollPartTest, AimingAtAPartTurnsTheEnemysEyes) {
  struct Case {
    const char* name;
    PartType type;
    bool flag;
    int targets, cameras;
  };
  const Case cases[] = {
      {"body part: look at the point", PartType::Body, true, 1, 0},
      {"head: look at the camera", PartType::Head, true, 0, 1},
      {"looking at aimed points off", PartType::Body, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Start();
    rig.body->SetActiveLookAtAimedPoint(c.flag);
    // The type passed in is that of the aimed point and picks the reaction; the arm's own type
    // plays no part here.
    rig.arm->OnBeginAimed({1, 2, 3}, c.type);
    ASSERT_EQ(static_cast<int>(rig.enemy->targets.size()), c.targets);
    if (c.targets) {
      EXPECT_EQ(rig.enemy->targets[0], Vector3(1, 2, 3));
    }
    EXPECT_EQ(rig.enemy->lookAtCamera, c.cameras);
    rig.arm->OnEndAimed();
    // The end of aiming sends the eyes back to the camera in every case, even with the flag off,
    // hence one more call than before.
    EXPECT_EQ(rig.enemy->lookAtCamera, c.cameras + 1);
  }
}

TEST(ReactiveRagdollPartTest, DragsAreHeldAboveThePartsMinimums) {
  Rig rig;
  rig.Start();
  // Each drag has its own floor: 0 is raised to 1 and 0.05 to 0.1. Values above the floors, such
  // as 4 and 3, go through unchanged.
  rig.arm->SetDrag(0, 0.05f);
  EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->drag(), 1);
  EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->angularDrag(), 0.1f);
  rig.arm->SetDrag(4, 3);
  EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->drag(), 4);
  EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->angularDrag(), 3);
}

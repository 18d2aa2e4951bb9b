/*
 * Tests how a reactive ragdoll body starts, loses lift when hit, flinches from projectiles, turns
 * its neck, goes slack in the air and lets go. A shared rig provides an animated and a physical
 * skeleton and an enemy that records what it is told. A test changes settings first, then calls
 * Start, since starting copies the initial lift and the enemy's health and pairs the parts. After
 * that it either calls ManualUpdate and ManualFixedUpdate itself or lets the rig's Tick do the
 * stepping. One test loads the same components from an asset to check settings and references.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/ProjectileBase.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdoll2.h"
#include "game/ragdoll/ReactiveRagdollPart.h"
#include "game/ragdoll/ShockRagdollPart.h"
#include "support/FixtureAssets.h"
#include "tests/game/ragdoll/ReactiveRig.h"

using engine::Quaternion;
using engine::Vector3;
using game::ActiveRagdoll017;
using game::PartType;
// Taken from the fixture, so that steps made by hand here are as long as those the rig makes.
constexpr float kStep = zvtest::PhysicsFixture::kStep;

namespace {

struct Rig : zvtest::ReactiveRig<ActiveRagdoll017> {
  // Gravity is off unless asked for, so that lift, knocks and neck can be measured without the
  // body falling.
  explicit Rig(bool gravity = false) : ReactiveRig(gravity) {}
  // Not called by the constructor, so a test can change the body or spoil the rig first.
  void Start(bool fixLookAt = false) { body->ManualStart(enemy, fixLookAt, false); }
  // The head of the physical skeleton. The look tests turn aHead, its animated counterpart,
  // instead.
  Vector3 HeadPosition() const { return head->transform()->position(); }
};

}  // namespace

TEST(ActiveRagdoll017Test, StartMirrorsTheEnemyAndStartsEveryPhysicsPart) {
  Rig rig;
  // Health, lift and neck get values of their own before the start, so the checks below show that
  // they were read from here.
  rig.enemy->CurrentHealth = 150;
  rig.body->upForce = 12;
  rig.aHead->transform()->SetLocalRotation(Quaternion::Euler(0, 10, 0));
  rig.Start(true);
  EXPECT_TRUE(rig.body->IsStarted());
  EXPECT_EQ(rig.body->Enemy.get(), rig.enemy);
  EXPECT_FLOAT_EQ(rig.body->CurrentHealth, 150);
  EXPECT_TRUE(rig.body->IsActiveLookAtAimedPoint);
  EXPECT_FLOAT_EQ(rig.body->InitialUpForce(), 12);
  EXPECT_FLOAT_EQ(rig.body->TargetUpForce(), 12);
  ASSERT_EQ(rig.body->AnimatedParts().size(), 5u);
  ASSERT_EQ(rig.body->PhysicsParts().size(), 5u);
  EXPECT_EQ(rig.body->PhysicsParts()[3].get(), rig.hand);  // hierarchy order, index for index
  EXPECT_TRUE(rig.aHead->CanLookAt());
  for (auto& part : rig.body->PhysicsParts()) {
    // The list holds the parts by a base type; in this rig they are all of this derived one, which
    // is what makes the cast valid.
    auto* p = static_cast<game::ActiveRagdollPart023*>(part.get());
    EXPECT_EQ(p->Body(), rig.body);
    EXPECT_FLOAT_EQ(p->CurrentHealth(), 100);
  }
  EXPECT_FLOAT_EQ(rig.arm->TargetSpring(), 1000);
  EXPECT_TRUE(rig.body->IsEnabledSync() && rig.body->IsEnabledUpPid() && rig.body->IsEnabledXZPid());
  EXPECT_FLOAT_EQ(rig.body->HeadTurnDeg(), 0);  // the rest pose is the start pose
}

// A hit works in two ways. It lowers the target lift and the derivative gain by ten times the
// damage, down to zero at most, and it adds the damage to the shock, which presses the lift down
// until it has decayed.
TEST(ActiveRagdoll017Test, EachHitLowersTheLiftForGoodAndShockHoldsItDown) {
  struct Case {
    const char* name;
    float damage;
    float target, derivative, shock, lift;  // lift is next frame's
  };
  // A hit of 0.1 takes 1 off both values: 10 becomes 9 and 2 becomes 1. The next lift is the
  // target times e to the minus shock, 9 × 0.905 = 8.14. A hit of 10 would take off 100, so both
  // stop at zero.
  const Case cases[] = {
      {"no hit", 0, 10, 2, 0, 10},
      {"a hit of 10 clamps both at zero", 10, 0, 0, 10, 0},
      {"a small hit", 0.1f, 9, 1, 0.1f, 9 * std::exp(-0.1f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Start();
    // Without a hit the call is left out altogether, so that the first case can check that the
    // enemy hears nothing.
    if (c.damage > 0) rig.body->ReceiveDamage(c.damage, PartType::Body, {1, 2, 3});
    EXPECT_FLOAT_EQ(rig.body->TargetUpForce(), c.target);
    EXPECT_FLOAT_EQ(rig.body->upForceD, c.derivative);
    EXPECT_FLOAT_EQ(rig.body->Shock(), c.shock);
    rig.body->ManualUpdate(0.02f, true);
    EXPECT_NEAR(rig.body->upForce, c.lift, 1e-5f);
    // The ratio is taken against the initial lift of 10, not against the lowered target: 8.14
    // gives 0.814.
    EXPECT_NEAR(rig.body->LiftRatio(), c.lift / 10, 1e-6f);
    if (c.damage == 0) {
      EXPECT_TRUE(rig.enemy->damages.empty());
      continue;
    }
    // The enemy hears of it with the amount as given.
    ASSERT_EQ(rig.enemy->hits.size(), 1u);
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], c.damage);
    EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::Body);
    EXPECT_EQ(rig.enemy->hits[0].Point, Vector3(1, 2, 3));
    EXPECT_TRUE(rig.enemy->hits[0].ByWeapon);
  }
}

TEST(ActiveRagdoll017Test, ShockDecaysAtTheRecoverySpeedAndTheLiftComesBack) {
  struct Case {
    float recoverySpeed, frame;
    float shockAfterOne;
  };
  // The first frame takes the share recoverySpeed × frame off the shock of 5. At speed 2 and 0.02
  // s that is 4 %, leaving 4.8; at speed 1 and 0.1 s it is 10 %, leaving 4.5.
  for (const Case& c : {Case{1, 0.02f, 4.9f}, Case{2, 0.02f, 4.8f}, Case{1, 0.1f, 4.5f}}) {
    SCOPED_TRACE(c.recoverySpeed);
    Rig rig;
    // With the modifier at zero the hit leaves the target lift at 10, so the lift can come back
    // fully once the shock is gone.
    rig.body->targetUpForceModifier = 0;  // shock alone
    rig.body->recoverySpeed = c.recoverySpeed;
    rig.Start();
    rig.body->ReceiveDamage(5, PartType::Body, {});
    rig.body->ManualUpdate(c.frame, true);
    EXPECT_NEAR(rig.body->Shock(), c.shockAfterOne, 1e-5f);
    EXPECT_NEAR(rig.body->upForce, 10 * std::exp(-5.0f), 1e-5f);  // the lift saw the shock before it decayed
    for (int i = 0; i < 400; ++i) rig.body->ManualUpdate(c.frame, true);
    EXPECT_LT(rig.body->Shock(), 0.01f);
    EXPECT_NEAR(rig.body->upForce, 10, 0.1f);
    // The peak keeps the highest shock and does not decay with it.
    EXPECT_FLOAT_EQ(rig.body->PeakShock(), 5);
  }
}

// Follows one body through several scares. What counts as new is the projectile's appearance: one
// that stays near scares once, while another one, or the same one switched off and on again,
// scares anew.
TEST(ActiveRagdoll017Test, AProjectileNearTheHeadStartsOneFlinchOnly) {
  Rig rig;
  rig.Start();
  const Vector3 camera{0, 1.6f, -5};
  // Looking at the camera first shows that the flinch replaces the point being looked at with the
  // shot's position.
  rig.body->SetLookDirection(true, camera);
  auto* shot = rig.ProjectileAt(rig.HeadPosition() + Vector3(1.5f, 0, 0));
  rig.Tick();
  ASSERT_TRUE(rig.body->IsScared());
  EXPECT_EQ(rig.body->FlinchCount(), 1);
  EXPECT_EQ(rig.enemy->scaredBegun, 1);
  // The look speed goes to 1 for the flinch, so the neck turns at once, and back to 0.1 when it
  // ends.
  EXPECT_FLOAT_EQ(rig.body->lookAtSpeed, 1);
  EXPECT_EQ(rig.body->LookAtPoint(), shot->transform()->position());
  // The head was knocked away from the shot (100 N·s, shared with the bones it is held to).
  EXPECT_LT(rig.RbOf(rig.head)->velocity().x, -5);
  // From here on the body stays where it is, so the shots stay near.
  for (auto* p : {rig.hip, rig.head, rig.arm, rig.hand, rig.leg}) rig.RbOf(p)->SetVelocity({});
  rig.RbOf(rig.hip)->SetKinematic(true);

  // The flinch lasts just over 0.2 s of physics time.
  int steps = 0;
  // The bound of 100 keeps a flinch that does not end from hanging the test; the checks on the
  // step count then report it.
  while (rig.body->IsScared() && steps < 100) {
    rig.Tick();
    ++steps;
  }
  EXPECT_GE(steps, 24);
  EXPECT_LE(steps, 25);
  EXPECT_EQ(rig.enemy->lookAtCamera, 1);
  EXPECT_EQ(rig.enemy->scaredEnded, 1);
  EXPECT_FLOAT_EQ(rig.body->lookAtSpeed, 0.1f);
  // The neck snapped toward the shot, as far as its limit allows.
  EXPECT_NEAR(rig.body->MaxFlinchHeadTurnDeg(), 45, 0.5f);

  // The same projectile, still near, is not a new scare.
  rig.Tick(true, 60);
  EXPECT_EQ(rig.body->FlinchCount(), 1);
  // Another one is.
  rig.ProjectileAt(rig.HeadPosition() + Vector3(-1, 0, 0), "Second");
  rig.Tick(true, 30);
  EXPECT_EQ(rig.body->FlinchCount(), 2);
  // A projectile back in its pool and fired again is a new shot.
  shot->SetActive(false);
  // The tick between switching off and on lets the body see that the shot is gone; that is what
  // makes its return a new one.
  rig.Tick();
  shot->SetActive(true);
  rig.Tick();
  EXPECT_EQ(rig.body->FlinchCount(), 3);
  // With flinching off, nothing scares it.
  rig.Tick(true, 30);
  rig.body->SetActiveScared(false);
  rig.ProjectileAt(rig.HeadPosition() + Vector3(0, 0, 1), "Third");
  rig.Tick(true, 5);
  EXPECT_EQ(rig.body->FlinchCount(), 3);
}

TEST(ActiveRagdoll017Test, TheOnlyProjectileBackInItsPoolAndFiredAgainStillScares) {
  // With no projectile about, the body does not search; the count it goes by
  // must follow the pool's switching on and off.
  Rig rig;
  rig.Start();
  // The count is shared by the whole program, so the test compares against its value at this point
  // and does not expect zero.
  const int before = game::ProjectileBase::ActiveCount();
  auto* shot = rig.ProjectileAt(rig.HeadPosition() + Vector3(0.5f, 0, 0));
  EXPECT_EQ(game::ProjectileBase::ActiveCount(), before + 1);
  rig.Tick();
  EXPECT_EQ(rig.body->FlinchCount(), 1);
  for (auto* p : {rig.hip, rig.head, rig.arm, rig.hand, rig.leg}) rig.RbOf(p)->SetVelocity({});
  rig.RbOf(rig.hip)->SetKinematic(true);
  shot->SetActive(false);
  EXPECT_EQ(game::ProjectileBase::ActiveCount(), before);
  rig.Tick(true, 60);  // the flinch ends with nothing about
  ASSERT_FALSE(rig.body->IsScared());
  shot->SetActive(true);
  rig.Tick();
  EXPECT_EQ(rig.body->FlinchCount(), 2);
  // Destroying an active projectile must lower the count just as switching it off does.
  engine::DestroyImmediate(shot);
  EXPECT_EQ(game::ProjectileBase::ActiveCount(), before);
}

TEST(ActiveRagdoll017Test, AProjectileOutsideTheSphereOrSwitchedOffMidFlinchChangesNothingMore) {
  Rig rig;
  // Narrowed so that the two shots fall on either side of it: 0.8 is outside, 0.3 inside.
  rig.body->scaredRadius = 0.5f;
  rig.Start();
  rig.ProjectileAt(rig.HeadPosition() + Vector3(0.8f, 0, 0));
  rig.Tick(true, 5);
  EXPECT_EQ(rig.body->FlinchCount(), 0);
  EXPECT_EQ(rig.enemy->scaredBegun, 0);
  // Switched off during a flinch, the flinch never ends (its timer stops).
  rig.ProjectileAt(rig.HeadPosition() + Vector3(0.3f, 0, 0), "Close");
  rig.Tick();
  ASSERT_TRUE(rig.body->IsScared());
  rig.body->SetActiveScared(false);
  rig.Tick(true, 60);
  EXPECT_TRUE(rig.body->IsScared());
  EXPECT_EQ(rig.enemy->scaredEnded, 0);
}

TEST(ActiveRagdoll017Test, TheNeckTurnsTowardTheLookAtPointWithinItsLimit) {
  struct Case {
    float limit, yaw;  // yaw of the point seen from the neck
    float want;
  };
  // The wanted angle has no sign: a yaw of -80 under a limit of 45 gives 45, and the direction is
  // checked separately. With the limit at 90, the yaw of 60 that was cut before passes whole.
  for (const Case& c : {Case{45, 60, 45}, Case{45, 30, 30}, Case{45, -80, 45}, Case{90, 60, 60}}) {
    SCOPED_TRACE(c.yaw);
    Rig rig;
    rig.body->angleLimit = c.limit;
    rig.Start();
    engine::Transform* neck = rig.aHead->transform();
    const float rad = c.yaw * 3.14159265f / 180;
    // A point 3 m away at the neck's own height, with yaw 0 straight ahead along z. For 30 degrees
    // the offset is (1.5, 0, 2.6).
    rig.body->SetLookDirection(true, neck->position() + Vector3(std::sin(rad), 0, std::cos(rad)) * 3.0f);
    // A factor of 1 skips the easing, so one call brings the neck all the way.
    rig.body->LookAt(1);
    EXPECT_NEAR(rig.body->HeadTurnDeg(), c.want, 0.05f);
    // Turned the same way as the point, about the vertical.
    Vector3 f = neck->forward();
    // The inverse of the sine and cosine above: it reads the yaw back from the forward vector.
    // Giving the wanted angle the sign of the yaw makes -80 expect -45, so a turn to the wrong
    // side fails.
    EXPECT_NEAR(std::atan2(f.x, f.z) * 180 / 3.14159265f, std::copysign(c.want, c.yaw), 0.05f);
    EXPECT_NEAR(f.y, 0, 1e-4f);
  }
}

// Each update closes a tenth of the remaining distance: 0 + 0.1 × 10 = 1, then 1 + 0.1 × 9 = 1.9.
// The share goes by the update and is not scaled by the frame time.
TEST(ActiveRagdoll017Test, TheLookAtPointEasesByTheLookSpeed) {
  Rig rig;
  rig.Start();
  rig.body->SetLookDirection(true, {0, 0, 10});
  rig.body->ManualUpdate(kStep, true);  // the default speed, 0.1
  EXPECT_NEAR(rig.body->SmoothedLookAtPoint().z, 1, 1e-5f);
  rig.body->ManualUpdate(kStep, true);
  EXPECT_NEAR(rig.body->SmoothedLookAtPoint().z, 1.9f, 1e-5f);
  // Not looking: the neck stays.
  rig.body->SetLookDirection(false, {});
  Quaternion before = rig.aHead->transform()->localRotation();
  rig.body->ManualUpdate(kStep, true);
  EXPECT_EQ(rig.aHead->transform()->localRotation(), before);
}

TEST(ActiveRagdoll017Test, AirborneTheBodyHangsSlackUntilItsLegsTouchDown) {
  Rig rig(/*gravity=*/true);
  rig.Ground(0);
  rig.root->transform()->SetPosition({0, 1, 0});  // the leg 1.5 m up
  rig.physics.Simulate(kStep);
  // A single leg, so that one contact is enough to count as standing.
  rig.body->legs = {rig.leg};
  rig.Start();
  int airborneSteps = 0;
  // Each round goes through update, fixed update and physics in that order. IsGrounded can change
  // during the physics step, which ends the loop before the body has reacted to the landing; the
  // checks after it rely on this. The bound stops a body that does not land.
  for (int i = 0; i < 120 && !rig.body->IsGrounded; ++i) {
    rig.body->ManualUpdate(kStep, false);
    EXPECT_EQ(rig.Spring(rig.arm), 0) << "step " << i;  // each frame slackens the joints
    rig.body->ManualFixedUpdate(kStep, false);
    EXPECT_EQ(rig.body->LastUpPidForce(), 0) << "step " << i;  // no lift in the air
    EXPECT_TRUE(rig.body->IsHangingSlack());
    rig.physics.Simulate(kStep);
    ++airborneSteps;
  }
  ASSERT_TRUE(rig.body->IsGrounded) << "never landed";
  EXPECT_GT(airborneSteps, 50);  // a fall of about 1.4 m
  EXPECT_FALSE(rig.body->FellInAir());  // not before the legs report it
  // The first update that is told of the ground. It closes the fall, counts the landing and brings
  // the springs and the lift back.
  rig.Tick(rig.body->IsGrounded);
  EXPECT_TRUE(rig.body->FellInAir());
  EXPECT_EQ(rig.body->SlackLandings(), 1);
  // Counting may begin or end a step apart from the loop, hence a tolerance of one and a half
  // steps.
  EXPECT_NEAR(rig.body->LongestSlackSpell(), airborneSteps * kStep, kStep * 1.5f);
  EXPECT_FALSE(rig.body->IsHangingSlack());
  EXPECT_NE(rig.body->LastUpPidForce(), 0);  // standing, it lifts again
  EXPECT_FLOAT_EQ(rig.Spring(rig.arm), 1000);  // and the parts' recovery holds the pose
}

TEST(ActiveRagdoll017Test, LegsCountTheirContacts) {
  struct Case {
    const char* name;
    const char* calls;  // L = Land, A = InAIr
    bool grounded;
    int inAir;
  };
  // The counter starts at the number of legs, drops with each Land and rises with each InAIr; the
  // body stands while it is below that number. For LLA it runs 2, 1, 0, 1, which is standing. For
  // LA it returns to 2, which is airborne.
  const Case cases[] = {
      {"at start", "", false, 2},
      {"one leg down", "L", true, 1},
      {"both down", "LL", true, 0},
      {"one up of two down", "LLA", true, 1},
      {"down then up", "LA", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The hand serves as a second leg, as these cases need two entries in the list.
    rig.body->legs = {rig.leg, rig.hand};
    rig.Start();
    for (const char* p = c.calls; *p; ++p) *p == 'L' ? rig.body->Land() : rig.body->InAIr();
    EXPECT_EQ(rig.body->IsGrounded, c.grounded);
    EXPECT_EQ(rig.body->InAirCount(), c.inAir);
  }
}

TEST(ActiveRagdoll017Test, LettingGoFadesTheLiftThenBreaksEveryPart) {
  // Zero and one second take different paths: with zero the parts break by the next frame and the
  // lift is not touched, while with one second the lift fades first and the parts break later.
  for (float duration : {0.0f, 1.0f}) {
    SCOPED_TRACE(duration);
    Rig rig;
    rig.world.time().fixedDeltaTime = 1.0f;  // keep physics out of the frames
    rig.Start();
    rig.world.Frame(0.1f);
    rig.body->Disable(duration);
    EXPECT_FALSE(rig.body->IsEnabledXZPid());
    EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->drag(), 1);  // raised to the part's minimum
    EXPECT_FLOAT_EQ(rig.RbOf(rig.arm)->angularDrag(), 0.1f);
    rig.world.Frame(0.1f);
    if (duration > 0) {
      // The ramp takes half of the one second given. After 0.1 s a fifth of it is over, so the
      // lift is 10 × 0.8 = 8.
      EXPECT_NEAR(rig.body->upForce, 10 * (1 - 0.1f / 0.5f), 1e-4f);
      EXPECT_FLOAT_EQ(rig.body->upForceP, rig.body->upForce);
      EXPECT_FALSE(rig.arm->IsBroken());
      for (int i = 0; i < 10; ++i) rig.world.Frame(0.1f);
      EXPECT_GT(rig.body->upForce, 0);  // the ramp writes no last value
      // In frames of 0.1 s the ramp goes 8, 6, 4, 2 and then ends, so about 2 remains and 2.5 is a
      // safe bound above it.
      EXPECT_LT(rig.body->upForce, 2.5f);
    } else {
      EXPECT_FLOAT_EQ(rig.body->upForce, 10);  // a zero ramp never runs
    }
    // The hip is the physical root and is not in this list; the checks read joint springs and
    // dampers of the four parts below it.
    for (game::ActiveRagdollPart023* p : {rig.head, rig.arm, rig.hand, rig.leg}) {
      EXPECT_TRUE(p->IsBroken()) << p->gameObject()->name();
      EXPECT_EQ(rig.Spring(p), 0);
      EXPECT_EQ(rig.JointOf(p)->slerpDrive().positionDamper, 0);
    }
    EXPECT_FALSE(rig.body->IsEnabledSync());
    EXPECT_FALSE(rig.body->IsEnabledUpPid());
    EXPECT_FLOAT_EQ(rig.body->xzForceP, 10);
  }
}

TEST(ActiveRagdoll017Test, ARigItCannotDriveIsReportedAndNeverSteps) {
  struct Case {
    const char* name;
    // Damages the rig before it is started. The cases use lambdas without captures, which convert
    // to this plain function pointer.
    void (*spoil)(Rig&);
    const char* message;
  };
  const Case cases[] = {
      {"no physics root", [](Rig& r) { r.body->physicsRagdollRoot = nullptr; }, "it has no physics root"},
      {"root without a body", [](Rig& r) { engine::DestroyImmediate(r.RbOf(r.hip)); },
       "the physics root \"Hip\" has no rigid body"},
      {"a bone short", [](Rig& r) { engine::DestroyImmediate(r.leg); }, "it has 5 animated and 4 physics parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.spoil(rig);
    engine::LogCounter log;
    rig.Start();
    EXPECT_TRUE(log.Saw(c.message)) << log.Last();
    EXPECT_TRUE(log.Saw("the body \"Enemy\" cannot work"));
    EXPECT_FALSE(rig.body->IsStarted());
    // A displaced animated hip, a projectile on the body and a hit would each cause a reaction in
    // a body that works.
    rig.aHip->transform()->SetLocalPosition({0, 3, 0});
    rig.ProjectileAt(rig.hip->transform()->position());
    rig.Tick(false, 3);  // nothing is driven, nothing crashes
    rig.body->ReceiveDamage(5, PartType::Body, {});
    // No error has been summed up, so the lift controller did not run in any of the three ticks.
    EXPECT_EQ(rig.body->UpForceSumError(), 0);
    EXPECT_EQ(rig.body->FlinchCount(), 0);
  }
  // No head or neck: it works, but says what it will not do.
  Rig rig;
  // Unlike a missing root, these two are optional: the body starts and logs no error, and just the
  // behaviour that needs them is left out.
  rig.body->head = nullptr;
  rig.body->neck = nullptr;
  engine::LogCounter log;
  rig.Start();
  EXPECT_TRUE(log.Saw("has no head: it will not flinch")) << log.Last();
  EXPECT_TRUE(log.Saw("has no neck: it will not turn to look"));
  EXPECT_EQ(log.Errors(), 0);
  rig.ProjectileAt({0, 1.6f, 0});
  rig.body->SetLookDirection(true, {0, 0, 5});
  rig.Tick(true, 3);
  EXPECT_TRUE(rig.body->IsStarted());
  EXPECT_EQ(rig.body->FlinchCount(), 0);
}

TEST(ReactiveRagdollAssetTest, BodiesAndPartsLoadTheirSettingsAndReferences) {
  zvtest::FixtureAssets assets;
  engine::World world;
  engine::LogCounter log;
  const engine::GameObject* tpl = engine::Resources::LoadTemplate("Ragdoll/ReactiveRig");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  engine::GameObject* rig = engine::Instantiate(tpl);
  // Searches from the root of the new copy, so the comparisons below fail if a reference still
  // points into the template.
  auto child = [&](const char* path) { return rig->transform()->Find(path)->gameObject(); };

  auto* body = rig->GetComponent<ActiveRagdoll017>();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->upForce, 30);
  EXPECT_FLOAT_EQ(body->angleLimit, 60);
  EXPECT_FLOAT_EQ(body->scaredRadius, 1.5f);
  EXPECT_EQ(body->headOffset, Vector3(0, 0.1f, 0));
  EXPECT_FLOAT_EQ(body->fallingToDeathForce, 800);
  EXPECT_FLOAT_EQ(body->recoverySpeed, 1);  // the default where the asset is silent
  // References point into the copy.
  auto* hip = child("Physics/Hip")->GetComponent<game::ActiveRagdollPart023>();
  auto* arm = child("Physics/Hip/Arm")->GetComponent<game::ActiveRagdollPart023>();
  EXPECT_EQ(body->physicsRagdollRoot.get(), hip);
  EXPECT_EQ(body->animatedRagdollRoot.get(), child("Animated/Hip")->GetComponent<game::ActiveRagdollPart023>());
  EXPECT_EQ(body->neck.get(), child("Animated/Hip/Head")->GetComponent<game::ActiveRagdollPart023>());
  ASSERT_EQ(body->legs.size(), 1u);
  EXPECT_EQ(body->legs[0].get(), child("Physics/Hip/Leg")->GetComponent<game::ActiveRagdollPart023>());
  EXPECT_TRUE(arm->canSplit);
  EXPECT_FALSE(arm->receiveDamageByOther);
  EXPECT_FLOAT_EQ(arm->targetSpringModifier, 4);
  EXPECT_EQ(arm->partType, PartType::RightArm);
  ASSERT_EQ(arm->relativeParts.size(), 1u);
  EXPECT_EQ(arm->relativeParts[0].get(), hip);

  // The same asset also carries parts and bodies of the sibling types, so one load covers their
  // settings as well.
  auto* older = child("Older")->GetComponent<game::ActiveRagdollPart017>();
  EXPECT_EQ(older->joint.get(), child("Older")->GetComponent<engine::ConfigurableJoint>());
  EXPECT_FLOAT_EQ(older->shockFactor, 2);
  EXPECT_FLOAT_EQ(child("Twin")->GetComponent<game::ActiveRagdollPart019>()->maxHealth, 50);
  EXPECT_FLOAT_EQ(child("Twin")->GetComponent<game::ActiveRagdoll019>()->lookAtSpeed, 0.5f);
  auto* plainBody = child("Plain")->GetComponent<game::ActiveRagdoll2>();
  EXPECT_EQ(plainBody->rotateTarget.get(), child("Older")->transform());
  EXPECT_FLOAT_EQ(child("Plain")->GetComponent<game::ActiveRagdollPart2>()->recoverySpeed, 3);

  // Started as an enemy starts it, the loaded body runs.
  auto* enemy = static_cast<zvtest::BodyWatcher*>(
      rig->AddComponent(std::unique_ptr<engine::Component>(new zvtest::BodyWatcher())));
  body->ManualStart(enemy, false, true);
  EXPECT_TRUE(body->IsStarted());
  EXPECT_EQ(body->PhysicsParts().size(), body->AnimatedParts().size());
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

TEST(ActiveRagdoll017Test, AProjectileInACrowdBeyondTheSearchBufferStillScares) {
  // Layer names are global: keep them and put them back.
  std::vector<std::string> names;
  for (int i = 0; i < 32; ++i) names.push_back(engine::LayerMask::LayerToName(i));
  std::vector<std::string> withProjectiles = names;
  // Gives the layer a name that the body can look up, so that the search for projectiles can be
  // limited to it.
  withProjectiles[11] = "Projectile";
  engine::LayerMask::SetNames(withProjectiles);
  {
    // The inner scope destroys the rig before the layer names are put back, so it does not run
    // with changed names.
    Rig rig;
    rig.Start();
    const Vector3 at = rig.HeadPosition();
    // Far more colliders near the head than the search keeps, made first.
    for (int i = 0; i < 150; ++i) {
      auto* pebble = rig.world.CreateGameObject("Pebble");
      // A row from 0.75 m on one side of the head to 0.74 m on the other. Even its ends are less
      // than 1 m away and so nearer than the shot at 1.5 m; neither distance nor order of creation
      // favours the shot.
      pebble->transform()->SetPosition(at + Vector3(0.01f * static_cast<float>(i) - 0.75f, 0.4f, -0.5f));
      pebble->AddComponent<engine::SphereCollider>()->SetRadius(0.005f);
    }
    auto* shot = rig.ProjectileAt(at + Vector3(0, 0, 1.5f));
    shot->SetLayer(11);
    rig.Tick();
    EXPECT_EQ(rig.body->FlinchCount(), 1);
  }
  // Reached even when the check above fails, since EXPECT does not leave the test as ASSERT would.
  engine::LayerMask::SetNames(names);
}

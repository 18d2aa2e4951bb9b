/*
 * Exercises a ragdoll whose physics bones chase an animated copy of the same skeleton, checking
 * single parts first and the whole body after. A two-bone rig is built with known masses, spring
 * and positions, so forces, drive strengths and angles can be worked out by hand and compared.
 * Each test adjusts the rig before calling Start, because Start reads the bones, joints and
 * rotations as they then are. After that, either physics steps push the bodies or world frames
 * advance the timed fades. Damage travels from a part to a recording enemy, which the assertions
 * read back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/HitInfo.h"
#include "game/combat/Projectile.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdollPart.h"

using engine::Quaternion;
using engine::Vector3;
using game::ActiveRagdoll;
using game::ActiveRagdollPart;
using game::HitInfo;
using game::PartType;

namespace {

// Keeps what its parts hand it.
class DamageLog : public game::EnemyBase {
 public:
  std::vector<float> damages;
  std::vector<HitInfo> hits;
  // Taken as a raw address during the call, because the projectile test looks at it after the shot
  // has been destroyed. Use it only for comparing, not for reading through.
  std::vector<engine::Rigidbody*> hitters;  // as they were when the hit came
  void OnReceiveDamage(float damage, const HitInfo& hit) override {
    damages.push_back(damage);
    hits.push_back(hit);
    hitters.push_back(hit.Rb.get());
  }
};

// The body update and the simulation share this step, so a force can be recovered from a velocity
// change as F = m·Δv / kStep.
constexpr float kStep = 1.0f / 120.0f;

// A two-bone body: a hip and a spine on a slerp-driven joint, with an
// animated copy of plain transforms beside it. Gravity is off unless asked,
// so forces show as clean velocity changes.
struct TwoBoneBody {
  engine::World world;
  // Declared after world, so it is bound only once the world has been constructed; keep that
  // order.
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  engine::GameObject* root = nullptr;
  ActiveRagdoll* body = nullptr;
  DamageLog* enemy = nullptr;
  ActiveRagdollPart* animHip = nullptr;
  ActiveRagdollPart* animSpine = nullptr;
  ActiveRagdollPart* hip = nullptr;
  ActiveRagdollPart* spine = nullptr;
  engine::Rigidbody* hipBody = nullptr;
  engine::Rigidbody* spineBody = nullptr;
  engine::ConfigurableJoint* joint = nullptr;

  // Builds both skeletons but leaves the ragdoll unstarted, so a test can still change the pose,
  // drag, joint or part lists before Start reads them. The spring and damper go to the spine's
  // joint only.
  explicit TwoBoneBody(bool gravity = false, bool enableOnStart = true, float spring = 1000, float damper = 20) {
    root = world.CreateGameObject("Enemy");
    enemy = static_cast<DamageLog*>(root->AddComponent(std::unique_ptr<engine::Component>(new DamageLog())));
    body = root->AddComponent<ActiveRagdoll>();
    body->enableOnStart = enableOnStart;

    auto* animated = world.CreateGameObject("Animated", root->transform());
    auto* aHip = world.CreateGameObject("Hip", animated->transform());
    // Same place as the physics hip below. With no offset the position error is zero, and a test
    // creates one by moving this bone.
    aHip->transform()->SetLocalPosition({0, 1, 0});
    auto* aSpine = world.CreateGameObject("Spine", aHip->transform());
    aSpine->transform()->SetLocalPosition({0, 0.3f, 0});
    animHip = aHip->AddComponent<ActiveRagdollPart>();
    animSpine = aSpine->AddComponent<ActiveRagdollPart>();

    auto* physicsRoot = world.CreateGameObject("Physics", root->transform());
    auto* pHip = world.CreateGameObject("Hip", physicsRoot->transform());
    pHip->transform()->SetLocalPosition({0, 1, 0});
    hipBody = pHip->AddComponent<engine::Rigidbody>();
    hipBody->SetUseGravity(gravity);
    // Both bones weigh 4 kg. The tests write this 4 out when they turn velocity into force or
    // momentum, so the numbers must change together.
    hipBody->SetMass(4);
    pHip->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
    hip = pHip->AddComponent<ActiveRagdollPart>();
    hip->partType = PartType::Hip;

    auto* pSpine = world.CreateGameObject("Spine", pHip->transform());
    pSpine->transform()->SetLocalPosition({0, 0.3f, 0});
    spineBody = pSpine->AddComponent<engine::Rigidbody>();
    spineBody->SetUseGravity(gravity);
    spineBody->SetMass(4);
    auto* capsule = pSpine->AddComponent<engine::CapsuleCollider>();
    capsule->SetRadius(0.08f);
    capsule->SetHeight(0.3f);
    // The capsule's middle is at world height 1 + 0.3 + 0.15 = 1.45, which is the height the shot
    // is fired from in the projectile test.
    capsule->SetCenter({0, 0.15f, 0});
    joint = pSpine->AddComponent<engine::ConfigurableJoint>();
    joint->SetConnectedBody(hipBody);
    // With all three linear axes locked the spine can turn on the hip but not drift from it, so a
    // push on one bone is shared with the other.
    joint->SetXMotion(engine::ConfigurableJointMotion::Locked);
    joint->SetYMotion(engine::ConfigurableJointMotion::Locked);
    joint->SetZMotion(engine::ConfigurableJointMotion::Locked);
    // The force limit is carried over from the joint's own drive; a later test expects it still to
    // be infinite after the spring has been weakened.
    joint->SetSlerpDrive({spring, damper, joint->slerpDrive().maximumForce});
    spine = pSpine->AddComponent<ActiveRagdollPart>();
    spine->partType = PartType::Body;
    spine->joint = joint;

    // The lists pair up by position, so both must name the bones in the same order. Lists of
    // different length make Start report the body as unable to work.
    body->animatedRagdollParts = {animHip, animSpine};
    body->physicsRagdollParts = {hip, spine};
    physics.Simulate(kStep);  // the bodies exist from here on
  }

  // Hands the recording enemy to the body, which is how damage to a part ends up in the log.
  void Start() { body->ManualStart(enemy, false, false); }
  // One physics step as the game runs it: the body, then the simulation.
  void Step(int n = 1) {
    // The body adds its forces before the simulation consumes them, so a velocity read right after
    // Step() already shows that step's force.
    for (int i = 0; i < n; ++i) {
      body->ManualFixedUpdate(kStep, true);
      physics.Simulate(kStep);
    }
  }
  Quaternion SpineLocal() const { return spine->transform()->localRotation(); }
};

float DegreesBetween(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b); }

}  // namespace

// ---- parts ----

TEST(ActiveRagdollPartTest, DamageScalesClampsAndAlwaysReachesTheEnemy) {
  struct Case {
    const char* name;
    // The part is brought to startHealth by an earlier hit; the hit under test follows with the
    // raw, unscaled amount.
    float multiplier, startHealth, hit;
    float health, forwarded;
    int breaks;
  };
  // In the first row 30 is doubled to 60, leaving 100 − 60 = 40. In the overkill row the enemy
  // still gets the full 25 although the part had only 10 left: the clamp applies to the part's
  // health, not to what is forwarded.
  const Case cases[] = {
      {"scaled", 2, 100, 30, 40, 60, 0},
      {"exactly spent", 1, 30, 30, 0, 30, 1},
      {"overkill stops at zero", 1, 10, 25, 0, 25, 1},
      {"already broken breaks again", 1, 0, 10, 0, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoBoneBody rig;
    rig.spine->damageMultiplier = c.multiplier;
    rig.spine->maxHealth = 100;
    rig.Start();
    // Dividing by the multiplier cancels the scaling inside ReceiveDamage. For a start of 30 with
    // multiplier 1, a hit of 70 is dealt.
    if (c.startHealth < 100) rig.spine->ReceiveDamage((100 - c.startHealth) / c.multiplier, HitInfo{});
    // Drops the preparing hit from the log so that exactly one entry is expected. The break
    // listener is added after it for the same reason: the row starting at 0 has already broken
    // once by now.
    rig.enemy->damages.clear();
    int breaks = 0;
    rig.spine->onBreak.AddListener([&] { ++breaks; });
    HitInfo hit;
    hit.PartType = PartType::Body;
    rig.spine->ReceiveDamage(c.hit, hit);
    EXPECT_FLOAT_EQ(rig.spine->CurrentHealth(), c.health);
    ASSERT_EQ(rig.enemy->damages.size(), 1u);
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], c.forwarded);
    EXPECT_EQ(breaks, c.breaks);
  }
}

TEST(ActiveRagdollPartTest, StartTakesTheBoneAndItsDrive) {
  TwoBoneBody rig;
  // Turned before Start, which stores this local rotation as StartRotation; 10 degrees tells a
  // stored pose apart from the identity.
  rig.spine->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 10));
  rig.Start();
  // Start fills the capitalised members from the bone's own components and from the lower-case
  // settings the rig made.
  EXPECT_EQ(rig.spine->Rigidbody.get(), rig.spineBody);
  EXPECT_EQ(rig.spine->Joint.get(), rig.joint);
  EXPECT_EQ(rig.spine->PartType, PartType::Body);
  EXPECT_EQ(rig.spine->Root.get(), rig.root->transform());
  EXPECT_EQ(rig.spine->Enemy.get(), rig.enemy);
  // Both match the spring of 1000 the rig gave the slerp drive.
  EXPECT_FLOAT_EQ(rig.spine->maxSpring, 1000);
  EXPECT_FLOAT_EQ(rig.spine->StartSpring(), 1000);
  EXPECT_LT(DegreesBetween(rig.spine->StartRotation, Quaternion::Euler(0, 0, 10)), 1e-3f);
  EXPECT_FALSE(rig.hip->Joint);  // the root bone has none
  EXPECT_FLOAT_EQ(rig.hip->CurrentHealth(), 100);
}

TEST(ActiveRagdollPartTest, DriveWeakensWithHealthAndOverTime) {
  {
    SCOPED_TRACE("by health");
    TwoBoneBody rig;
    // Set before Start to a value unlike the default, so the check below shows that weakening by
    // health keeps the drag the bone started with.
    rig.spineBody->SetDrag(0.3f);
    rig.Start();
    rig.spine->ReceiveDamage(50, HitInfo{});
    // Without a time argument the spring follows health: 1000 · 50/100 = 500. The damper stays at
    // 20.
    rig.spine->DecreaseJointDrive();
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 500);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 20);
    EXPECT_TRUE(std::isinf(rig.joint->slerpDrive().maximumForce));
    EXPECT_FLOAT_EQ(rig.spineBody->drag(), 0.3f);
    EXPECT_FLOAT_EQ(rig.spineBody->angularDrag(), 0.05f);
  }
  {
    SCOPED_TRACE("at once");
    TwoBoneBody rig;
    rig.Start();
    // With a time argument the drive goes to zero whatever the health is, and a time of 0 does it
    // within the call.
    rig.spine->DecreaseJointDrive(0);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 0);
  }
  {
    SCOPED_TRACE("over a second");
    TwoBoneBody rig;
    rig.Start();
    rig.world.time().fixedDeltaTime = 1.0f;  // keep physics out of the frames
    rig.world.Frame(0.1f);                    // as in the game, the call comes inside a frame
    rig.spine->DecreaseJointDrive(1);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 1000);  // t = 0 on the first pass
    // The first pass ran inside the call and added the 0.1 left by the frame before it, so these
    // five frames write at t = 0.1, 0.2, 0.3, 0.4 and 0.5.
    for (int i = 0; i < 5; ++i) rig.world.Frame(0.1f);
    // The last pass saw t = 0.5 (this frame's delta is added after setting).
    EXPECT_NEAR(rig.joint->slerpDrive().positionSpring, 500, 1e-2);
    // Unlike weakening by health, the timed fade takes the damper down with the spring: 20 · (1 −
    // 0.5) = 10.
    EXPECT_NEAR(rig.joint->slerpDrive().positionDamper, 10, 1e-3);
    // Carries t past 1, with a frame to spare for rounding, so the final zero has been written.
    for (int i = 0; i < 6; ++i) rig.world.Frame(0.1f);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 0);
  }
}

// A hit makes the joint give way and the drive come back to what the health
// allows; letting go wins over a flinch still running.
TEST(ActiveRagdollPartTest, FlinchDropsTheDriveAndBringsItBackToTheHealthSpring) {
  {
    SCOPED_TRACE("recovers");
    TwoBoneBody rig;
    rig.Start();
    rig.world.time().fixedDeltaTime = 1.0f;  // keep physics out of the frames
    // The flinch starts from a fully slack joint and has 0.4 s to recover. Four frames of 0.1 s
    // would cover that, so the loops below look before and after the end.
    rig.spine->flinchSpring = 0;
    rig.spine->flinchTime = 0.4f;
    // Half the health is taken first, so the flinch must climb back to 500 and not to the
    // undamaged 1000.
    rig.spine->ReceiveDamage(50, HitInfo{});
    rig.spine->DecreaseJointDrive();
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 500);  // weakening by health is unchanged
    rig.spine->Flinch();
    EXPECT_TRUE(rig.spine->IsFlinching());
    // The drop happens inside Flinch(), before a frame has run.
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 0);
    float last = 0;
    // During these 0.3 s the spring must rise on every frame yet stay short of its goal; how it
    // rises is left open.
    for (int i = 0; i < 3; ++i) {
      rig.world.Frame(0.1f);
      EXPECT_GT(rig.joint->slerpDrive().positionSpring, last);
      EXPECT_LT(rig.joint->slerpDrive().positionSpring, 500);
      last = rig.joint->slerpDrive().positionSpring;
    }
    // Brings the total to 0.6 s, beyond the flinch time, where the drive must land exactly on the
    // health spring with its full damper.
    for (int i = 0; i < 3; ++i) rig.world.Frame(0.1f);
    EXPECT_FALSE(rig.spine->IsFlinching());
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 500);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 20);
  }
  {
    SCOPED_TRACE("letting go");
    TwoBoneBody rig;
    rig.Start();
    rig.world.time().fixedDeltaTime = 1.0f;
    rig.spine->Flinch();
    rig.world.Frame(0.1f);
    // Called while the flinch is still running. The six frames after it would reveal a recovery
    // that kept going and pulled the spring up again.
    rig.spine->DecreaseJointDrive(0);
    for (int i = 0; i < 6; ++i) rig.world.Frame(0.1f);
    EXPECT_FALSE(rig.spine->IsFlinching());
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 0);
    rig.spine->Flinch();  // a limp body stays limp
    EXPECT_FALSE(rig.spine->IsFlinching());
  }
}

// A drive set while the joint is in the world holds from the next step on.
TEST(ActiveRagdollPartTest, AWeakenedDriveLetsTheBoneSwingFurther) {
  // Returns the largest angle, in degrees, that the spine reaches from its pose before the push.
  // Each call builds its own rig, so the two runs differ only in the drive.
  auto swing = [](float spring) {
    TwoBoneBody rig(false, true, 4000, 80);
    rig.Start();
    // Ten steps put the joint to work at full strength first, so the drive is changed on a live
    // joint and not during setup.
    rig.Step(10);
    // The factor 0.02 is the rig's own ratio, 80 / 4000. The strong run therefore sets the same
    // drive again, while the weak one gets spring 200 and damper 4.
    rig.spine->SetPhysics(rig.spineBody->drag(), rig.spineBody->angularDrag(), spring, spring * 0.02f);
    const Quaternion before = rig.SpineLocal();
    // Pushing 0.3 m above the bone's origin gives the impulse a lever arm, so it turns the spine.
    rig.spineBody->AddForceAtPosition({4, 0, 0}, rig.spine->transform()->position() + Vector3{0, 0.3f, 0},
                                     engine::ForceMode::Impulse);
    float most = 0;
    // The peak over 0.1 s is kept because the drive pulls the bone back, and the last angle alone
    // could hide how far it swung.
    for (int i = 0; i < 12; ++i) {
      rig.Step();
      most = std::max(most, DegreesBetween(rig.SpineLocal(), before));
    }
    return most;
  };
  const float strong = swing(4000), weak = swing(200);
  EXPECT_GT(weak, 3 * strong) << "strong " << strong << "°, weak " << weak << "°";
}

TEST(ActiveRagdollPartTest, DragIsHeldAboveThePartsMinimums) {
  struct Case {
    float drag, angularDrag, wantDrag, wantAngular;
  };
  // The floors are 1 for drag and 0.1 for angular drag, applied separately: in the third row 0.5
  // is raised to 1 while 2 passes unchanged.
  for (const Case& c : {Case{0, 0.05f, 1, 0.1f}, Case{5, 3, 5, 3}, Case{0.5f, 2, 1, 2}}) {
    TwoBoneBody rig;
    rig.Start();
    rig.spine->SetDrag(c.drag, c.angularDrag);
    EXPECT_FLOAT_EQ(rig.spineBody->drag(), c.wantDrag);
    EXPECT_FLOAT_EQ(rig.spineBody->angularDrag(), c.wantAngular);
  }
}

// Covers the two halves of a blast on a part, damage and push, which are separate calls taking the
// same HitResult.
TEST(ActiveRagdollPartTest, BlastImpulseIsTurnedOutwardTenfoldAndForcedDamageNamesThePart) {
  TwoBoneBody rig;
  rig.Start();
  // An explosion 2 m from the part with power 6 and radius 4: impulse 6·(1 − 2/4) = 3 toward the centre.
  game::HitResult blast;
  blast.Impulse = Vector3(-1, 0, 0) * 3.0f;
  blast.Position = rig.spine->transform()->position();
  rig.spine->ForceDamage(40, blast);
  // Flips the impulse and multiplies it by ten: (−3, 0, 0) becomes a push of (30, 0, 0).
  rig.spine->ApplyForce(blast);
  rig.physics.Simulate(kStep);
  // Δv = 10·3 / (4 + 4) kg on the two joined bodies, pushing away along +x.
  EXPECT_GT(rig.spineBody->velocity().x, 0);
  // The locked joint spreads the push over both bones in a split that is not fixed here, but their
  // total momentum must still be 30.
  float momentum = rig.spineBody->velocity().x * 4 + rig.hipBody->velocity().x * 4;
  EXPECT_NEAR(momentum, 30, 0.5f);
  // A single entry means only ForceDamage reports to the enemy; ApplyForce just moves the bone.
  ASSERT_EQ(rig.enemy->hits.size(), 1u);
  EXPECT_EQ(rig.enemy->hits[0].PartType, PartType::Body);
  EXPECT_EQ(rig.enemy->hits[0].Point, blast.Position);
  EXPECT_FALSE(rig.enemy->hits[0].ByWeapon);

  // At the blast centre the impulse is zero: nothing moves.
  TwoBoneBody still;
  still.Start();
  still.spine->ApplyForce(game::HitResult{});
  still.physics.Simulate(kStep);
  EXPECT_EQ(still.spineBody->velocity(), Vector3());
}

TEST(ActiveRagdollPartTest, SyncTurnsTheAnimatedPoseIntoJointTargetsAndTheBoneFollows) {
  TwoBoneBody rig;
  rig.Start();
  const Quaternion wanted = Quaternion::Euler(0, 0, 30);
  rig.animSpine->transform()->SetLocalRotation(wanted);
  rig.animHip->transform()->SetLocalRotation(Quaternion::Euler(0, 20, 0));
  // The joint takes its target as the inverse of the wanted rotation times StartRotation. The
  // spine started unturned, so a wanted 30 degrees about z becomes a target of −30.
  rig.spine->Sync(rig.animSpine->transform());
  rig.hip->Sync(rig.animHip->transform());
  EXPECT_LT(DegreesBetween(rig.joint->targetRotation(), Quaternion::Inverse(wanted) * rig.spine->StartRotation), 1e-3f);
  // The root bone has no joint: it takes the rotation itself.
  EXPECT_LT(DegreesBetween(rig.hip->transform()->localRotation(), Quaternion::Euler(0, 20, 0)), 1e-3f);
  // Pin the hip so only the drive moves the spine.
  rig.hipBody->SetKinematic(true);
  // Two seconds of steps give the drive time to settle. The result is compared in the hip's space,
  // so the hip's own turn of 20 degrees does not enter into it.
  for (int i = 0; i < 240; ++i) {
    rig.spine->Sync(rig.animSpine->transform());
    rig.physics.Simulate(kStep);
  }
  EXPECT_LT(DegreesBetween(rig.SpineLocal(), wanted), 1.0f);
}

TEST(ActiveRagdollPartTest, OnlyPlainProjectilesHurtAndTheHitIsRecorded) {
  for (bool isProjectile : {true, false}) {
    SCOPED_TRACE(isProjectile ? "projectile" : "plain ball");
    TwoBoneBody rig;
    rig.hipBody->SetKinematic(true);
    rig.Start();
    auto* ball = rig.world.CreateGameObject("Shot");
    // Level with the middle of the spine's capsule and 1 m to its side, so the shot flies straight
    // along −x into it.
    ball->transform()->SetPosition({1, 1.45f, 0});
    auto* rb = ball->AddComponent<engine::Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetMass(0.1f);
    ball->AddComponent<engine::SphereCollider>()->SetRadius(0.03f);
    if (isProjectile) ball->AddComponent<game::Projectile>()->ManualStart(25);
    // A handle turns empty when its object is destroyed, which lets the test ask later whether the
    // shot is gone.
    engine::Handle<engine::GameObject> shot(ball);
    // At 20 m/s the ball moves about 0.17 m a step, slightly more than the 0.16 m thickness of the
    // capsule. Continuous detection catches it at the surface, which the contact point check
    // relies on.
    rb->SetCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousDynamic);
    rb->SetVelocity({-20, 0, 0});
    float pushAfterHit = 0;
    for (int i = 0; i < 12; ++i) {
      rig.physics.Simulate(kStep);
      // Read in the very step the hit arrives, before the joint to the pinned hip can slow the
      // spine in later steps.
      if (!rig.enemy->hits.empty() && pushAfterHit == 0) pushAfterHit = rig.spineBody->velocity().x;
      rig.world.Frame(0);  // a projectile that hit is gone at the end of its frame
    }
    if (!isProjectile) {
      // Twelve steps without an obstacle would carry the ball 2 m, from 1 to −1, so a larger x
      // means something stopped it. The ball may be read here because only the projectile is
      // destroyed on a hit.
      EXPECT_TRUE(ball->transform()->position().x > -1);  // it bounced off
      EXPECT_TRUE(rig.enemy->hits.empty());
      EXPECT_FLOAT_EQ(rig.spine->CurrentHealth(), 100);
      continue;
    }
    ASSERT_EQ(rig.enemy->hits.size(), 1u);
    const HitInfo& hit = rig.enemy->hits[0];
    EXPECT_FLOAT_EQ(rig.enemy->damages[0], 25);
    EXPECT_FLOAT_EQ(rig.spine->CurrentHealth(), 75);
    EXPECT_EQ(hit.PartType, PartType::Body);
    EXPECT_TRUE(hit.ByWeapon);
    EXPECT_EQ(rig.enemy->hitters[0], rb);
    EXPECT_FALSE(shot);  // the projectile is spent
    EXPECT_GT(hit.ImpactForce, 0);
    EXPECT_NEAR(hit.Direction.magnitude(), 1, 1e-4);
    EXPECT_NEAR(hit.Point.x, 0.08f, 0.02f);  // on the capsule's surface facing the shot
    // Weakened by the new health.
    EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 750);
    // Knocked away from the shot: 10 × 25 N·s along the contact normal (−x) on 4 kg.
    EXPECT_NEAR(pushAfterHit, -62.5f, 2.0f);
  }
}

// ---- body ----

TEST(ActiveRagdollTest, LiftAndCentringForcesFollowThePidTerms) {
  struct Case {
    const char* name;
    Vector3 animatedOffset;  // of the animated hip from the physics hip
    float wantUp;            // N on the first step
    float wantXZ;
  };
  // Defaults: target 10, up P 10 I 1 D 2; xz P 10 I 1 D 2; the first step's
  // derivative is gain·e/dt.
  const float dt = kStep;
  // For an error of 0.1 m upward the terms are 10 + 1 + 0.1 + 2 · 0.1 · 120 = 35.1 N. For the
  // sideways row the error is √(0.3² + 0.4²) = 0.5 m, giving 5 + 0.5 + 120 = 125.5 N. The integral
  // term adds the plain error, not error times dt.
  const Case cases[] = {
      {"together", {0, 0, 0}, 10, 0},
      {"animated higher", {0, 0.1f, 0}, 10 + 10 * 0.1f + 1 * 0.1f + 2 * 0.1f / dt, 0},
      {"animated aside", {0.3f, 0, 0.4f}, 10, 10 * 0.5f + 1 * 0.5f + 2 * 0.5f / dt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoBoneBody rig;
    rig.spineBody->SetKinematic(true);  // only the hip takes the forces
    // With the joint on, the pinned spine would hold the hip back and the velocity would no longer
    // show the whole force.
    rig.joint->SetEnabled(false);
    rig.animHip->transform()->SetLocalPosition(Vector3(0, 1, 0) + c.animatedOffset);
    rig.Start();
    rig.Step();
    Vector3 v = rig.hipBody->velocity();
    // Δv = F·dt/m with m = 4 kg.
    EXPECT_NEAR(v.y * 4 / dt, c.wantUp, c.wantUp * 1e-3f + 1e-3f);
    float xz = std::sqrt(v.x * v.x + v.z * v.z) * 4 / dt;
    EXPECT_NEAR(xz, c.wantXZ, c.wantXZ * 1e-3f + 1e-3f);
    if (c.wantXZ > 0) {
      // The force must point along the offset, so the ratio is 0.3 / 0.4 = 0.75. Rows without a
      // sideways force are skipped, as they would divide zero by zero.
      EXPECT_NEAR(v.x / v.z, 0.75f, 1e-3f);  // along the offset
    }
  }
}

TEST(ActiveRagdollTest, ErrorSumsNeverResetAndAlignedRootsStillLiftByTheSum) {
  TwoBoneBody rig;
  rig.spineBody->SetKinematic(true);
  rig.joint->SetEnabled(false);
  rig.hipBody->SetKinematic(true);  // hold the gap fixed
  rig.animHip->transform()->SetLocalPosition({0, 1.2f, 0});
  rig.Start();
  // The gap of 0.2 is added once per step without being scaled by time, so three steps give 0.6. A
  // different step rate would change how fast the sum grows.
  rig.Step(3);
  EXPECT_NEAR(rig.body->UpForceSumError(), 0.6f, 1e-5f);
  // The roots meet; the sum stays, so the lift is target + I·sum.
  rig.hipBody->SetKinematic(false);
  rig.hipBody->transform()->SetLocalPosition({0, 1.2f, 0});
  // Cleared so that the velocity after the next step comes from that step's force alone.
  rig.hipBody->SetVelocity({});
  rig.Step();
  EXPECT_NEAR(rig.body->UpForceSumError(), 0.6f, 1e-4f);
  // That step's derivative is 2·(0 − 0.2)/dt; the velocity shows the whole force.
  float force = rig.hipBody->velocity().y * 4 / kStep;
  // Works out to 10 + 0.6 − 48 = −37.4 N: closing the gap in one step makes the derivative
  // outweigh the lift, and the hip is pushed down for that step.
  EXPECT_NEAR(force, 10 + 0.6f + 2 * (0 - 0.2f) / kStep, 0.5f);
}

TEST(ActiveRagdollTest, APassiveBodyDoesNothingUntilEnabled) {
  TwoBoneBody rig(false, /*enableOnStart=*/false);
  // The animated pose is turned and raised before Start, so a body that was driving would have
  // both a joint target to change and a gap to close.
  rig.animSpine->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 30));
  rig.animHip->transform()->SetLocalPosition({0, 1.5f, 0});
  rig.Start();
  // Saved after Start, so the comparison covers only what the ten passive steps do.
  Quaternion target = rig.joint->targetRotation();
  rig.Step(10);
  EXPECT_EQ(rig.hipBody->velocity(), Vector3());
  EXPECT_EQ(rig.joint->targetRotation(), target);
  EXPECT_FALSE(rig.body->IsEnabledSync());
  rig.body->Enable();
  rig.Step();
  EXPECT_GT(rig.hipBody->velocity().y, 0);
  // The first enabled step already syncs: the spine's 30 degrees arrive at the joint as −30.
  EXPECT_LT(DegreesBetween(rig.joint->targetRotation(), Quaternion::Euler(0, 0, -30)), 1e-3f);
}

TEST(ActiveRagdollTest, LettingGoAtOnceSlackensOnTheNextFrame) {
  TwoBoneBody rig;
  rig.world.time().fixedDeltaTime = 1.0f;
  rig.Start();
  // Sideways control stops and the drag rises to its floors within the call. Sync, lift and joint
  // drives are let go one frame later, so code that runs right after Disable still sees them on.
  rig.body->Disable(0);
  EXPECT_FALSE(rig.body->IsEnabledXZPid());
  EXPECT_TRUE(rig.body->IsEnabledSync());
  EXPECT_TRUE(rig.body->IsEnabledUpPid());
  EXPECT_FLOAT_EQ(rig.spineBody->drag(), 1);
  EXPECT_FLOAT_EQ(rig.spineBody->angularDrag(), 0.1f);
  EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 1000);
  rig.world.Frame(0.02f);
  EXPECT_FALSE(rig.body->IsEnabledSync());
  EXPECT_FALSE(rig.body->IsEnabledUpPid());
  EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
  EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionDamper, 0);
  // A zero ramp never touches the gains.
  EXPECT_FLOAT_EQ(rig.body->targetUpForce, 10);
  EXPECT_FLOAT_EQ(rig.body->upForceP, 10);
  EXPECT_FLOAT_EQ(rig.body->xzForceP, 10);
}

TEST(ActiveRagdollTest, LettingGoOverASecondFadesTheLiftThenSlackens) {
  TwoBoneBody rig;
  rig.world.time().fixedDeltaTime = 1.0f;
  rig.Start();
  // Gives the world a frame delta of 0.1 before the call, since the first pass of the ramp adds
  // that delta to its clock.
  rig.world.Frame(0.1f);
  // The second is used in two halves: the lift fades during the first 0.5 s, while sync and the
  // joint drives hold on until the time is up.
  rig.body->Disable(1);
  float lastUp = rig.body->targetUpForce;
  for (int frame = 1; frame <= 5; ++frame) {
    rig.world.Frame(0.1f);
    // After this frame's pass t was frame·0.1 − 0.1 + ... : the value written is 10·(1 − t/0.5).
    float t = 0.1f * frame;
    // The frames give 8, 6, 4 and 2. The fifth falls on t = 0.5, where rounding decides whether
    // the ramp writes once more, so the small margin leaves it out.
    if (t < 0.5f - 1e-4f) {
      EXPECT_NEAR(rig.body->targetUpForce, 10 * (1 - t / 0.5f), 1e-3f) << "frame " << frame;
      EXPECT_FLOAT_EQ(rig.body->upForceP, rig.body->targetUpForce);
    }
    EXPECT_LE(rig.body->targetUpForce, lastUp);
    lastUp = rig.body->targetUpForce;
  }
  // The ramp writes no final value: the last one is just above zero.
  EXPECT_GT(rig.body->targetUpForce, 0);
  // Leaves room for the 2 written at t = 0.4 to be the last value.
  EXPECT_LT(rig.body->targetUpForce, 2.5f);
  EXPECT_TRUE(rig.body->IsEnabledSync());
  EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 1000);
  // Runs past the full second, after which the drives must be slack.
  for (int frame = 0; frame < 6; ++frame) rig.world.Frame(0.1f);
  EXPECT_FALSE(rig.body->IsEnabledSync());
  EXPECT_FLOAT_EQ(rig.joint->slerpDrive().positionSpring, 0);
  // The fade leaves the sideways gain as it was, unlike the upward one.
  EXPECT_FLOAT_EQ(rig.body->xzForceP, 10);
}

TEST(ActiveRagdollTest, ARigThatCannotWorkIsReportedByBoneAndNeverSteps) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one breaks a
    // single thing in an otherwise working rig.
    void (*spoil)(TwoBoneBody&);
    const char* message;
  };
  const Case cases[] = {
      {"short physics list", [](TwoBoneBody& r) { r.body->physicsRagdollParts.pop_back(); },
       "the part lists differ in length (2 animated and 1 physics parts)"},
      {"root without a body", [](TwoBoneBody& r) { engine::DestroyImmediate(r.hipBody); },
       "the bone \"Hip\" (the physics root) has no rigid body"},
      {"joint to the world", [](TwoBoneBody& r) { r.joint->SetConnectedBody(nullptr); },
       "the bone \"Spine\" has a joint with no connected body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoBoneBody rig;
    // Must come before Start, which is where the rig is checked. In the row that destroys the
    // hip's rigid body, rig.hipBody points at a dead component from here on and must not be used.
    c.spoil(rig);
    engine::LogCounter log;
    rig.Start();
    EXPECT_TRUE(log.Saw(c.message)) << log.Last();
    EXPECT_TRUE(log.Saw("the body \"Enemy\" cannot work"));
    // Opens a gap of 1 m that a working body would add to its sum on each of the three steps, so a
    // sum of exactly 0 shows that the update never got that far.
    rig.animHip->transform()->SetLocalPosition({0, 2, 0});
    rig.Step(3);  // nothing is driven, nothing crashes
    EXPECT_EQ(rig.body->UpForceSumError(), 0);
  }
}

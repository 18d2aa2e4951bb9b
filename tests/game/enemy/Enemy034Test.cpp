/*
 * Checks the self-driven enemy and its body parts, mostly on a small figure that Rig builds in
 * code. A test sends hits straight to the enemy through Rig::Hit, advances time with Rig::Run or
 * single world frames, and then reads back health, joint springs, eye transforms, busy sound
 * channels and recorded deaths. The part tests replace the enemy with one that logs its calls, or
 * use bare parts with no enemy. The last tests check the registered field names and a copy of the
 * shipped template. The resource root is global state, so whatever changes it also saves and
 * restores it.
 */
#include "game/enemy/Enemy034.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/core/Type.h"
#include "framework/sound/Channel.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundPlayer.h"
#include "game/camera/CameraController.h"
#include "game/combat/HitInfo.h"
#include "game/props/Mover.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using game::Enemy034;
using game::EnemyPart034;
using game::HitInfo;
using game::PartType;

namespace {

constexpr float kStep = 1.0f / 120.0f;

// A small self-driven figure built in code: a root, a neck and a head on both
// copies, two eyes with pupils on the physics head, its three sound players,
// a mover, and a camera in front of it.
struct Rig {
  std::string savedRoot = engine::Resources::Root();
  engine::World world;
  Enemy034* enemy = nullptr;
  GameObject* camera = nullptr;
  EnemyPart034* animRoot = nullptr;
  EnemyPart034* animNeck = nullptr;
  EnemyPart034* physRoot = nullptr;
  EnemyPart034* physNeck = nullptr;
  EnemyPart034* physHead = nullptr;
  // Filled together, so eyes[i] is the parent of pupils[i].
  std::vector<GameObject*> eyes, pupils;
  Zorvane::SoundManager* sound = nullptr;
  game::Mover* mover = nullptr;
  // One entry for each time the death handler runs, so its size also shows whether a death was
  // reported twice.
  std::vector<std::string> deaths;

  struct Options {
    bool eyes = true;
    bool sounds = true;
    bool lookAtCamera = false;
  };

  // Options{} is evaluated inside a constructor definition, where the enclosing class counts as
  // complete, so the nested default initializers can be used. Some compilers reject the same
  // expression as a default argument.
  Rig() : Rig(Options{}) {}
  explicit Rig(Options o) {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    sound = world.CreateGameObject("Sound")->AddComponent<Zorvane::SoundManager>();
    sound->assetRootPath = "Sounds";
    // The sound manager gets its path and is started before the enemy exists, so it is ready when
    // hits ask for sounds.
    sound->ManualStart();
    camera = world.CreateGameObject("Camera");
    camera->transform()->SetPosition({0, 3, 10});
    auto* controller = camera->AddComponent<game::CameraController016>();

    GameObject* root = world.CreateGameObject("Enemy");
    mover = root->AddComponent<game::Mover>();
    mover->toPlayer = false;
    GameObject* animated = world.CreateGameObject("Animated", root->transform());
    // Both copies are built hip, neck, head under the same names. The start test expects the two
    // part lists to match index by index, so a bone added to one copy must be added to the other
    // at the same place.
    animRoot = Bone(animated, "Hip", {0, 1, 0}, false, 0);
    animNeck = Bone(animRoot->gameObject(), "Neck", {0, 0.4f, 0}, false, 0);
    Bone(animNeck->gameObject(), "Head", {0, 0.3f, 0}, false, 0);
    GameObject* physics = world.CreateGameObject("Physics", root->transform());
    // A spring of 0 gives the hip a rigidbody but no joint, so no joint drive holds it; its pull
    // toward the animated hip is what the position test looks at.
    physRoot = Bone(physics, "Hip", {0, 1, 0}, true, 0);
    // The neck and head get different springs, 1000 and 400, so that after a hit halves the
    // ceilings to 500 and 200, one joint reaches its cap while the other is still growing.
    physNeck = Bone(physRoot->gameObject(), "Neck", {0, 0.4f, 0}, true, 1000);
    physHead = Bone(physNeck->gameObject(), "Head", {0, 0.3f, 0}, true, 400);
    // Bone marks each part as Body, so the head has to be changed afterwards.
    physHead->partType = PartType::Head;

    enemy = root->AddComponent<Enemy034>();
    enemy->animatedRoot = animRoot;
    enemy->physicsRoot = physRoot;
    enemy->physicsParts.hips = physRoot;
    // The neck doubles as the spine, which is why the head-shot test looks for the push on
    // physNeck.
    enemy->physicsParts.spine = physNeck;
    enemy->physicsParts.head = physHead;
    enemy->lookAtCamera = o.lookAtCamera;
    if (o.eyes) {
      for (float x : {-0.1f, 0.1f}) {
        GameObject* eye = world.CreateGameObject("Eye", physHead->transform());
        eye->transform()->SetLocalPosition({x, 0, 0.2f});
        // These scales and the pupil's offset and scale below are the rest pose that the eye tests
        // compare against; change them together with those expectations.
        eye->transform()->SetLocalScale({0.08f, 0.09f, 0.04f});
        GameObject* pupil = world.CreateGameObject("Pupil", eye->transform());
        pupil->transform()->SetLocalPosition({0, 0, 0.35f});
        pupil->transform()->SetLocalScale({0.5f, 0.55f, 0.5f});
        eyes.push_back(eye);
        pupils.push_back(pupil);
        enemy->eyes.emplace_back(eye);
      }
    }
    if (o.sounds) {
      enemy->deathVoice = Player(root, "Enemy_Death");
      enemy->hitSound = Player(root, "Hit_Body");
      enemy->headshotSound = Player(root, "HeadShot_Ding");
    }
    game::EnemyData data;
    data.MainCamera = controller;
    // The handler writes through this, so the recorded text lands in this Rig. The number is the
    // integer value of the part type in the hit that killed.
    data.OnDead.Add([this](const HitInfo& h) { deaths.push_back("dead by " + std::to_string(int(h.PartType))); });
    // Starting comes last because the parts, eyes, sounds and death handler must be in place by
    // then; the start pairs the parts, turns the neck and reports missing pieces.
    enemy->ManualStart(data);
  }
  ~Rig() { engine::Resources::SetRoot(savedRoot); }

  // Makes one bone under the given parent. With physics it gets a 5 kg body, and with a positive
  // spring also a joint to the parent's rigidbody, so a jointed bone's parent must have been built
  // with physics first.
  EnemyPart034* Bone(GameObject* parent, const char* name, Vector3 at, bool physics, float spring) {
    GameObject* go = world.CreateGameObject(name, parent->transform());
    go->transform()->SetLocalPosition(at);
    if (physics) {
      auto* body = go->AddComponent<engine::Rigidbody>();
      body->SetMass(5);
      if (spring > 0) {
        auto* joint = go->AddComponent<engine::ConfigurableJoint>();
        joint->SetConnectedBody(parent->GetComponent<engine::Rigidbody>());
        engine::JointDrive drive;
        drive.positionSpring = spring;
        drive.positionDamper = 20;
        drive.maximumForce = 5000;
        joint->SetSlerpDrive(drive);
      }
    }
    auto* part = go->AddComponent<EnemyPart034>();
    part->partType = PartType::Body;
    return part;
  }

  // Adds a child object named after the clip, with a player in manual mode holding just that clip,
  // and returns a handle to it for the enemy's sound fields.
  engine::Handle<Zorvane::SoundPlayer> Player(GameObject* root, const char* clip) {
    auto* p = world.CreateGameObject(clip, root->transform())->AddComponent<Zorvane::SoundPlayer>();
    p->manual = true;
    p->clipNames = {clip};
    return engine::Handle<Zorvane::SoundPlayer>(p);
  }

  // Calls the enemy directly instead of going through a part, so the part type here is simply what
  // the hit claims and need not match any bone.
  void Hit(float damage, PartType part = PartType::Body, Vector3 direction = {0, 0, -1}) {
    HitInfo h;
    h.PartType = part;
    h.Direction = direction;
    h.ByWeapon = true;
    enemy->OnReceiveDamage(damage, h);
  }

  // Frames of the level's order: fixed steps first, then the per-frame call.
  void Run(float seconds) {
    // Rounds to the nearest whole step: 1 second is 120 frames, and a duration of kStep is one
    // frame.
    const int frames = static_cast<int>(seconds / kStep + 0.5f);
    for (int i = 0; i < frames; ++i) {
      enemy->ManualFixedUpdate(kStep, false, {});
      engine::PhysicsScene::Main()->Simulate(kStep);
      world.Frame(kStep);
      enemy->ManualUpdate(kStep);
    }
  }

  // Names of the clips on busy channels, sorted so that comparisons do not depend on which channel
  // each sound was given.
  std::vector<std::string> Sounds() const {
    std::vector<std::string> out;
    for (const auto& channel : sound->SeChannels()) {
      if (channel->Busy()) out.push_back(channel->ClipName());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Live spring strengths in the order neck, head; MaxSprings uses the same order for the ceilings
  // they grow back to.
  std::vector<float> Springs() const {
    return {physNeck->Joint->slerpDrive().positionSpring, physHead->Joint->slerpDrive().positionSpring};
  }
  std::vector<float> MaxSprings() const { return {physNeck->maxSpring, physHead->maxSpring}; }
};

}  // namespace

TEST(Enemy034Test, StartPairsThePartsAndTakesFullHealthAndTheEyesRestPose) {
  // Created before the Rig so that errors logged while the enemy starts are counted too.
  engine::LogCounter log;
  Rig r;
  ASSERT_EQ(r.enemy->AnimatedParts().size(), 3u);
  ASSERT_EQ(r.enemy->PhysicsParts().size(), 3u);
  EXPECT_EQ(r.enemy->PhysicsParts()[1].get(), r.physNeck);
  EXPECT_EQ(r.enemy->AnimatedParts()[1].get(), r.animNeck);
  EXPECT_EQ(r.physNeck->Enemy.get(), r.enemy);
  EXPECT_EQ(r.animNeck->Root.get(), r.enemy->transform());
  // The ceiling starts out equal to the spring that Bone set on the joint's drive.
  EXPECT_FLOAT_EQ(r.physNeck->maxSpring, 1000);
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 100);
  EXPECT_TRUE(r.enemy->IsAlive());
  EXPECT_TRUE(r.enemy->IsBlinking());
  EXPECT_TRUE(r.enemy->IsMovingPupils());
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

// Parts come back in their fixed order, whatever order the fields were set in.
TEST(Enemy034Test, PartsArrayKeepsItsOrder) {
  Rig r;
  Enemy034::Parts p;
  // The position of a field in this table is the index its part must have in parts(). Each field
  // gets its own object, so two swapped entries would show up as a mismatch.
  std::vector<engine::Handle<EnemyPart034>*> fields = {
      &p.head, &p.spine, &p.hips, &p.leftArm, &p.leftForearm, &p.rightArm, &p.rightForearm,
      &p.leftUpperLeg, &p.leftLowerLeg, &p.rightUpperLeg, &p.rightLowerLeg};
  std::vector<EnemyPart034*> made;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    made.push_back(r.world.CreateGameObject("P" + std::to_string(i))->AddComponent<EnemyPart034>());
    *fields[i] = made.back();
  }
  const auto parts = p.parts();
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(parts[i], made[i]) << i;
  // The named getters are checked against the same indices: hips at 2, left forearm at 4, right
  // lower leg at 10.
  EXPECT_EQ(p.Hip(), made[2]);
  EXPECT_EQ(p.LeftForearm(), made[4]);
  EXPECT_EQ(p.RightLowerLeg(), made[10]);
}

TEST(Enemy034Test, ABodyHitSlackensEveryJointThenSpringsAndHealthGrowBackToLowerCeilings) {
  Rig r;
  r.Hit(30);
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 70);
  // The ceiling drops by half the damage, 100 − 15 = 85, while current health drops by all of it
  // to 70.
  EXPECT_FLOAT_EQ(r.enemy->maxHealth, 85);
  EXPECT_EQ(r.Springs(), (std::vector<float>{0, 0}));
  EXPECT_EQ(r.MaxSprings(), (std::vector<float>{500, 200}));
  // Only the spring of the drive is changed by a hit; damper and maximum force must come through
  // unaltered.
  EXPECT_FLOAT_EQ(r.physNeck->Joint->slerpDrive().positionDamper, 20);
  EXPECT_FLOAT_EQ(r.physNeck->Joint->slerpDrive().maximumForce, 5000);
  EXPECT_FALSE(r.enemy->IsDying());

  r.Run(1);
  EXPECT_NEAR(r.Springs()[0], 100, 0.5f);  // 100 a second
  EXPECT_NEAR(r.Springs()[1], 100, 0.5f);
  // Healing runs at 10 a second, so 70 becomes 80 after the first second.
  EXPECT_NEAR(r.enemy->CurrentHealth, 80, 0.05f);
  r.Run(2);
  EXPECT_NEAR(r.Springs()[0], 300, 0.5f);
  EXPECT_FLOAT_EQ(r.Springs()[1], 200);  // capped at its halved ceiling
  // Three seconds of healing would give 100, but the lowered ceiling stops it at 85.
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 85);
  r.Run(3);
  // After 6 seconds in all, 100 a second would give 600; the halved ceiling holds the neck at 500.
  EXPECT_FLOAT_EQ(r.Springs()[0], 500);
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 85);
}

TEST(Enemy034Test, TwoHitsDyingDependsOnHowMuchItHealedBetween) {
  struct Case {
    float gap;
    float afterFirst, beforeSecond, afterSecond;
    bool dying;
  };
  // In the first row 100 − 40 = 60, 0.3 seconds of healing adds 3, and 63 − 45 = 18, which is
  // dying. In the second a full second adds 10, and 70 − 45 = 25, which is not. Neither reaches
  // the ceiling of 80 left by the first hit, so the gap alone decides.
  const Case cases[] = {
      {0.3f, 60, 63, 18, true},
      {1.0f, 60, 70, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Rig r;
    // Set moving first, so the later check shows that dying stops the mover while a hit that is
    // merely survived does not.
    r.mover->Move(r.camera->transform());
    r.Hit(40);
    EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, c.afterFirst);
    // Heals in slices of 0.05 seconds without running frames, so health is the only thing that
    // time changes here.
    for (int i = 0; i < static_cast<int>(c.gap / 0.05f + 0.5f); ++i) r.enemy->Heal(0.05f);
    EXPECT_NEAR(r.enemy->CurrentHealth, c.beforeSecond, 1e-4f);
    r.Hit(45);
    EXPECT_NEAR(r.enemy->CurrentHealth, c.afterSecond, 1e-4f);
    EXPECT_EQ(r.enemy->IsDying(), c.dying);
    EXPECT_EQ(r.mover->IsMoving(), !c.dying);
    engine::AnimationClip* dying = r.enemy->OverrideController ? r.enemy->OverrideController->Get("Dying") : nullptr;
    // Rig assigns no dying clip, so the comparison is written to hold with or without one: if
    // dyingClip is null both sides are false.
    EXPECT_EQ(dying != nullptr && dying == r.enemy->dyingClip.get(), c.dying && r.enemy->dyingClip);
    EXPECT_TRUE(r.enemy->IsAlive());
    EXPECT_TRUE(r.deaths.empty());
  }
}

TEST(Enemy034Test, AHeadHitKillsAtOncePushesTheSpineAndPlaysItsSounds) {
  Rig r;
  r.mover->Move(r.camera->transform());
  r.Run(kStep);  // the bodies join the physics scene
  // Taken after one step, when gravity may already have given the spine some speed; subtracting it
  // leaves the change made by the hit.
  const Vector3 before = r.physNeck->Rigidbody->velocity();
  // One damage out of 100 health is enough, since a head hit kills whatever the amount.
  r.Hit(1, PartType::Head, {0, 0, -1});
  EXPECT_FALSE(r.enemy->IsAlive());
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 0);
  EXPECT_EQ(r.deaths, (std::vector<std::string>{"dead by 0"}));
  // −250 × direction on a 5 kg spine.
  const Vector3 dv = r.physNeck->Rigidbody->velocity() - before;
  // The direction is −1 along z, so the impulse is +250, and 250 / 5 kg gives 50.
  EXPECT_NEAR(dv.z, 50, 0.01f);
  EXPECT_EQ(r.Sounds(), (std::vector<std::string>{"Enemy_Death", "HeadShot_Ding", "Hit_Body"}));
  EXPECT_FALSE(r.mover->IsMoving());
  // Dead: no healing, no more damage, no drive, eyes at rest.
  EXPECT_FALSE(r.enemy->IsBlinking());
  EXPECT_FALSE(r.enemy->IsMovingPupils());
  EXPECT_FALSE(r.enemy->IsShrinkingPupils());
  for (GameObject* p : r.pupils) EXPECT_EQ(p->transform()->localScale(), Vector3(0.5f, 0.55f, 0.5f));
  // A hit on a dead enemy must be ignored; a second entry in deaths would show that it was not.
  r.Hit(30);
  r.Run(0.5f);
  EXPECT_FLOAT_EQ(r.enemy->CurrentHealth, 0);
  // A living enemy would have regrown its springs to about 50 in this half second, so zeros show
  // that recovery stops with death.
  EXPECT_EQ(r.Springs(), (std::vector<float>{0, 0}));
  EXPECT_EQ(r.deaths.size(), 1u);
}

TEST(Enemy034Test, ABodyHitPlaysOnlyTheHitSoundAndAKillAlsoTheVoice) {
  Rig r;
  r.Hit(10);
  EXPECT_EQ(r.Sounds(), (std::vector<std::string>{"Hit_Body"}));
  // Silences the first hit, so that the next list holds only what the killing hit started.
  r.sound->StopAllSe();
  r.Hit(200, PartType::LeftLeg);
  EXPECT_EQ(r.Sounds(), (std::vector<std::string>{"Enemy_Death", "Hit_Body"}));
  EXPECT_EQ(r.deaths, (std::vector<std::string>{"dead by 6"}));
}

TEST(Enemy034Test, EyesBlinkPupilsWanderAndAHitShrinksThemForAWhile) {
  Rig r;
  // With the minimum equal to the maximum, the random waits become fixed at 0.5 seconds for
  // blinking and 0.3 for the pupils.
  r.enemy->blinkMinInterval = r.enemy->blinkMaxInterval = 0.5f;
  r.enemy->eyeMoveMinInterval = r.enemy->eyeMoveMaxInterval = 0.3f;
  // Restart the eye routines with these intervals.
  r.Hit(0.001f);
  // Lets the shrunken-pupil time from the tiny hit run out, after which blinking and pupil
  // movement start again.
  r.world.Frame(0.25f);
  bool closed = false;
  bool moved = false;
  // Up to 1.2 seconds in steps of 0.01: long enough to pass both intervals, and fine enough to
  // catch the short moment when the eyes are shut.
  for (int i = 0; i < 120 && !(closed && moved); ++i) {
    r.world.Frame(0.01f);
    const Vector3 s = r.eyes[0]->transform()->localScale();
    if (s.y == Enemy034::kClosedEyeScale) {
      closed = true;
      // A blink squashes the eye in y only; the width keeps its rest value.
      EXPECT_FLOAT_EQ(s.x, 0.08f);
      EXPECT_EQ(r.eyes[1]->transform()->localScale().y, Enemy034::kClosedEyeScale);
    }
    const Vector3 p = r.pupils[0]->transform()->localPosition();
    if (p.x != 0 || p.y != 0) {
      moved = true;
      // The pupil moves by a fixed distance of 0.1 in the plane of the eye, its depth unchanged,
      // and both pupils get the same offset so that they look the same way.
      EXPECT_NEAR(engine::Vector2(p.x, p.y).magnitude(), 0.1f, 1e-4f);
      EXPECT_FLOAT_EQ(p.z, 0.35f);
      EXPECT_EQ(r.pupils[1]->transform()->localPosition(), p);
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(moved);

  // This hit may land while the eyes are shut or the pupils are off centre, so the checks below
  // also show that stopping those routines restores the open eye and the centred pupil.
  r.Hit(1);
  EXPECT_TRUE(r.enemy->IsShrinkingPupils());
  EXPECT_FALSE(r.enemy->IsBlinking());
  EXPECT_FALSE(r.enemy->IsMovingPupils());
  for (GameObject* p : r.pupils) EXPECT_EQ(p->transform()->localScale(), Vector3::one() * 0.35f);
  EXPECT_EQ(r.eyes[0]->transform()->localScale(), Vector3(0.08f, 0.09f, 0.04f));  // blink stopped open
  EXPECT_EQ(r.pupils[0]->transform()->localPosition(), Vector3(0, 0, 0.35f));
  r.Hit(1);  // a second hit while shrunk does not start another
  r.world.Frame(0.25f);
  EXPECT_FALSE(r.enemy->IsShrinkingPupils());
  EXPECT_TRUE(r.enemy->IsBlinking());
  EXPECT_TRUE(r.enemy->IsMovingPupils());
  // The pupils return to the scale they had when the enemy started, not to a uniform one.
  for (GameObject* p : r.pupils) EXPECT_EQ(p->transform()->localScale(), Vector3(0.5f, 0.55f, 0.5f));
}

TEST(Enemy034Test, TheNeckTurnsHalfwayToTheCameraAtStartAndEachStepOnlyWhenAsked) {
  for (bool every : {false, true}) {
    SCOPED_TRACE(every);
    Rig r({.lookAtCamera = every});
    engine::Transform* neck = r.physNeck->transform();
    const Quaternion facing = Quaternion::LookRotation(r.camera->transform()->position() - neck->position());
    // The neck starts unrotated, so the angle from identity to the facing rotation is the whole
    // turn it would need.
    const float full = Quaternion::Angle(Quaternion::identity(), facing);
    EXPECT_NEAR(Quaternion::Angle(neck->rotation(), facing), full * 0.5f, 0.05f);
    const Quaternion afterStart = neck->rotation();
    // Called without a physics step, so any change in the neck's rotation comes from the enemy
    // itself.
    r.enemy->ManualFixedUpdate(kStep, false, {});
    const float left = Quaternion::Angle(neck->rotation(), facing);
    if (every) {
      // Each turn halves what is left: half remains after the start and a quarter after one step.
      EXPECT_NEAR(left, full * 0.25f, 0.05f);
    } else {
      EXPECT_LT(Quaternion::Angle(neck->rotation(), afterStart), 1e-3f);
    }
  }
}

TEST(Enemy034Test, PhysicsRootIsPulledTowardTheAnimatedRoot) {
  Rig r;
  r.animRoot->transform()->SetLocalPosition({0, 1, 2});  // the pose walked forward
  // Gravity is switched off on all three bodies so that falling plays no part in the velocity
  // checked below.
  r.physRoot->Rigidbody->SetUseGravity(false);
  r.physNeck->Rigidbody->SetUseGravity(false);
  r.physHead->Rigidbody->SetUseGravity(false);
  r.Run(0.25f);
  EXPECT_GT(r.physRoot->Rigidbody->velocity().z, 0.01f);
  // The physics root lags the pose by 2 units along z, and that error builds up in the
  // controller's integral term.
  EXPECT_GT(r.enemy->positionPid.Integral(), 0);
}

TEST(Enemy034Test, MissingEyesAndSoundsAreReportedAndHitsStillWork) {
  engine::LogCounter log;
  Rig r({.eyes = false, .sounds = false});
  // The complete rig starts without errors, so both come from the pieces left out. Four things are
  // absent, the eyes and three sound players, yet the total is two.
  EXPECT_EQ(log.Errors(), 2) << log.Last();
  EXPECT_FALSE(r.enemy->IsBlinking());
  r.Hit(10);
  EXPECT_FALSE(r.enemy->IsShrinkingPupils());
  r.Hit(10, PartType::Head);
  EXPECT_FALSE(r.enemy->IsAlive());
  EXPECT_EQ(r.deaths.size(), 1u);
  EXPECT_TRUE(r.Sounds().empty());
}

// ---- the part -------------------------------------------------------------------

namespace {

// An enemy that only records what its parts tell it: the calls in order, with damage and the
// target's x cut to whole numbers, and a copy of the last hit.
class Enemy034CallLog : public game::EnemyBase {
  ZV_TYPE(Enemy034CallLog, game::EnemyBase)

 public:
  std::vector<std::string> calls;
  HitInfo last;
  void OnReceiveDamage(float damage, const HitInfo& h) override {
    calls.push_back("damage " + std::to_string(static_cast<int>(damage)));
    last = h;
  }
  void LookAtCamera() override { calls.push_back("camera"); }
  void LookAtTarget(Vector3 p) override { calls.push_back("target " + std::to_string(static_cast<int>(p.x))); }
};
ZV_DEFINE_TYPE(Enemy034CallLog)
void Enemy034CallLog::Describe(engine::Fields<Enemy034CallLog>&) {}

}  // namespace

TEST(EnemyPart034Test, ForwardsDamageAndAimingToItsEnemy) {
  engine::World world;
  GameObject* root = world.CreateGameObject("Enemy");
  auto* log = root->AddComponent<Enemy034CallLog>();
  auto* part = world.CreateGameObject("Arm", root->transform())->AddComponent<EnemyPart034>();
  part->partType = PartType::LeftArm;
  // The part gets its enemy here, which is where the calls below must arrive.
  part->ManualStart(root->transform(), log);
  HitInfo h;
  h.PartType = PartType::Hip;
  h.Point = {1, 2, 3};
  h.ByWeapon = true;
  // The count is static and shared by all parts, so other tests may already have raised it; only
  // the difference is meaningful.
  const long hitsBefore = game::ActiveRagdollPartBase::WeaponHits();
  // The hit says Hip while the part is a LeftArm: damage received this way must be passed on as it
  // came, without the part writing in its own type.
  part->ReceiveDamage(12, h);
  EXPECT_EQ(log->last.PartType, PartType::Hip);  // unchanged
  game::HitResult result;
  result.Position = {4, 5, 6};
  result.Impulse = {9, 9, 9};
  // A forced hit is built by the part: the result's position becomes the point and the part's own
  // type is filled in. The impulse is not carried over, so the direction stays zero.
  part->ForceDamage(7, result);
  EXPECT_EQ(log->last.Point, Vector3(4, 5, 6));
  EXPECT_EQ(log->last.PartType, PartType::LeftArm);
  EXPECT_EQ(log->last.Direction, Vector3());
  EXPECT_EQ(game::ActiveRagdollPartBase::WeaponHits(), hitsBefore + 1);  // the forced hit is no weapon's
  // Aiming at the body makes the enemy look at the given point, aiming at the head makes it look
  // at the camera, and so does the end of aiming.
  part->OnBeginAimed({3, 0, 0}, PartType::Body);
  part->OnBeginAimed({5, 0, 0}, PartType::Head);
  part->OnEndAimed();
  EXPECT_EQ(log->calls, (std::vector<std::string>{"damage 12", "damage 7", "target 3", "camera", "camera"}));
}

TEST(EnemyPart034Test, SyncDrivesTheJointOrCopiesTheRotation) {
  engine::World world;
  GameObject* parentBone = world.CreateGameObject("Parent");
  parentBone->AddComponent<engine::Rigidbody>();
  GameObject* jointed = world.CreateGameObject("Jointed", parentBone->transform());
  // The yaw of 30 degrees is the jointed bone's rest rotation, which goes into the expected joint
  // target below.
  jointed->transform()->SetLocalRotation(Quaternion::Euler(0, 30, 0));
  jointed->AddComponent<engine::Rigidbody>();
  jointed->AddComponent<engine::ConfigurableJoint>()->SetConnectedBody(parentBone->GetComponent<engine::Rigidbody>());
  auto* withJoint = jointed->AddComponent<EnemyPart034>();
  auto* free = world.CreateGameObject("Free")->AddComponent<EnemyPart034>();
  withJoint->ManualStart(nullptr, nullptr);
  free->ManualStart(nullptr, nullptr);
  GameObject* from = world.CreateGameObject("From");
  from->transform()->SetLocalRotation(Quaternion::Euler(20, 0, 0));
  withJoint->Sync(from->transform());
  free->Sync(from->transform());
  // A joint's target is relative to its rest rotation, so the pose is inverted and multiplied by
  // the rest rotation. Passing the pose straight through would turn the joint the wrong way.
  const Quaternion want = Quaternion::Inverse(Quaternion::Euler(20, 0, 0)) * Quaternion::Euler(0, 30, 0);
  EXPECT_LT(Quaternion::Angle(withJoint->Joint->targetRotation(), want), 1e-3f);
  // A jointed part leaves its transform alone and lets physics move it; the part without a joint
  // takes the local rotation directly.
  EXPECT_LT(Quaternion::Angle(jointed->transform()->localRotation(), Quaternion::Euler(0, 30, 0)), 1e-3f);
  EXPECT_LT(Quaternion::Angle(free->transform()->localRotation(), Quaternion::Euler(20, 0, 0)), 1e-3f);
  free->Sync(nullptr);  // nothing to copy from: left as it is
}

// ---- registration and the shipped template --------------------------------------

TEST(Enemy034FieldsTest, AssetKeysInDeclarationOrder) {
  std::vector<std::string> names;
  for (const engine::FieldInfo& f : Enemy034::StaticType().fields) names.push_back(f.name);
  const std::vector<std::string> own = {
      "maxHealth", "dyingHealth", "trueDamageRatio", "healSpeed", "defaultClip", "dyingClip",
      "blinkMinInterval", "blinkMaxInterval", "blinkDuration", "eyeMoveMinInterval", "eyeMoveMaxInterval",
      "eyeSmallDuration", "springRecoverySpeed", "springDamageRatio", "positionPid", "deathVoice", "hitSound",
      "headshotSound", "animatedRoot", "physicsRoot", "eyes", "lookAtCamera", "physicsParts"};
  // Compares the whole list, so a field that is added, renamed or moved also needs a change here.
  EXPECT_EQ(names, own);
  EXPECT_TRUE(EnemyPart034::StaticType().fields.empty());  // the shared part fields only
  EXPECT_TRUE(Enemy034::StaticType().IsA(game::EnemyBase::StaticType()));
  EXPECT_TRUE(EnemyPart034::StaticType().IsA(game::ActiveRagdollPartBase::StaticType()));
  const Enemy034 fresh;
  EXPECT_FLOAT_EQ(fresh.positionPid.p, 1);
  EXPECT_FLOAT_EQ(fresh.positionPid.i, 0.1f);
  EXPECT_FLOAT_EQ(fresh.positionPid.d, 0.2f);
  EXPECT_FALSE(fresh.lookAtCamera);
}

// A copy of the template points at its own bones, eyes and sound players.
TEST(Enemy034TemplateTest, CopiesReferToTheirOwnPieces) {
  const std::string saved = engine::Resources::Root();
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  engine::LayerMask::LoadSettings();
  {
    engine::World world;
    engine::LogCounter log;
    const GameObject* prefab = engine::Resources::LoadTemplate("Enemies/EnemySelfDriven");
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(log.Errors(), 0) << log.Last();
    GameObject* copy = engine::Instantiate(prefab, Vector3{}, Quaternion::identity());
    auto* e = copy->GetComponent<Enemy034>();
    ASSERT_NE(e, nullptr);
    const engine::Transform* root = copy->transform();
    // A null reference counts as outside, so these checks catch pieces that were lost in the copy
    // as well as ones still pointing at the template.
    auto inside = [root](const engine::Component* c) { return c && c->transform()->IsChildOf(root); };
    for (EnemyPart034* part : e->physicsParts.parts()) EXPECT_TRUE(inside(part));
    EXPECT_EQ(e->physicsParts.Head()->partType, PartType::Head);
    // Two separate fields refer to the same hip, and after copying they must still meet in one
    // object.
    EXPECT_EQ(e->physicsParts.Hip(), e->physicsRoot.get());
    EXPECT_TRUE(inside(e->animatedRoot.get()));
    EXPECT_TRUE(inside(e->deathVoice.get()));
    EXPECT_EQ(e->hitSound->clipNames, (std::vector<std::string>{"Hit_Body"}));
    EXPECT_TRUE(e->headshotSound->manual);
    ASSERT_EQ(e->eyes.size(), 2u);
    for (const auto& eye : e->eyes) {
      ASSERT_TRUE(eye);
      EXPECT_TRUE(eye->transform()->IsChildOf(e->physicsParts.Head()->transform()));
      EXPECT_EQ(eye->transform()->childCount(), 1);
    }
    game::EnemyData data;
    e->ManualStart(data);
    // The started list has 13 entries, while the Parts test above fills 11 named fields; do not
    // treat the two as the same set.
    EXPECT_EQ(e->PhysicsParts().size(), 13u);
    for (std::size_t k = 0; k < e->PhysicsParts().size(); ++k) {
      // Equal names at equal indices show that each physics bone is paired with its own animated
      // bone.
      EXPECT_EQ(e->PhysicsParts()[k]->gameObject()->name(), e->AnimatedParts()[k]->gameObject()->name());
    }
    EXPECT_EQ(log.Errors(), 0) << log.Last();
  }
  engine::Resources::SetRoot(saved);
}

// The reactive enemies against a body that only records what it is told.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraShake.h"
#include "game/enemy/Enemy016.h"
#include "game/enemy/Enemy017.h"
#include "game/enemy/EyeBlink.h"
#include "game/enemy/EyeMove.h"
#include "game/flow/LevelSetting.h"
#include "game/ragdoll/ActiveRagdollBase.h"
#include "game/ragdoll/LandingChecker.h"

using engine::GameObject;
using engine::Vector3;
using game::HitInfo;
using game::PartType;

namespace {

// Seconds per fixed step: 50 steps make one second, so the 500 steps used below are ten.
constexpr float kStep = 0.02f;

// Takes the place of a simulated ragdoll and moves nothing. Lists keep the arguments of repeated
// calls in order, so their size also tells how often a call was made; the counters and the look
// fields serve where order is not needed.
class RecordingBody : public game::ActiveRagdollBase {
 public:
  std::vector<bool> startLookFlags;
  std::vector<bool> updateLanding, fixedLanding;
  std::vector<float> disables;
  int scaredOff = 0, aimedOff = 0;
  bool looking = false;
  Vector3 lookAt;

  // Stores the owner and the damage flag in the base fields and notes the look flag. A list size
  // of 1 afterwards shows that the enemy started its body exactly once.
  void ManualStart(game::EnemyBase* enemy, bool fixLookAt, bool applyDamageByOther) override {
    Enemy = enemy;
    ApplyDamageByOther = applyDamageByOther;
    startLookFlags.push_back(fixLookAt);
  }
  void ManualUpdate(float, bool isLanding) override { updateLanding.push_back(isLanding); }
  void ManualFixedUpdate(float, bool isLanding) override { fixedLanding.push_back(isLanding); }
  void Disable(float duration) override { disables.push_back(duration); }
  // Keeps the latest request alone, which is enough to see whether the neck was still turning at
  // the end.
  void SetLookDirection(bool value, Vector3 point) override {
    looking = value;
    lookAt = point;
  }
  // Counts requests to switch off; a request to switch on leaves the number unchanged.
  void SetActiveScared(bool value) override { scaredOff += value ? 0 : 1; }
  void SetActiveLookAtAimedPoint(bool value) override { aimedOff += value ? 0 : 1; }
};

class RecordingCamera : public game::CameraController016 {
 public:
  int shakes = 0;
  // The override produces no camera motion, so a test can tell from the count whether a death
  // shook the camera.
  void GenerateImpulse(game::CameraShakeSetting) override { ++shakes; }
};

enum class Kind { E017, E019, E016, E2 };
const char* Name(Kind k) {
  switch (k) {
    case Kind::E017: return "Enemy017";
    case Kind::E019: return "Enemy019";
    case Kind::E016: return "Enemy016";
    default: return "Enemy2";
  }
}

// One enemy built in code: a recording body, an animator with the game's
// enemy controller, a body-coloured renderer first, a second body piece and
// a skin piece, two eyes with pupils, two foot sensors, a camera shake and
// an audio source; started as a level starts it.
struct Rig {
  // Declared first, so the current root is saved before the constructor body replaces it; the
  // destructor puts it back.
  std::string savedRoot = engine::Resources::Root();
  engine::World world;
  game::LevelSetting setting;
  RecordingCamera* camera = nullptr;
  GameObject* root = nullptr;
  game::EnemyBase* enemy = nullptr;
  RecordingBody* body = nullptr;
  engine::Animator* animator = nullptr;
  engine::MeshRenderer *first = nullptr, *second = nullptr, *skin = nullptr;
  engine::Material *liveMaterial = nullptr, *skinMaterial = nullptr, *deadMaterial = nullptr;
  std::vector<engine::Transform*> eyes, pupils;
  std::vector<game::LandingChecker*> sensors;
  std::vector<std::string> heard;  // what the level's handler heard
  // Counts the enemy's own onDead event, kept apart from `heard`, which is filled by the handler
  // passed in through EnemyData. A death has to reach both.
  int deadEvents = 0;
  Kind kind;

  // The two level switches and the dead material vary between tests; a designated initialiser can
  // set one and leave the others at these defaults.
  struct Options {
    bool fallDown = false;
    bool fixLookAt = false;
    bool withDeadMaterial = true;
  };

  explicit Rig(Kind k) : Rig(k, Options{}) {}
  // Builds the scene from the outside in and calls ManualStart as its last act, so camera, body,
  // clips, eyes and sensors are in place when the enemy starts. The event handlers capture this
  // Rig, so it must not be moved afterwards.
  Rig(Kind k, Options o) : kind(k) {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    setting.isEnemyFallDown = o.fallDown;
    setting.fixLookAt = o.fixLookAt;
    GameObject* cam = world.CreateGameObject("Camera");
    cam->transform()->SetPosition({0, 1.7f, -10});
    camera = cam->AddComponent<RecordingCamera>();

    root = world.CreateGameObject("Enemy");
    GameObject* animated = world.CreateGameObject("Animated", root->transform());
    animator = animated->AddComponent<engine::Animator>();
    // The bones the enemy clips name, so they play without complaint.
    for (const char* path : {"Hip", "Hip/Spine", "Hip/Spine/Head", "Hip/Spine/UpperArmL", "Hip/Spine/UpperArmL/LowerArmL",
                             "Hip/Spine/UpperArmR", "Hip/Spine/UpperArmR/LowerArmR", "Hip/UpperLegL",
                             "Hip/UpperLegL/LowerLegL", "Hip/UpperLegR", "Hip/UpperLegR/LowerLegR"}) {
      std::string p = path;
      // The last slash splits parent from name: in "Hip/Spine" it is at 3, so the parent is "Hip"
      // and the name starts at 4. "Hip" has no slash and hangs directly under the animated object.
      // The list must name parents before children, or Find would have no parent to return.
      const auto slash = p.rfind('/');
      engine::Transform* parent = slash == std::string::npos ? animated->transform()
                                                             : animated->transform()->Find(p.substr(0, slash));
      world.CreateGameObject(p.substr(slash == std::string::npos ? 0 : slash + 1), parent);
    }
    animator->SetRuntimeAnimatorController(
        engine::Resources::Load<engine::AnimatorController>("Animations/Enemy/Enemy"));
    liveMaterial = engine::Resources::Load<engine::Material>("Materials/EnemyRed");
    skinMaterial = engine::Resources::Load<engine::Material>("Materials/EnemySkin");
    // Differs from both the body and the skin material, so a swap to it can be recognised on any
    // piece.
    deadMaterial = engine::Resources::Load<engine::Material>("Materials/Pillar");
    GameObject* physics = world.CreateGameObject("Physics", root->transform());
    first = Piece(physics, "Hip", liveMaterial);
    second = Piece(physics, "Spine", liveMaterial);
    skin = Piece(physics, "Head", skinMaterial);
    for (float x : {-0.1f, 0.1f}) {
      GameObject* eye = world.CreateGameObject("Eye", skin->transform());
      eye->transform()->SetLocalPosition({x, 0, 0.2f});
      eye->transform()->SetLocalScale({0.08f, 0.09f, 0.04f});
      GameObject* pupil = world.CreateGameObject("Pupil", eye->transform());
      pupil->transform()->SetLocalPosition({0, 0, 0.45f});
      // Width and height differ on purpose of the checks: a hit sets both to 0.25, which halving
      // 0.55 would not give.
      pupil->transform()->SetLocalScale({0.5f, 0.55f, 0.5f});
      eyes.push_back(eye->transform());
      pupils.push_back(pupil->transform());
    }
    for (const char* foot : {"FootL", "FootR"}) {
      sensors.push_back(world.CreateGameObject(foot, physics->transform())->AddComponent<game::LandingChecker>());
    }
    // No field below hands this body to the enemy, so it has to sit on the root before ManualStart
    // runs.
    body = root->AddComponent<RecordingBody>();
    auto* shake = root->AddComponent<game::CameraShake>();
    auto* audio = root->AddComponent<engine::AudioSource>();
    audio->playOnAwake = false;
    engine::Material* dead = o.withDeadMaterial ? deadMaterial : nullptr;
    // Wraps one clip in a list. With a single entry there is nothing to choose between, so a test
    // can name the clip that must appear.
    auto clips = [](const char* name) {
      return std::vector<engine::Handle<engine::AnimationClip>>{
          engine::Resources::Load<engine::AnimationClip>(std::string("Animations/Enemy/") + name)};
    };
    if (k == Kind::E017 || k == Kind::E019) {
      // Enemy019 derives from Enemy017, so one pointer type serves to fill the fields of both.
      game::Enemy017* e = k == Kind::E017 ? root->AddComponent<game::Enemy017>() : root->AddComponent<game::Enemy019>();
      e->animator = animator;
      e->deadMaterial = dead;
      e->defaultClip = engine::Resources::Load<engine::AnimationClip>("Animations/Enemy/Idle2");
      e->dyingClips = clips("DyingHunch");
      e->deadByHeadClips = clips("DeathHead");
      e->deadByRightArmClips = clips("DeathRightArm");
      for (auto* eye : eyes) e->eyes.emplace_back(eye);
      for (auto* s : sensors) e->landingCheckers.emplace_back(s);
      e->audioSource = audio;
      e->onDead.AddListener([this](HitInfo) { ++deadEvents; });
      enemy = e;
    } else if (k == Kind::E016) {
      auto* e = root->AddComponent<game::Enemy016>();
      e->animator = animator;
      // This form is given its renderer and camera shake directly, and gets neither eyes nor foot
      // sensors.
      e->renderer = first;
      e->deadMaterial = dead;
      e->cameraShake = shake;
      e->dyingClips = clips("DyingHunch");
      e->deadByHeadClips = clips("DeathHead");
      e->audioSource = audio;
      e->onDead.AddListener([this](HitInfo) { ++deadEvents; });
      enemy = e;
    } else {
      // Wired with the fewest parts: no dead material, sensors, eyes or audio, which is why its
      // row in the variants table expects the material to stay.
      auto* e = root->AddComponent<game::Enemy2>();
      e->animator = animator;
      e->defaultClip = engine::Resources::Load<engine::AnimationClip>("Animations/Enemy/Idle2");
      e->dyingClips = clips("DyingHunch");
      e->deadByHeadClips = clips("DeathHead");
      e->onDead.AddListener([this](HitInfo) { ++deadEvents; });
      enemy = e;
    }
    game::EnemyData data;
    data.LevelSetting = &setting;
    data.MainCamera = camera;
    // The body part is written as its number, so a test can check both that the level heard of the
    // death and which part it was told.
    data.OnDead.Add([this](const HitInfo& h) { heard.push_back("dead by " + std::to_string(int(h.PartType))); });
    enemy->ManualStart(data);
  }
  ~Rig() { engine::Resources::SetRoot(savedRoot); }

  engine::MeshRenderer* Piece(GameObject* parent, const char* name, engine::Material* material) {
    GameObject* go = world.CreateGameObject(name, parent->transform());
    auto* r = go->AddComponent<engine::MeshRenderer>();
    r->material = material;
    return r;
  }

  // Sends a weapon hit straight to the enemy, with no collision involved. The part decides which
  // death follows, and Body is assumed when none is given.
  void Hit(float damage, PartType part = PartType::Body) {
    HitInfo h;
    h.PartType = part;
    h.ByWeapon = true;
    enemy->OnReceiveDamage(damage, h);
  }
  void Steps(int n) {
    // Calls the enemy's fixed update directly instead of running world frames, so health and body
    // calls advance while the rest of the scene stands still.
    for (int i = 0; i < n; ++i) enemy->ManualFixedUpdate(kStep, false, {});
  }
  float Health() const {
    // Enemy2 keeps its health in the base field CurrentHealth, while the other forms have an
    // accessor of their own. The casts rely on `kind` matching the component added in the
    // constructor.
    switch (kind) {
      case Kind::E017:
      case Kind::E019: return static_cast<game::Enemy017*>(enemy)->Health();
      case Kind::E016: return static_cast<game::Enemy016*>(enemy)->Health();
      default: return enemy->CurrentHealth;
    }
  }
  void Kill() {
    switch (kind) {
      case Kind::E017:
      case Kind::E019: static_cast<game::Enemy017*>(enemy)->Kill(); break;
      case Kind::E016: static_cast<game::Enemy016*>(enemy)->Kill(); break;
      default: static_cast<game::Enemy2*>(enemy)->Kill(); break;
    }
  }
  int LevelHeard() const { return static_cast<int>(heard.size()); }
  std::string OverrideName(const char* key) const {
    // A controller that is not an override, or a key without a clip, gives an empty string. A key
    // that was never replaced gives the original clip, whose name is the key itself.
    auto* over = dynamic_cast<engine::AnimatorOverrideController*>(animator->runtimeAnimatorController());
    engine::AnimationClip* c = over ? over->Get(key) : nullptr;
    return c ? c->name() : "";
  }
};

const Kind kAllKinds[] = {Kind::E017, Kind::E019, Kind::E016, Kind::E2};

}  // namespace

// Every form shares the health: a hit is suppressed by its shock, and heals
// back toward the hit's lower ceiling as the shock decays.
TEST(ReactiveEnemyHealthTest, QuickHitsKillWhereSpacedHitsDoNot) {
  // Health starts at 200. A hit of 100 leaves 100, sets the ceiling to 150 and the shock to 100.
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    {
      Rig quick(k);
      quick.Hit(100);
      quick.Steps(5);
      EXPECT_LT(quick.Health(), 1);  // 150 x e^(-100 x 0.9...) is practically 0
      EXPECT_TRUE(quick.enemy->IsAlive());
      // Health is practically 0 at this moment, so the second hit takes it to about -100 and
      // kills.
      quick.Hit(100);
      EXPECT_FALSE(quick.enemy->IsAlive());
    }
    Rig spaced(k);
    spaced.Hit(100);
    spaced.Steps(500);  // ten seconds
    // The shock loses 2% per step, so after 500 steps about 0.004 is left and health is 150 x
    // e^(-0.004), near 149.4.
    EXPECT_NEAR(spaced.Health(), 150, 1.5f);
    spaced.Hit(100);
    // 149.4 - 100 leaves about 49, so the same hit that killed the quick case is survived here.
    EXPECT_TRUE(spaced.enemy->IsAlive());
    spaced.Steps(1);
    EXPECT_NEAR(spaced.Health(), 0, 0.5f);  // suppressed again
    spaced.Steps(1000);
    EXPECT_NEAR(spaced.Health(), 100, 1.5f);  // 150 - 100 + 0.5 x 100
  }
}

TEST(ReactiveEnemyHealthTest, AHitOfTwentySetsTheCeilingAndTheShock) {
  Rig r(Kind::E017);
  auto* e = static_cast<game::Enemy017*>(r.enemy);
  r.Hit(20);
  EXPECT_FLOAT_EQ(e->Health(), 180);
  // The ceiling is the health left after the hit plus half the damage: 180 + 10.
  EXPECT_FLOAT_EQ(e->TargetHealth(), 190);
  EXPECT_FLOAT_EQ(e->ShockOfHealth(), 20);
  r.Steps(1);
  // A step sets health to ceiling x e^(-shock), here about 4e-7, and lowers the shock by the
  // step's share, from 20 to 19.6.
  EXPECT_NEAR(e->Health(), 190 * std::exp(-20.0f), 1e-6f);
  EXPECT_NEAR(e->ShockOfHealth(), 20 * (1 - kStep), 1e-4f);
  // Healing never passes the ceiling.
  r.Steps(2000);
  // The shock does not go below 0, so the exponential is at most 1 and health can approach 190 but
  // not exceed it.
  EXPECT_LE(e->Health(), 190);
  EXPECT_GT(e->Health(), 189);
  // The plain base health is left alone, so the parts' weakening stays at full strength.
  EXPECT_FLOAT_EQ(e->CurrentHealth, 0);
}

TEST(ReactiveEnemyDeathTest, EachFormDiesOnceAndTheLevelHearsOnce) {
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    Rig r(k);
    r.Hit(120);
    // 80 - 100 = -20, and half the damage on top gives the ceiling of 30. Because that is
    // positive, health climbs above 0 again in the steps that follow, so death has to be
    // remembered and cannot be read from health alone.
    r.Hit(100);  // 80 left before the shock: lethal, yet the ceiling stays at 30
    EXPECT_FALSE(r.enemy->IsAlive());
    r.Steps(3000);  // the health heals back above 0; the dead stay dead
    r.Hit(500, PartType::Head);
    r.Hit(500);
    // Two more lethal hits have landed on the dead enemy by now; repeated reports or a second
    // Disable would show in these counts.
    EXPECT_EQ(r.LevelHeard(), 1);
    EXPECT_EQ(r.deadEvents, 1);
    EXPECT_EQ(r.body->disables.size(), 1u);
    EXPECT_FALSE(r.enemy->IsAlive());
  }
}

TEST(ReactiveEnemyDeathTest, HeadKillDropsAtOnceAndShakesArmKillSagsFallDeathDropsQuietly) {
  // One row per way to die. `disable` is the duration passed to the body: 0 lets it drop at once,
  // 1 lets it sag over a second. `deathKey` is the clip to be replaced and `clip` its replacement,
  // empty when no clip is chosen.
  struct Case {
    PartType part;
    float disable;
    int shakes;
    const char* deathKey;
    const char* clip;
  };
  const Case cases[] = {
      {PartType::Head, 0, 1, "Head Death", "DeathHead"},
      {PartType::RightArm, 1, 0, "Right Arm Death", "DeathRightArm"},
      {PartType::None, 0, 0, "Body Death", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.part));
    // Created before the Rig, so errors logged while the enemy is built and started count as well.
    engine::LogCounter log;
    Rig r(Kind::E017);
    r.Hit(1000, c.part);
    ASSERT_EQ(r.body->disables.size(), 1u);
    EXPECT_FLOAT_EQ(r.body->disables[0], c.disable);
    EXPECT_EQ(r.camera->shakes, c.shakes);
    if (c.part != PartType::None) {
      EXPECT_EQ(r.OverrideName(c.deathKey), c.clip);
    } else {
      for (const char* key : {"Head Death", "Body Death", "Right Arm Death"}) {
        EXPECT_EQ(r.OverrideName(key), key);  // no death clip chosen for a fall
      }
    }
    EXPECT_EQ(r.LevelHeard(), 1);
    EXPECT_EQ(r.deadEvents, 1);
    EXPECT_FALSE(r.body->looking);  // the dead stop turning their neck
    EXPECT_EQ(log.Errors(), 0) << log.Last();
  }
}

TEST(ReactiveEnemyDeathTest, TheDeadMaterialDressesEveryPieceOfTheBodyColour) {
  Rig r(Kind::E017);
  r.Hit(1000);
  EXPECT_EQ(r.first->material.get(), r.deadMaterial);
  EXPECT_EQ(r.second->material.get(), r.deadMaterial);
  // The skin piece uses another material than the first renderer, so it keeps its own.
  EXPECT_EQ(r.skin->material.get(), r.skinMaterial);
  Rig none(Kind::E017, {.withDeadMaterial = false});
  none.Hit(1000);
  // With no dead material set, this form leaves the live one in place instead of clearing it.
  EXPECT_EQ(none.first->material.get(), none.liveMaterial);
}

TEST(ReactiveEnemyTest, DyingTurnsFlinchingAndAimedLookingOffOnce) {
  Rig r(Kind::E017);
  std::vector<std::string> events;
  static_cast<game::Enemy017*>(r.enemy)->onDying.AddListener([&] { events.push_back("dying"); });
  // 200 - 170 = 30. No steps are run between the two hits, because a single one would let the
  // shock push health to almost 0 and spoil the sums.
  r.Hit(170);  // 30 left, not yet dying
  EXPECT_EQ(r.body->scaredOff, 0);
  // 30 - 15 = 15, which is below the dying threshold but still alive, so the dying reaction is
  // seen without a death mixed in.
  r.Hit(15);  // 15: dying
  EXPECT_EQ(events, std::vector<std::string>{"dying"});
  EXPECT_EQ(r.body->scaredOff, 1);
  EXPECT_EQ(r.body->aimedOff, 1);
  EXPECT_EQ(r.OverrideName("Dying"), "DyingHunch");
  EXPECT_TRUE(r.enemy->IsAlive());
}

TEST(ReactiveEnemyTest, TheBodyLiftsOnlyWhileEveryFootIsDownWhenEnemiesMayFall) {
  // `landing` is the flag the body must receive. When falling is allowed it takes both feet; when
  // it is not, the body is told it has landed whatever the sensors say.
  struct Case {
    const char* name;
    bool fallDown;
    bool left, right;
    bool landing;
  };
  const Case cases[] = {
      {"falling allowed, both feet down", true, true, true, true},
      {"falling allowed, one foot up", true, true, false, false},
      {"falling allowed, in the air", true, false, false, false},
      {"falling not allowed, in the air", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(Kind::E017, {.fallDown = c.fallDown});
    r.sensors[0]->IsLanding = c.left;
    r.sensors[1]->IsLanding = c.right;
    // The frame update comes first because it reads the sensors without clearing them. The fixed
    // step reads the same values and then resets them; in the opposite order this update would see
    // both feet up.
    r.enemy->ManualUpdate(0.016f);
    r.Steps(1);
    ASSERT_EQ(r.body->updateLanding.size(), 1u);
    EXPECT_EQ(r.body->updateLanding[0], c.landing);
    EXPECT_EQ(r.body->fixedLanding[0], c.landing);
    // The sensors are cleared after the body was driven, for the next step.
    EXPECT_FALSE(r.sensors[0]->IsLanding);
    EXPECT_FLOAT_EQ(r.sensors[0]->MaxAngle(), 30);
  }
}

TEST(ReactiveEnemyEyesTest, AHitShrinksThePupilsUntilAFifthOfASecondAfterTheLastHit) {
  Rig r(Kind::E017);
  const Vector3 rest = r.pupils[0]->localScale();
  r.Hit(5);
  // Width goes from 0.5 and height from 0.55 to the same 0.25, so the size is set outright and not
  // scaled.
  EXPECT_FLOAT_EQ(r.pupils[0]->localScale().x, 0.25f);
  EXPECT_FLOAT_EQ(r.pupils[1]->localScale().y, 0.25f);
  for (int i = 0; i < 8; ++i) r.enemy->ManualUpdate(0.02f);  // 0.16 s
  r.Hit(5);
  // 0.36 s have passed since the first hit and 0.2 s since the second. The pupils would have
  // recovered by now if the second hit had not restarted the wait.
  for (int i = 0; i < 10; ++i) r.enemy->ManualUpdate(0.02f);  // 0.2 s after the second hit
  EXPECT_FLOAT_EQ(r.pupils[0]->localScale().x, 0.25f);
  r.enemy->ManualUpdate(0.02f);
  // Two updates are run, since ten steps of 0.02 may add up to slightly less or more than 0.2 and
  // one more could be too close to call.
  r.enemy->ManualUpdate(0.02f);
  EXPECT_FLOAT_EQ(r.pupils[0]->localScale().x, rest.x);
}

TEST(ReactiveEnemyEyesTest, EachBlinkIntervalStartsClosedAndTheDeadStopBlinkingWithSmallPupils) {
  Rig r(Kind::E017);
  auto* e = static_cast<game::Enemy017*>(r.enemy);
  // The first update starts an interval, and the closed part comes at its beginning, so the eye is
  // shut straight away.
  e->ManualUpdate(0.02f);
  EXPECT_TRUE(e->IsEyeClosed());
  EXPECT_FLOAT_EQ(r.eyes[0]->localScale().y, game::Enemy017::kClosedEyeScaleY);
  for (int i = 0; i < 8; ++i) e->ManualUpdate(0.02f);  // past the 0.1 s blink
  EXPECT_FALSE(e->IsEyeClosed());
  EXPECT_FLOAT_EQ(r.eyes[0]->localScale().y, 0.09f);
  r.Hit(1000);
  EXPECT_FALSE(e->IsEyeClosed());
  EXPECT_FLOAT_EQ(r.pupils[0]->localScale().x, 0.25f);
  // Four seconds, far past the 0.2 s after which a living enemy's pupils grow back. On a dead one
  // they stay small and the eyes stay open.
  for (int i = 0; i < 200; ++i) e->ManualUpdate(0.02f);
  EXPECT_FLOAT_EQ(r.eyes[1]->localScale().y, 0.09f);
  EXPECT_FLOAT_EQ(r.pupils[0]->localScale().x, 0.25f);
  EXPECT_FLOAT_EQ(r.pupils[0]->localPosition().z, 0.45f);
}

// Where the near copies differ from the full form, one row each.
TEST(ReactiveEnemyVariantsTest, TheNearCopiesDifferWhereTheyShould) {
  // The flags hold expected differences between the forms and are compared directly with what was
  // observed. A form that gains or loses a behaviour needs its row changed here.
  struct Row {
    Kind kind;
    bool keepsRecord;         // ran the base start
    bool lookFlagIsFallDown;  // the body's look flag is the fall-down switch (else fixLookAt)
    bool readsFeet;           // a foot in the air stops the lift
    bool deadMaterialNoneApplied;  // with no dead material the body still loses its own
    bool dyingStopsFlinch;
    PartType killPart;
  };
  const Row rows[] = {
      {Kind::E017, true, true, true, false, true, PartType::Head},
      {Kind::E019, false, false, false, true, true, PartType::Head},
      {Kind::E016, true, false, false, true, false, PartType::Body},
      // The plain enemy it is built on keeps its record, so the level hears its death.
      {Kind::E2, true, false, false, false, false, PartType::Head},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Name(row.kind));
    {
      // The two switches are given opposite values, so the recorded look flag shows which of them
      // it came from. The next block swaps them, which rules out a constant.
      Rig r(row.kind, {.fallDown = true, .fixLookAt = false});
      EXPECT_EQ(r.enemy->EnemyData.has_value(), row.keepsRecord);
      ASSERT_EQ(r.body->startLookFlags.size(), 1u);
      EXPECT_EQ(r.body->startLookFlags[0], row.lookFlagIsFallDown);
      // One foot up is enough to stop the lift in a form that reads its sensors; the others report
      // a landing regardless.
      r.sensors[0]->IsLanding = false;
      r.sensors[1]->IsLanding = true;
      r.Steps(1);
      ASSERT_FALSE(r.body->fixedLanding.empty());
      EXPECT_EQ(r.body->fixedLanding[0], !row.readsFeet);
    }
    {
      Rig r(row.kind, {.fallDown = false, .fixLookAt = true});
      EXPECT_EQ(r.body->startLookFlags[0], !row.lookFlagIsFallDown);
    }
    {
      Rig r(row.kind, {.withDeadMaterial = false});
      r.Hit(185);  // 15 left: dying
      EXPECT_EQ(r.body->scaredOff, row.dyingStopsFlinch ? 1 : 0);
      // Kill takes no hit, so the form supplies the body part itself: Enemy016 reports Body, the
      // others Head. The level hears of it even from Enemy019, whose EnemyData stays empty.
      r.Kill();
      EXPECT_FALSE(r.enemy->IsAlive());
      ASSERT_EQ(r.heard.size(), 1u);
      EXPECT_EQ(r.heard[0], "dead by " + std::to_string(int(row.killPart)));
      // With no dead material Enemy019 and Enemy016 assign the empty one, leaving the piece
      // without any; the other two keep what they had.
      EXPECT_EQ(r.first->material.get() == nullptr, row.deadMaterialNoneApplied);
    }
  }
}

// A fall death arrives as infinite damage: every form dies of it and keeps a
// health that is a number, however long it heals.
TEST(ReactiveEnemyHealthTest, AFallDeathLeavesANumberForHealth) {
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    Rig r(k);
    // Plain arithmetic would break here: 200 minus infinity is minus infinity, and adding half the
    // infinite damage for the ceiling gives NaN, which would spread to health at the next step.
    r.Hit(std::numeric_limits<float>::infinity(), PartType::Head);
    EXPECT_FALSE(r.enemy->IsAlive());
    r.Steps(100);
    EXPECT_TRUE(std::isfinite(r.Health()));
    // Finite and still below 0 after two seconds, so the healing curve does not lift this enemy
    // back above zero.
    EXPECT_LT(r.Health(), 0);
    EXPECT_EQ(r.LevelHeard(), 1);
  }
}

// Kill has no caller in code: event bindings on the asset reach it by name.
TEST(ReactiveEnemyDeathTest, AnEventBindingKillsEachFormByName) {
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    Rig r(k);
    // The lookup goes by string, so renaming the method or dropping it from the type's reflected
    // methods breaks such bindings without a compile error. It is asked of the runtime type,
    // through a base pointer.
    const engine::MethodInfo* kill = r.enemy->GetType().FindMethod("Kill");
    ASSERT_NE(kill, nullptr);
    EXPECT_TRUE(kill->invoke(r.enemy, {}, nullptr, nullptr));
    EXPECT_FALSE(r.enemy->IsAlive());
    EXPECT_EQ(r.LevelHeard(), 1);
  }
}

// A fall death (no body part) of the earlier form sags like any body death;
// its clip choice fails, but the level still hears of it so it can clear.
TEST(ReactiveEnemyVariantsTest, AFallDeathOfTheEarlierFormStillEndsTheEnemy) {
  engine::LogCounter log;
  Rig r(Kind::E019);
  r.Hit(1000, PartType::None);
  ASSERT_EQ(r.body->disables.size(), 1u);
  // Enemy017 drops at once, with 0, in the same situation; this form sags over one second.
  EXPECT_FLOAT_EQ(r.body->disables[0], 1);
  // The failed clip choice is logged as an error about its argument. It must not cut the death
  // short, so both the level's handler and the enemy's own event are still checked afterwards.
  EXPECT_TRUE(log.Saw("(Parameter 'type')"));
  EXPECT_EQ(r.LevelHeard(), 1);
  EXPECT_EQ(r.deadEvents, 1);
  EXPECT_FALSE(r.enemy->IsAlive());
}

/*
 * Drives weapons with scripted presses and releases at 60 frames per second and checks when they
 * fire, how many projectiles they launch and how those behave. Bench builds a small world with a
 * projectile template and a started weapon; its Run feeds the script and notes the frame of each
 * launch, but steps neither world nor physics, so tests that need flight or animation do that
 * themselves. The template tests load weapons from resources instead. Physics settings, log
 * listeners and hit listeners are shared by the whole process, so they are put back or taken off
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraShake.h"
#include "game/combat/Explosive.h"
#include "game/combat/HitInfo.h"
#include "game/combat/ProjectileBase019.h"
#include "game/flow/HitEvents.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "engine/render/Effects.h"
#include "game/combat/Weapons019.h"
#include "game/combat/effects/PooledParticle019.h"
#include "game/combat/effects/SoundGenerator021.h"

using engine::Vector3;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Straight ahead of the camera at the origin, so this point also serves as the ideal shot
// direction in the angle checks.
const Vector3 kAim{0, 0, 20};

enum class Input { None, Press, Release };
// One stretch of a script: the input is repeated on each of its frames, so {3, Release} calls Fire
// three times, not once.
struct Step {
  int frames;
  Input input;
};

// A weapon of type W held beside a camera at the origin, shooting a plain
// projectile template; the driver calls Aim while pressed and Fire on release,
// then ManualUpdate, once per frame.
template <class W, class P = game::Projectile022>
struct Bench {
  // Owns the objects behind the raw pointers below, which are valid only while the bench lives.
  engine::World world;
  engine::GameObject* owner = nullptr;
  engine::Camera* camera = nullptr;
  W* weapon = nullptr;
  P* templateProjectile = nullptr;
  game::SoundGeneratorBase* sound = nullptr;
  // One entry per launched projectile, not per pull: a shotgun tap adds the same frame number
  // eight times.
  std::vector<int> shotFrames;
  // Keeps counting across several Run calls on the same bench.
  int frame = 0;

  // Pellets leave the camera together; the game's layer table keeps them apart.
  static constexpr int kProjectileLayer = 11;

  // The flag is global and would outlast the bench, so it is cleared for the tests that follow.
  ~Bench() { engine::Physics::IgnoreLayerCollision(kProjectileLayer, kProjectileLayer, false); }

  // setUp runs after the template and muzzle are wired but before ManualStart, so it can replace
  // or clear them, or add components to the template, and the weapon still starts with the changed
  // values.
  explicit Bench(const std::function<void(W&)>& setUp = {}) {
    engine::Physics::IgnoreLayerCollision(kProjectileLayer, kProjectileLayer, true);
    camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
    owner = world.CreateGameObject("Level");
    auto* tpl = world.CreateGameObject("Bullet");
    tpl->SetLayer(kProjectileLayer);
    tpl->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    tpl->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
    templateProjectile = tpl->AddComponent<P>();
    // The charged-shot test expects fractions of this value, for example 20 after half a second,
    // so a change here has to be carried over to its table.
    templateProjectile->damage = 40;
    tpl->SetActive(false);

    auto* point = world.CreateGameObject("WeaponPoint");
    point->transform()->SetPosition({0.4f, -0.4f, 0.5f});
    auto* go = world.CreateGameObject("Weapon");
    auto* muzzle = world.CreateGameObject("Muzzle", go->transform());
    muzzle->transform()->SetLocalPosition({0, 0, 0.5f});
    weapon = go->AddComponent<W>();
    sound = go->AddComponent<game::SoundGeneratorBase>();
    weapon->projectilePrefab = templateProjectile;
    weapon->projectileSpawnPoint = muzzle->transform();
    if (setUp) setUp(*weapon);
    game::WeaponData data;
    data.BulletOwner = owner->transform();
    data.MainCamera = camera;
    data.WeaponPoint = point->transform();
    weapon->ManualStart(data);
  }

  // Input comes before ManualUpdate in each frame, so a shot made by either is booked on the same
  // frame number. None skips both Aim and Fire but still updates the weapon, which lets cool-downs
  // run.
  void Run(const std::vector<Step>& script) {
    for (const Step& s : script) {
      for (int i = 0; i < s.frames; ++i, ++frame) {
        int before = weapon->LaunchCount();
        if (s.input == Input::Press) weapon->Aim(kAim);
        if (s.input == Input::Release) weapon->Fire(kAim);
        weapon->ManualUpdate(kFrame, kAim);
        // The launch count may rise by more than one within a frame; the loop adds one entry for
        // each, and none when nothing was launched.
        for (int n = weapon->LaunchCount(); n > before; --n) shotFrames.push_back(frame);
      }
    }
  }
};

struct PatternCase {
  std::string name;
  std::function<int(const std::vector<Step>&)> shots;  // runs the script on a fresh weapon
  std::vector<Step> script;
  int expected;
};

template <class W>
std::function<int(const std::vector<Step>&)> ShotsOf(std::function<void(W&)> setUp = {}) {
  // setUp is captured by value because the returned function is stored in the case table and runs
  // long after ShotsOf has returned.
  return [setUp](const std::vector<Step>& script) {
    Bench<W> bench(setUp);
    bench.Run(script);
    // The count is read out before the bench and its world are destroyed, so no case inherits
    // charge, cool-down or queued shots from the one before it.
    return bench.weapon->LaunchCount();
  };
}

// Each row names a weapon, a script and the total of launched projectiles. The totals count
// projectiles, so one shotgun tap is worth 8. Rows that repeat a release, such as the pistol tap,
// also check that the extra Fire calls do nothing.
TEST(WeaponFiringPatternTest, ShotsPerPressAndReleaseAndPerSecond) {
  using I = Input;
  // Frame counts turn into seconds at 60 per second. The machine gun held for 60 frames fires on
  // 0, 10, 20, 30, 40 and 50, which makes 6. The RPG's 0.7 s are 42 frames, so 10 idle frames are
  // too few and 50 are enough. In "sniper early then held on" the second hold alone lasts 20
  // frames, 0.33 s, so the expected shot depends on time from before the early release still
  // counting.
  const PatternCase cases[] = {
      // Pistol019: the release fires; a second release without a press does not.
      {"pistol tap", ShotsOf<game::Pistol019>(), {{1, I::Press}, {3, I::Release}}, 1},
      {"pistol two taps", ShotsOf<game::Pistol019>(), {{2, I::Press}, {1, I::Release}, {2, I::Press}, {1, I::Release}}, 2},
      {"pistol held", ShotsOf<game::Pistol019>(), {{60, I::Press}}, 0},
      // Pistol039: the press fires; holding fires nothing more.
      {"pistol039 held", ShotsOf<game::Pistol039>(), {{60, I::Press}, {2, I::Release}}, 1},
      {"pistol039 two presses", ShotsOf<game::Pistol039>(), {{5, I::Press}, {1, I::Release}, {5, I::Press}}, 2},
      // MachineGun019: every tenth frame at 60 fps while held; release stops at once.
      {"machine gun 1 s", ShotsOf<game::MachineGun019>(), {{60, I::Press}}, 6},
      {"machine gun released", ShotsOf<game::MachineGun019>(), {{15, I::Press}, {60, I::Release}}, 2},
      // BurstWeapon021: three per tap; a tap during a burst queues three more.
      {"burst tap", ShotsOf<game::BurstWeapon021>(), {{1, I::Press}, {120, I::Release}}, 3},
      {"burst held", ShotsOf<game::BurstWeapon021>(), {{120, I::Press}}, 3},
      {"burst tap during burst", ShotsOf<game::BurstWeapon021>(),
       {{1, I::Press}, {2, I::Release}, {1, I::Press}, {120, I::Release}}, 6},
      {"burst held, continuing", ShotsOf<game::BurstWeapon021>([](auto& w) { w.continueTryFire = true; }),
       {{60, I::Press}}, 9},
      // Shotgun019: one release launches every pellet.
      {"shotgun tap", ShotsOf<game::Shotgun019>(), {{1, I::Press}, {2, I::Release}}, 8},
      {"shotgun 5 pellets", ShotsOf<game::Shotgun019>([](auto& w) { w.projectileCount = 5; }),
       {{1, I::Press}, {1, I::Release}}, 5},
      // Shotgun039: the first press after a start needs a release first.
      {"shotgun039 first press", ShotsOf<game::Shotgun039>(), {{10, I::Press}}, 0},
      {"shotgun039 armed press", ShotsOf<game::Shotgun039>(), {{1, I::Release}, {10, I::Press}}, 8},
      // SniperRifle019: 0.2 s is too early; 0.5 s and a frame is enough.
      {"sniper early release", ShotsOf<game::SniperRifle019>(), {{12, I::Press}, {5, I::Release}}, 0},
      {"sniper held", ShotsOf<game::SniperRifle019>(), {{32, I::Press}, {5, I::Release}}, 1},
      {"sniper early then held on", ShotsOf<game::SniperRifle019>(),
       {{12, I::Press}, {1, I::Release}, {20, I::Press}, {1, I::Release}}, 1},
      // RPG: loaded on press, launched on release, 0.7 s cool-down.
      {"rpg tap", ShotsOf<game::RPG>(), {{1, I::Press}, {1, I::Release}}, 1},
      {"rpg second tap in cool-down", ShotsOf<game::RPG>(),
       {{1, I::Press}, {1, I::Release}, {10, I::None}, {1, I::Press}, {1, I::Release}}, 1},
      {"rpg second tap after cool-down", ShotsOf<game::RPG>(),
       {{1, I::Press}, {1, I::Release}, {50, I::None}, {1, I::Press}, {1, I::Release}}, 2},
      {"rpg kept loaded", ShotsOf<game::RPG>(),
       {{1, I::Press}, {1, I::Release}, {10, I::None}, {1, I::Press}, {1, I::Release}, {50, I::None}, {1, I::Release}},
       2},
      // RPG039: launched on press after a release has armed it.
      {"rpg039 first press", ShotsOf<game::RPG039>(), {{5, I::Press}}, 0},
      {"rpg039 armed", ShotsOf<game::RPG039>(), {{1, I::Release}, {5, I::Press}, {1, I::Release}, {5, I::Press}}, 1},
      {"rpg039 after cool-down", ShotsOf<game::RPG039>(),
       {{1, I::Release}, {1, I::Press}, {1, I::Release}, {50, I::None}, {1, I::Press}}, 2},
  };
  for (const PatternCase& c : cases) {
    // An EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_EQ(c.shots(c.script), c.expected) << c.name;
  }
}

TEST(WeaponFiringPatternTest, MachineGunFiresOnEveryTenthFrame) {
  Bench<game::MachineGun019> bench;
  // Frames 0 to 44 are played, so the shot due on frame 50 is not reached. The first shot comes on
  // frame 0, with the press itself and without a wait.
  bench.Run({{45, Input::Press}});
  EXPECT_EQ(bench.shotFrames, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(WeaponFiringPatternTest, BurstShotsAreSpacedByTheCoolDownAndBurstsByThePause) {
  Bench<game::BurstWeapon021> bench;
  // The first press is on frame 0, the releases are on 1 and 2, and the second press is on 3,
  // early enough to land inside the first burst. The 60 closing frames leave time for both bursts
  // to finish.
  bench.Run({{1, Input::Press}, {2, Input::Release}, {1, Input::Press}, {60, Input::Release}});
  // Fatal on purpose: the checks below index entries up to 3 and would read past the end of a
  // shorter list.
  ASSERT_EQ(bench.shotFrames.size(), 6u);
  // 0.06 s at 60 fps: shots five frames apart; the pause adds a few frames more.
  EXPECT_EQ(bench.shotFrames[1] - bench.shotFrames[0], bench.shotFrames[2] - bench.shotFrames[1]);
  // Shots 2 and 3 are the last of one burst and the first of the next. Only the order of the two
  // gaps is checked, so the pause may be tuned without touching this test as long as it stays
  // longer than the gap inside a burst.
  EXPECT_GT(bench.shotFrames[3] - bench.shotFrames[2], bench.shotFrames[1] - bench.shotFrames[0]);
}

TEST(WeaponFiringPatternTest, ShotgunPelletsLieInsideTheSpreadDiscAroundTheAimPoint) {
  Bench<game::Shotgun019> bench;
  bench.Run({{1, Input::Press}, {1, Input::Release}});
  ASSERT_EQ(bench.weapon->ActiveProjectiles().size(), 8u);
  // The sound is expected once per pellet, not once per pull.
  EXPECT_EQ(bench.sound->PlayCount(), 8);
  engine::PhysicsScene::Main()->Simulate(kFrame);  // the launch velocities reach the fresh bodies
  // The spread may lean a pellet off the aim by at most a tenth of the distance: atan(0.1) is
  // about 5.71 degrees, or 2 units sideways at the 20 units of kAim. The extra 0.01 absorbs
  // rounding.
  float maxAngle = std::atan(0.1f) * 57.29578f + 0.01f;
  bool anyOff = false;
  for (game::ProjectileBase019* p : bench.weapon->ActiveProjectiles()) {
    // The direction is taken from the body of Dummy(), and Angle ignores length, so the launch
    // speed does not matter here.
    Vector3 v = p->Dummy()->_rigidbody->velocity();
    float angle = Vector3::Angle(v, kAim);
    EXPECT_LE(angle, maxAngle);
    // Without this flag a shotgun that sent all eight pellets straight ahead would pass the upper
    // bound above.
    anyOff = anyOff || angle > 0.01f;
  }
  EXPECT_TRUE(anyOff) << "pellets should spread";
}

// Damage grows with the time held and stops at the template's 40 after one second: 15 frames are
// 0.25 s and give 10, 30 frames give 20, and 120 frames are clamped to 40. The 0.05 tolerance is
// far below the 0.67 that one more frame would add, so the number of charging frames has to match
// exactly.
TEST(WeaponFiringPatternTest, ChargedShotCarriesTheChargedDamageOnItsCopy) {
  struct Case {
    int frames;
    float damage;
  };
  for (Case c : {Case{15, 10}, Case{30, 20}, Case{120, 40}}) {
    Bench<game::ChargeWeapon, game::ChargeRifleProjectile> bench;
    bench.Run({{c.frames, Input::Press}});
    ASSERT_EQ(bench.weapon->ActiveProjectiles().size(), 1u);
    // The projectile already exists while the button is held, and the same pointer is checked
    // again after the release: it is one object that first charges and then flies.
    game::ProjectileBase019* p = bench.weapon->ActiveProjectiles().front();
    EXPECT_EQ(p->transform()->parent(), bench.weapon->transform());
    // A charging projectile is listed as active but not yet counted as launched.
    EXPECT_EQ(bench.weapon->LaunchCount(), 0);
    bench.Run({{1, Input::Release}});
    EXPECT_EQ(bench.weapon->LaunchCount(), 1);
    EXPECT_NEAR(p->Dummy()->damage, c.damage, 0.05f) << c.frames << " frames";
    // 15 frames give 1.25, 30 give 1.5, and 60 or more give 2. The tolerance of 0.02 is a little
    // more than one frame's growth of 0.017.
    float scale = 1 + std::min(1.0f, c.frames * kFrame);  // up to twice the size
    EXPECT_NEAR(p->transform()->localScale().x, scale, 0.02f);
    // Leaving the weapon's transform matters because a child would be dragged along when the
    // weapon moves.
    EXPECT_NE(p->transform()->parent(), bench.weapon->transform());
  }
}

TEST(WeaponFiringPatternTest, RocketWaitsInTheLauncherDuringTheCoolDown) {
  Bench<game::RPG> bench;
  // The second release comes 12 frames, 0.2 s, after the first, well inside the 0.7 s cool-down,
  // so the rocket loaded by the second press has to stay where it is.
  bench.Run({{1, Input::Press}, {1, Input::Release}, {10, Input::None}, {1, Input::Press}, {1, Input::Release}});
  game::ProjectileBase019* loaded = bench.weapon->LoadedRocket();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->transform()->parent(), bench.weapon->transform());
  EXPECT_FALSE(loaded->IsLaunched());
}

TEST(WeaponBase019Test, FollowsTheWeaponPointAndHalvesTheDistanceEachFrame) {
  Bench<game::Pistol019> bench;
  engine::Transform* t = bench.weapon->transform();
  // Has to equal the WeaponPoint position set in the Bench constructor, which is the point the
  // weapon follows.
  Vector3 target{0.4f, -0.4f, 0.5f};
  // Starting 4 units behind the point makes the expected distances 2 and then 1. An update that
  // jumped straight to the point would fail the first check.
  t->SetPosition(target + Vector3{0, 0, -4});
  bench.weapon->ManualUpdate(kFrame, kAim);
  EXPECT_NEAR(Vector3::Distance(t->position(), target), 2.0f, 1e-4f);
  bench.weapon->ManualUpdate(kFrame, kAim);
  EXPECT_NEAR(Vector3::Distance(t->position(), target), 1.0f, 1e-4f);
}

TEST(WeaponBase019Test, SetBrightnessTintsOnlyTheWeaponsOwnRenderers) {
  Bench<game::Pistol019> bench;
  auto* other = bench.world.CreateGameObject("Crate")->AddComponent<engine::MeshRenderer>();
  auto* body = bench.world.CreateGameObject("Body", bench.weapon->transform())->AddComponent<engine::MeshRenderer>();
  // The bench has already started the weapon, and the Body renderer was added afterwards, so
  // ManualStart runs once more with the full set of children in place.
  bench.weapon->ManualStart(game::WeaponData{bench.owner->transform(), bench.camera, {}, false, false, 0});
  bench.weapon->SetBrightness(0);
  EXPECT_FLOAT_EQ(body->color.r, 0.0f);
  // Brightness 0 blackens the colour but must leave alpha alone, or the weapon would fade out
  // instead of turning dark.
  EXPECT_FLOAT_EQ(body->color.a, 1.0f);
  EXPECT_FLOAT_EQ(other->color.r, 1.0f);
}

TEST(WeaponBase019Test, NoProjectileTemplateLogsOnceAndFiresNothing) {
  int errors = 0;
  // Listening starts before the bench is built, so an error logged during ManualStart would count
  // as well as one logged by a shot.
  int id = engine::Debug::AddListener([&](const engine::LogMessage& m) {
    if (m.type == engine::LogType::Error) ++errors;
  });
  Bench<game::Pistol019> bench([](auto& w) { w.projectilePrefab = nullptr; });
  // Two full taps, so an error repeated on each attempt would show up as a count above one.
  bench.Run({{1, Input::Press}, {1, Input::Release}, {1, Input::Press}, {1, Input::Release}});
  // The listener refers to a local variable and is therefore removed before the test can leave.
  engine::Debug::RemoveListener(id);
  EXPECT_EQ(bench.weapon->LaunchCount(), 0);
  EXPECT_EQ(errors, 1);
}

// --- Templates ---------------------------------------------------------------

TEST(WeaponTemplateTest, EveryWeaponTemplateLoadsCleanly) {
  engine::LayerMask::LoadSettings();  // the templates name the game's layers
  struct Case {
    const char* name;
    const char* seName;
  };
  const Case cases[] = {{"Pistol", "Shot_Pistol"}, {"UZI", "Shot_UZI"},     {"AK", "Shot_AK"},
                        {"Shotgun", "Shot_Shotgun"}, {"Sniper", "Shot_Sniper"}, {"Burst", "Shot_Burst"},
                        {"Charge", "Shot_Charge"}, {"RPG", "Shot_RPG"}};
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    // Anything above a plain log message counts as a problem, so a warning during loading fails
    // the template too.
    int id = engine::Debug::AddListener([&](const engine::LogMessage& m) {
      if (m.type != engine::LogType::Log) problems.push_back(m.message);
    });
    // Each name is used twice in the path, for example Weapons/UZI_UZI.
    std::string path = std::string("Weapons/") + c.name + "_" + c.name;
    const game::WeaponBase019* weapon = engine::Resources::Load<game::WeaponBase019>(path);
    // Removed before the first ASSERT, which may return from the test and would otherwise leave a
    // listener pointing at the dead problems list.
    engine::Debug::RemoveListener(id);
    ASSERT_NE(weapon, nullptr) << path;
    EXPECT_TRUE(problems.empty()) << path << ": " << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(weapon->WeaponName(), c.name);
    ASSERT_TRUE(weapon->projectilePrefab) << path;
    ASSERT_TRUE(weapon->projectileSpawnPoint) << path;
    EXPECT_TRUE(weapon->muzzleFlashPrefab) << path;
    const engine::GameObject* projectile = weapon->projectilePrefab->gameObject();
    auto* body = projectile->GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr) << path;
    // Continuous detection sweeps the body along its path, so a small fast bullet does not slip
    // through a thin collider between two physics steps.
    EXPECT_EQ(body->collisionDetectionMode(), engine::CollisionDetectionMode::ContinuousDynamic);
    EXPECT_NE(projectile->GetComponent<engine::SphereCollider>(), nullptr) << path;
    // NameToLayer can only resolve the name because the layer settings were loaded at the top of
    // the test.
    EXPECT_EQ(projectile->layer(), engine::LayerMask::NameToLayer("Projectile")) << path;
    EXPECT_NE(weapon->gameObject()->GetComponent<game::SoundGenerator021>(), nullptr) << path;
    auto* source = weapon->gameObject()->GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr) << path;
    ASSERT_NE(source->clip, nullptr) << path;
    EXPECT_EQ(source->clip->name(), std::string("Sounds/") + c.seName + ".wav");
    EXPECT_GT(source->clip->frameCount(), 0) << path;
    EXPECT_FALSE(source->playOnAwake) << path << ": the template source only lends its settings";
  }
}

// The view kicks up by more for a weapon that deals more in one pull: a pistol
// a little, a shotgun a lot. Power: the copy's damage × projectiles per shot,
// the rocket's blast damage.
TEST(WeaponTemplateTest, CameraKickGrowsWithTheWeaponsPower) {
  engine::LayerMask::LoadSettings();
  struct Kick {
    std::string name;
    float power, degrees;
  };
  std::vector<Kick> kicks;
  for (const char* name : {"Pistol", "UZI", "AK", "Shotgun", "Sniper", "Burst", "Charge", "RPG"}) {
    const std::string path = std::string("Weapons/") + name + "_" + name;
    const auto* weapon = engine::Resources::Load<game::WeaponBase019>(path);
    ASSERT_NE(weapon, nullptr) << path;
    ASSERT_TRUE(weapon->projectilePrefab) << path;
    const auto* shake = weapon->gameObject()->GetComponent<game::CameraShake>();
    ASSERT_NE(shake, nullptr) << path;
    const game::CameraShakeSetting& s = shake->cameraShakeSetting;
    float peak = 0;
    // The curve is sampled at 21 points from 0 to 1 in steps of 0.05, taking the largest swing in
    // either direction. A spike narrower than a step could fall between two samples.
    for (int i = 0; i <= 20; ++i) peak = std::max(peak, std::fabs(s.shakeCurve.Evaluate(i / 20.0f)));
    // Example: a peak offset of (0, 0.02, 0) gives atan2(0.02, 1), about 1.15 degrees. A z offset
    // does not turn the view by itself; it only lengthens or shortens the side that the sideways
    // part is measured against.
    const Vector3 v = s.shakeVelocity * peak;
    // The offset is added to the unit gaze direction before it is normalised.
    const float degrees = std::atan2(std::hypot(v.x, v.y), 1 + v.z) * 180 / 3.14159265f;
    float power = weapon->projectilePrefab->damage;
    if (const auto* shotgun = dynamic_cast<const game::Shotgun019*>(weapon)) power *= shotgun->projectileCount;
    // The blast replaces the projectile's own damage instead of adding to it, so this has to come
    // after the other two steps.
    if (const auto* blast = weapon->projectilePrefab->gameObject()->GetComponent<game::Explosive>()) {
      power = blast->maxDamage;
    }
    kicks.push_back({name, power, degrees});
  }
  // After sorting by power it is enough to compare neighbours. std::sort leaves the order of equal
  // powers open, so weapons of equal power should kick alike within the tolerance.
  std::sort(kicks.begin(), kicks.end(), [](const Kick& a, const Kick& b) { return a.power < b.power; });
  for (std::size_t i = 1; i < kicks.size(); ++i) {
    EXPECT_GE(kicks[i].degrees, kicks[i - 1].degrees - 1e-3f)
        << kicks[i].name << " (" << kicks[i].power << ") kicks less than " << kicks[i - 1].name;
  }
  // The ASSERTs in the loop end the test before a weapon could be left out, so the names used
  // below are present and -1 is only a fallback.
  auto of = [&](const std::string& n) {
    for (const Kick& k : kicks) {
      if (k.name == n) return k.degrees;
    }
    return -1.0f;
  };
  EXPECT_LT(of("Pistol"), 2.0f);  // about 20 px of a 960 px view, not a tenth of the screen
  EXPECT_GT(of("Pistol"), 0.5f);
  EXPECT_GT(of("Shotgun"), 3 * of("Pistol"));
  EXPECT_LT(of("RPG"), 10.0f);
}

TEST(WeaponTemplateTest, LoadedPistolShootsFromItsMuzzleInALiveScene) {
  engine::LayerMask::LoadSettings();
  engine::World world;
  auto* camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  auto* level = world.CreateGameObject("Level");
  const auto* tpl = engine::Resources::Load<game::WeaponBase019>("Weapons/Pistol_Pistol");
  ASSERT_NE(tpl, nullptr);
  auto* weapon = engine::Instantiate(tpl, level->transform());
  ASSERT_NE(weapon, nullptr);
  // No weapon point is handed over here, unlike in Bench, so the weapon starts without a point to
  // follow.
  weapon->ManualStart(game::WeaponData{level->transform(), camera, {}, false, false, 0});
  weapon->Aim({0, 0, 10});
  // Nothing is updated between Aim, Fire and the checks: the launch has to happen inside Fire
  // itself.
  weapon->Fire({0, 0, 10});
  EXPECT_EQ(weapon->LaunchCount(), 1);
  ASSERT_EQ(weapon->ActiveProjectiles().size(), 1u);
  game::ProjectileBase019* shot = weapon->ActiveProjectiles().front();
  // The level was passed as BulletOwner, so flying shots hang under it and not under the weapon.
  EXPECT_EQ(shot->transform()->parent(), level->transform());
  EXPECT_LT(Vector3::Distance(shot->transform()->position(), weapon->MuzzlePosition()), 1e-4f);
  EXPECT_NE(weapon->projectileSpawnPoint->gameObject()->GetComponentInChildren<game::PooledParticle019>(), nullptr)
      << "the flash plays at the muzzle";
  // The bodies take on their launch velocity in a physics step, so one short step comes before the
  // velocities are read.
  engine::PhysicsScene::Main()->Simulate(1.0f / 120.0f);
  EXPECT_GT(shot->_rigidbody->velocity().z, 0.0f);
  EXPECT_GT(shot->Dummy()->_rigidbody->velocity().z, 0.0f);
  // The shot's "Fire" trigger kicks the model back, and it settles again.
  engine::Transform* model = weapon->transform()->Find("Model");
  ASSERT_NE(model, nullptr);
  world.Frame(1.0f / 60);
  world.Frame(1.0f / 60);
  // Two frames are enough for the recoil to show, and the 30 that follow, half a second, are
  // enough for the model to return to its rest position.
  EXPECT_LT(model->localPosition().z, -0.02f);
  for (int i = 0; i < 30; ++i) world.Frame(1.0f / 60);
  EXPECT_NEAR(model->localPosition().z, 0.0f, 1e-3f);
}

}  // namespace

namespace {

TEST(RocketTest, CopyExplodesAgainstAWallAndStaysInFlight) {
  Bench<game::RPG, game::RPGProjectile> bench([](game::RPG& w) {
    // Runs before the weapon starts, so the component is already on the template when the weapon
    // first uses it.
    w.projectilePrefab->gameObject()->AddComponent<game::Explosive>()->radius = 2;
  });
  auto* wall = bench.world.CreateGameObject("Wall");
  wall->transform()->SetPosition({0, 0, 3});
  // The wall is 0.2 thick around z = 3, so its near face stands at 2.9, right across the line of
  // fire.
  wall->AddComponent<engine::BoxCollider>()->SetSize({4, 4, 0.2f});

  bench.Run({{1, Input::Press}, {1, Input::Release}});
  ASSERT_EQ(bench.weapon->ActiveProjectiles().size(), 1u);
  // The list holds base pointers. The casts are valid because this bench was given an
  // RPGProjectile as its template.
  auto* rocket = static_cast<game::RPGProjectile*>(bench.weapon->ActiveProjectiles().front());
  auto* copy = static_cast<game::RPGProjectile*>(rocket->Dummy());
  ASSERT_NE(copy->GetExplosive(), nullptr);
  EXPECT_EQ(rocket->GetExplosive(), nullptr) << "only the copy explodes";
  int explosions = 0;
  copy->GetExplosive()->onExplode.AddListener([&] { ++explosions; });
  // 60 steps of 1/120 s give the copy half a second to reach the wall.
  for (int i = 0; i < 60; ++i) engine::PhysicsScene::Main()->Simulate(1.0f / 120.0f);
  // At least one, not exactly one, since the copy stays active after exploding.
  EXPECT_GE(explosions, 1);
  EXPECT_TRUE(copy->gameObject()->activeSelf());
}

TEST(HitMarkerTest, BulletOnAPartReportsTheHitWhenMarkersAreOn) {
  // Counts the damage calls only; the forced damage override is left empty and therefore never
  // shows up in hits.
  struct Part : game::ActiveRagdollPartBase {
    int hits = 0;
    void ReceiveDamage(float, const game::HitInfo&) override { ++hits; }
    void ForceDamage(float, const game::HitResult&) override {}
  };
  for (bool markers : {false, true}) {
    Bench<game::Pistol019> bench;
    // Starts the weapon a second time, because the bench's own start does not set the marker flag.
    bench.weapon->ManualStart(game::WeaponData{bench.owner->transform(), bench.camera, {}, markers, false, 0});
    auto* target = bench.world.CreateGameObject("Head");
    target->transform()->SetPosition({0, 0, 4});
    target->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.2f});
    // The component is built by hand and its ownership passes to the game object, leaving a plain
    // pointer to read the count from.
    auto* part = static_cast<Part*>(target->AddComponent(std::unique_ptr<engine::Component>(new Part())));
    std::vector<Vector3> reported;
    int id = game::HitEventSystem::AddOnHit([&](Vector3 p) { reported.push_back(p); });
    bench.Run({{1, Input::Press}, {1, Input::Release}});
    for (int i = 0; i < 60; ++i) engine::PhysicsScene::Main()->Simulate(1.0f / 120.0f);
    // The event is global and the listener writes to a list that ends with this round of the loop,
    // so it goes before the ASSERT can return.
    game::HitEventSystem::RemoveOnHit(id);
    // The part is hurt exactly once with or without markers; the flag only decides whether the hit
    // is reported.
    EXPECT_EQ(part->hits, 1);
    ASSERT_EQ(reported.size(), markers ? 1u : 0u);
    if (markers) {
      // The box's near face is at 4 - 0.1 = 3.9. The tolerance is just above the bullet's radius
      // of 0.05, so a point on the face or at the bullet's centre passes.
      EXPECT_NEAR(reported[0].z, 3.9f, 0.06f);
    }
  }
}

TEST(MuzzleFlashTest, FlashGoesBackToThePoolWhenItsParticlesAreGone) {
  // Declared before the bench and thus destroyed after it, so the template outlives the weapon
  // that points at it.
  engine::World world;
  auto* flashTemplate = world.CreateGameObject("Flash");
  auto* ps = flashTemplate->AddComponent<engine::ParticleSystem>();
  // One burst without looping, with 0.05 s for both duration and lifetime, is over well within the
  // 30 frames played below.
  ps->loop = false;
  ps->duration = 0.05f;
  ps->startLifetime = 0.05f;
  ps->emission.rateOverTime = 0;
  ps->emission.bursts = {engine::ParticleBurst{0, 5}};
  flashTemplate->AddComponent<game::PooledParticle019>();
  flashTemplate->SetActive(false);
  Bench<game::Pistol019> bench([&](game::Pistol019& w) {
    w.muzzleFlashPrefab = flashTemplate->GetComponent<game::PooledParticle019>();
  });
  bench.Run({{1, Input::Press}, {1, Input::Release}});
  auto* flash = bench.weapon->projectileSpawnPoint->gameObject()->GetComponentInChildren<game::PooledParticle019>();
  ASSERT_NE(flash, nullptr);
  // Frames go to the bench's world, where the flash hangs under the muzzle; the template's world
  // is not stepped.
  for (int i = 0; i < 30; ++i) bench.world.Frame(1.0f / 60.0f);
  EXPECT_FALSE(flash->gameObject()->activeSelf());
  // The next shot takes the same flash again.
  bench.Run({{1, Input::Press}, {1, Input::Release}});
  // Checks the old pointer: had the second shot made a new flash instead, this one would still be
  // inactive.
  EXPECT_TRUE(flash->gameObject()->activeSelf());
}

}  // namespace

/*
 * Pins down how three older players turn pointer input into calls on their weapons. Player020 is
 * driven by frames, Player014 by fixed steps with a normalised pointer, and Player018 by pointer
 * events from a screen receiver. Recording weapons and the fixture's parts and crosshairs write to
 * one shared call log, which the tests compare in order or count by piece of text. Positions in
 * the log are x in tenths of a metre: the part's near face is hit at x = 2.906, logged as 29.
 * Tests clear the log between phases so that earlier calls are not counted again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/core/Fields.h"
#include "game/combat/HitMarkerManager.h"
#include "game/combat/Player014.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "game/combat/InputReceiver.h"
#include "game/combat/Player018.h"
#include "game/combat/Player020.h"
#include "game/combat/Projectile017.h"
#include "game/combat/WeaponBase017.h"
#include "game/combat/WeaponBase.h"
#include "tests/game/combat/PlayerFixture.h"

using engine::Vector2;
using engine::Vector3;
using game::WeaponControlType;
using player_fixture::Calls;
using player_fixture::Count;
using player_fixture::Where;

// Notes what Player014 asks of its weapon.
class RecordingWeapon : public game::WeaponBase {
  ZV_TYPE(RecordingWeapon, game::WeaponBase)

 public:
  // The base runs first, so the weapon really turns and is marked as aiming; only then is the call
  // noted.
  void Aim(Vector3 p) override {
    WeaponBase::Aim(p);
    Calls().push_back("aim " + Where(p));
  }
  // The base Shoot is left out, so no projectile template is needed. IsAiming is cleared here
  // because the real Shoot clears it too, and a weapon left aiming would not look like one that
  // has fired.
  void Shoot() override {
    IsAiming = false;
    Calls().push_back("shoot");
  }
};
// Notes what Player018 asks of its pistol, and shoots.
class RecordingPistol : public game::Pistol017 {
  ZV_TYPE(RecordingPistol, game::Pistol017)

 public:
  void Aim(Vector3 p) override {
    Pistol017::Aim(p);
    Calls().push_back("aim " + Where(p));
  }
  // The time to hit is logged in whole milliseconds, so 0.495 s reads "fire 495". The base still
  // fires, because the player goes on to use the projectile it returns.
  game::ProjectileBase* Fire(float timeToHit) override {
    Calls().push_back("fire " + std::to_string(std::lround(timeToHit * 1000)));
    return Pistol017::Fire(timeToHit);
  }
};
ZV_DEFINE_TYPE(RecordingPistol)
void RecordingPistol::Describe(engine::Fields<RecordingPistol>&) {}

ZV_DEFINE_TYPE(RecordingWeapon)
void RecordingWeapon::Describe(engine::Fields<RecordingWeapon>&) {}

namespace {

struct Scene020 : player_fixture::PlayerScene<game::Player020> {
  using PlayerScene::PlayerScene;
};

}  // namespace

TEST(Player020Test, ATapWeaponAimsAtTheFingerAndFiresAtTheRayHitOnEveryReleasedFrame) {
  Scene020 s(WeaponControlType::Tap);
  const Vector2 onPart = s.OnScreen({3, 0, 8});
  s.Down(onPart);
  s.Frame();
  s.Frame();
  // No frame of delay: the ray goes through the finger itself, onto the
  // part's near face (x = 3 × 7.75 / 8).
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a aim 29", "a update 29", "a aim 29", "a update 29"}));
  EXPECT_EQ(s.player->AimPosition(), onPart);
  EXPECT_EQ(s.part->begins, 2);
  // Tap aiming reports to the crosshair on each aimed frame, with no check for a change: two
  // frames give two calls.
  EXPECT_EQ(s.crosshair->aims, 2);
  EXPECT_EQ(s.crosshair->updates, 2);

  Calls().clear();
  s.Move({540, 960});  // off the part, onto the wall straight ahead
  s.Up();
  // The finger now points at the wall at x = 0, so the shots go there while the crosshair update
  // repeats the last aimed point, 29. Two released frames give two shots.
  s.Frame();
  s.Frame();
  // Released frames do not aim, so the last aim point and the part report stay.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a fire 0", "a update 29", "a fire 0", "a update 29"}));
  EXPECT_EQ(s.part->ends, 0);
}

// Only differences between finger positions count for a drag weapon. The first frame of a touch
// stores the position, and later frames add the movement to the aim point.
TEST(Player020Test, ADragWeaponMovesTheAimOneToOneAndFiresAlongTheWeapon) {
  Scene020 s(WeaponControlType::Drag);
  const Vector2 start = s.player->AimPosition();
  // The sideways offset of 0.7 m makes the shot's target recognisable: it is logged as 7.
  s.player->Weapon()->transform()->SetPosition({0.7f, 0, 0});
  s.Down({100, 100});
  s.Frame();  // only seeds the finger
  EXPECT_EQ(s.player->AimPosition(), start);
  EXPECT_EQ(Count("aim"), 0);

  s.Move({110, 95});
  s.Frame();
  EXPECT_NEAR(s.player->AimPosition().x - start.x, 10, 1e-3);  // no sensitivity factor
  EXPECT_NEAR(s.player->AimPosition().y - start.y, -5, 1e-3);
  s.Move({130, 95});
  s.Frame();
  // The movements add up from the start: 10 in the first frame and 20 in the second.
  EXPECT_NEAR(s.player->AimPosition().x - start.x, 30, 1e-3);
  EXPECT_EQ(Count("aim"), 2);

  // Clears the two aims so that the counts below cover only the release and the next touch.
  Calls().clear();
  s.Up();
  s.Frame();
  s.Frame();
  // Straight along the weapon, 100 units out: not at the aim point.
  EXPECT_EQ(Count("a fire 7"), 1);
  // Two released frames but a single shot, unlike the tap weapon, which fires on each of them.
  EXPECT_EQ(Count("fire"), 1);

  // The next touch seeds again.
  s.Down({300, 300});
  s.Frame();
  // The finger went down far from where the last touch ended; without a new seed that jump would
  // have moved the aim.
  EXPECT_EQ(Count("aim"), 0);
}

TEST(Player020Test, AWeaponChangeMidDragKeepsTheTouchGoing) {
  Scene020 s(WeaponControlType::Drag);
  s.Down({100, 100});
  s.Frame();
  s.Move({110, 100});
  s.Frame();
  // The change comes while the finger is still down, between two moves of the same touch.
  s.list.Next();
  s.Move({120, 100});
  s.Frame();  // the new weapon aims at once: the finger was not seeded again
  s.world.Frame(0.02f);
  EXPECT_EQ(s.player->Weapon()->gameObject()->name(), "weapon b");
  // The first frame only seeded the finger, the second aimed weapon a and the third weapon b,
  // which makes one aim each.
  EXPECT_EQ(Count("a aim"), 1);
  EXPECT_EQ(Count("b aim"), 1);
  s.Up();
  s.Frame();
  // The release belongs to the weapon held at that moment, even though the touch began with the
  // other one.
  EXPECT_EQ(Count("b fire"), 1);
  EXPECT_EQ(Count("a fire"), 0);
}

namespace {

// Player014 with a recording weapon and its sight among its children, driven
// step by step with the pointer normalised as the level hands it over.
struct Scene014 : player_fixture::AimScene {
  game::Player014* player = nullptr;
  game::TargetSight* sight = nullptr;
  engine::Transform* spawn = nullptr;
  // Owns the template that weaponPrefab points into, so it has to stay alive as long as the player
  // may use that prefab.
  std::unique_ptr<engine::GameObject> weaponTemplate;

  Scene014() {
    auto* w = world.CreateGameObject("Old Gun");
    player_fixture::Add<RecordingWeapon>(w);
    weaponTemplate = player_fixture::TemplateOf(w);
    auto* p = world.CreateGameObject("Player", level->transform());
    player = player_fixture::Add<game::Player014>(p);
    player->weaponPrefab = weaponTemplate->GetComponent<game::WeaponBase>();
    spawn = world.CreateGameObject("Spawn", p->transform())->transform();
    spawn->SetLocalPosition({0.4f, -0.4f, 0.5f});
    player->weaponSpawnPoint = spawn;
    sight = world.CreateGameObject("Sight", p->transform())->AddComponent<game::TargetSight>();
    Settle();
    // Comes last: the prefab, the spawn point and the sight must all be in place when the player
    // starts.
    player->ManualStart(Data(nullptr));
  }
  // Takes a screen position in pixels and normalises it, since Player014 does not take raw pixels.
  void Step(bool down, Vector2 screen) {
    player->ManualFixedUpdate(1.0f / 120, down, Zorvane::FullScreenInputHandler::NormalizePointer(screen));
  }
};

}  // namespace

TEST(Player014Test, WhilePressedTheSightMarksTheHitAndTheReleaseShootsOnce) {
  Scene014 s;
  game::WeaponBase* weapon = s.player->Weapon();
  ASSERT_NE(weapon, nullptr);
  // The weapon hangs directly under the player and only takes its position from the spawn point,
  // whereas Player018 parents it to the spawn point.
  EXPECT_EQ(weapon->transform()->parent(), s.player->transform());
  EXPECT_LT(Vector3::Distance(weapon->transform()->position(), s.spawn->position()), 1e-5f);
  EXPECT_FALSE(s.sight->gameObject()->activeSelf()) << "hidden until aiming";

  const Vector2 onPart = s.OnScreen({3, 0, 8});
  s.Step(true, onPart);
  s.Step(true, onPart);
  // Pressing aims on each step, not just on the first one.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"aim 29", "aim 29"}));
  EXPECT_TRUE(s.sight->gameObject()->activeSelf());
  // On the part's near face, a centimetre toward the camera.
  EXPECT_NEAR(s.sight->transform()->position().z, 7.74f, 1e-3f);
  EXPECT_NEAR(s.sight->transform()->position().x, 3 * 7.75f / 8, 1e-3f);

  s.Step(false, onPart);
  // A second released step must not shoot again; the shot belongs to the change from pressed to
  // released.
  s.Step(false, onPart);
  EXPECT_EQ(Count("shoot"), 1);
  EXPECT_FALSE(s.sight->gameObject()->activeSelf());
}

TEST(Player014Test, APressThatMeetsNothingLeavesTheReleaseWithoutAShot) {
  Scene014 s;
  const Vector2 offWall(-1e6f, 960);  // a ray nearly sideways, past the wall
  s.Step(true, offWall);
  s.Step(false, offWall);
  // The ray met nothing, so the weapon was never aimed, and a release without an aim neither
  // shoots nor shows the sight.
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(s.sight->gameObject()->activeSelf());
}

namespace {

// Player018 with its own crosshair and a screen receiver among its children,
// a recording pistol shooting 20 m/s shots, and a dummy template; the level
// hands it a crosshair of its own, which the player must not use.
struct Scene018 : player_fixture::AimScene {
  game::Player018* player = nullptr;
  player_fixture::CountingCrosshair* own = nullptr;
  player_fixture::CountingCrosshair* levels = nullptr;
  game::InputReceiverBase* receiver = nullptr;
  // These own the templates that the prefab fields of the player and the pistol point into.
  std::unique_ptr<engine::GameObject> pistol, shot, dummy;

  // The default range of 50 m reaches well past the wall; a short range lets a test cut the aim
  // off before it meets anything.
  explicit Scene018(float range = 50) {
    auto* w = world.CreateGameObject("Pistol");
    auto* muzzle = world.CreateGameObject("Muzzle", w->transform())->transform();
    muzzle->SetLocalPosition({0, 0, 0.3f});
    player_fixture::Add<RecordingPistol>(w)->projectileSpawnPoint = muzzle;
    auto* s = world.CreateGameObject("Shot");
    s->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    player_fixture::Add<game::Projectile017>(s)->initialVelocity = 20;
    shot = player_fixture::TemplateOf(s);
    // Set before the pistol is turned into a template, because the player is given the template
    // and needs the shot to be part of it.
    w->GetComponent<game::WeaponBase017>()->projectilePrefab = shot->GetComponent<game::ProjectileBase>();
    pistol = player_fixture::TemplateOf(w);
    auto* d = world.CreateGameObject("Dummy");
    d->AddComponent<engine::Rigidbody>();
    player_fixture::Add<game::DummyProjectile>(d);
    dummy = player_fixture::TemplateOf(d);

    // Two separate counting crosshairs show which one the player uses: this one comes in with the
    // level's data, the other sits among the player's children.
    levels = MakeCrosshair();
    auto* p = world.CreateGameObject("Player", level->transform());
    player = player_fixture::Add<game::Player018>(p);
    player->weaponPrefab = pistol->GetComponent<game::WeaponBase017>();
    auto* spawn = world.CreateGameObject("Spawn", p->transform())->transform();
    spawn->SetLocalPosition({0.4f, -0.4f, 0.5f});
    player->weaponSpawnPoint = spawn;
    player->dummyProjectilePrefab = dummy->GetComponent<game::DummyProjectile>();
    player->weaponRange = range;
    own = MakeCrosshair(p->transform());
    receiver = world.CreateGameObject("Receiver", p->transform())->AddComponent<game::InputReceiverBase>();
    Settle();
    player->ManualStart(Data(levels));
    // Drops whatever was logged while starting, so a test sees only the calls its own input
    // causes.
    Calls().clear();
  }
  static engine::PointerEventData At(Vector2 screen) {
    engine::PointerEventData e;
    e.position = screen;
    return e;
  }
  // Searches inactive children as well, so a dummy that has already hit and switched itself off is
  // still found.
  std::vector<game::DummyProjectile*> Dummies() const {
    std::vector<game::DummyProjectile*> found;
    player->gameObject()->GetComponentsInChildren(found, true);
    return found;
  }
};

}  // namespace

TEST(Player018Test, PressAndDragAimThroughTheReceiverAndTheReleaseShootsFromTheCamera) {
  Scene018 s;
  EXPECT_EQ(s.player->Crosshair(), s.own) << "its own crosshair replaces the level's";
  ASSERT_NE(s.player->Weapon(), nullptr);
  EXPECT_EQ(s.player->Weapon()->transform()->parent(), s.player->weaponSpawnPoint.get());

  auto down = Scene018::At(s.OnScreen({3, 0, 8}));
  s.receiver->OnPointerDown(down);
  EXPECT_EQ(Calls(), std::vector<std::string>{"aim 29"});
  EXPECT_EQ(s.part->begins, 1);
  EXPECT_EQ(s.own->aims, 0) << "no colour calls";
  auto drag = Scene018::At({540, 960});
  s.receiver->OnDrag(drag);
  EXPECT_EQ(Count("aim 0"), 1);
  // The drag leaves the part for the wall straight ahead, which ends the report begun by the
  // press.
  EXPECT_EQ(s.part->ends, 1);
  // One update for the press and one for the drag, both on the player's own crosshair.
  EXPECT_EQ(s.own->updates, 2);
  EXPECT_EQ(s.levels->updates, 0);

  s.receiver->OnPointerUp(drag);
  // 9.9 m from the camera to the wall at 20 m/s.
  EXPECT_EQ(Count("fire 495"), 1);
  std::vector<game::DummyProjectile*> dummies = s.Dummies();
  ASSERT_EQ(dummies.size(), 1u);
  game::DummyProjectile* d = dummies[0];
  // The dummy starts at the camera and not at the muzzle, so it flies along the line the player
  // aimed with.
  EXPECT_LT(Vector3::Distance(d->transform()->position(), s.camera->transform()->position()), 1e-5f);
  EXPECT_FLOAT_EQ(d->InitialVelocityCopied(), 20);
  EXPECT_EQ(d->OnHit.size(), 1u) << "the visible shot listens to the dummy";
  s.Settle();
  // The last aim was the centre of the screen, so the dummy goes straight along +z at the speed
  // copied from the shot.
  Vector3 v = d->GetComponent<engine::Rigidbody>()->velocity();
  EXPECT_NEAR(v.z, 20.0f, 0.2f);
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
}

TEST(Player018Test, NothingHappensWhileInputIsOff) {
  Scene018 s;
  // All three pointer events are sent while disabled, so each handler has to check for itself that
  // input is off.
  s.player->Disable();
  auto at = Scene018::At(s.OnScreen({3, 0, 8}));
  s.receiver->OnPointerDown(at);
  s.receiver->OnDrag(at);
  s.receiver->OnPointerUp(at);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(s.own->updates, 0);
  EXPECT_EQ(s.part->begins, 0);
  EXPECT_TRUE(s.Dummies().empty());
  s.player->Enable();
  // After enabling, a release alone is enough for a shot; no new press is needed.
  s.receiver->OnPointerUp(at);
  EXPECT_EQ(Count("fire"), 1);
}

TEST(Player018Test, BeyondTheRangeTheAimStopsAtItAndTheShotTakesTenSeconds) {
  Scene018 s(/*range=*/5);
  auto at = Scene018::At(s.OnScreen({1, 0, 5}));
  s.receiver->OnPointerDown(at);
  // 5 m along the ray toward (1, 0, 5): x = 5 / sqrt(26).
  EXPECT_EQ(Calls(), std::vector<std::string>{"aim 10"});
  s.receiver->OnPointerUp(at);
  // Nothing lies within 5 m, so a fixed 10 s is passed on, logged as 10000 ms. Dividing the range
  // by the shot's speed would have given 5 / 20 = 0.25 s.
  EXPECT_EQ(Count("fire 10000"), 1);
}

#include <gtest/gtest.h>

#include <string>

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/combat/Player022.h"
#include "tests/game/combat/PlayerFixture.h"

using engine::Vector2;
using engine::Vector3;
using game::Player022;
using game::WeaponControlType;
using player_fixture::Calls;

namespace {

struct Scene022 : player_fixture::PlayerScene<Player022> {
  using PlayerScene::PlayerScene;
  int Count(const std::string& what) const { return player_fixture::Count(what); }
};

}  // namespace

TEST(PlayerTest, ATapWeaponAimsWhilePressedAndFiresOnceOnRelease) {
  Scene022 s(WeaponControlType::Tap, /*fixShootTiming=*/false);
  const Vector2 centre(540, 960);
  s.Down(centre);
  for (int i = 0; i < 3; ++i) {
    s.Move(centre + Vector2(0, 1.0f * i));
    s.Frame();
  }
  EXPECT_EQ(s.Count("aim"), 3);
  EXPECT_EQ(s.Count("fire"), 0);
  s.Up();
  s.Frame();
  s.Frame();
  s.Frame();
  ASSERT_EQ(s.Count("fire"), 1);
  // The ray of the release frame meets the wall straight ahead.
  EXPECT_EQ(Calls()[Calls().size() - 4], "a fire 0");
  EXPECT_EQ(s.Count("update"), 6);
}

TEST(PlayerTest, ADragWeaponMovesTheAimByTheFingerTimesTheSensitivity) {
  Scene022 s(WeaponControlType::Drag, false);
  const Vector2 start = s.player->AimPosition();
  s.Down({100, 100});
  s.Frame();  // the first pressed frame only seeds
  EXPECT_EQ(s.player->AimPosition(), start);
  EXPECT_EQ(s.Count("update"), 0);
  EXPECT_EQ(s.Count("aim"), 0);
  s.Move({110, 100});
  s.Frame();
  EXPECT_NEAR(s.player->AimPosition().x - start.x, 12, 1e-3);
  EXPECT_NEAR(s.player->AimPosition().y, start.y, 1e-3);
  EXPECT_EQ(s.Count("aim"), 1);
}

TEST(PlayerTest, WithFixedTimingADisabledPlayerFiresTheHeldShotAtOnce) {
  Scene022 s(WeaponControlType::Tap, /*fixShootTiming=*/true);
  s.Down({540, 960});
  s.Frame();
  s.Frame();
  EXPECT_EQ(s.Count("aim"), 2);
  s.player->Disable();
  s.Frame();  // still pressed, but input is off
  EXPECT_EQ(s.Count("fire"), 1);
}

TEST(PlayerTest, ChangingTheWeaponMidTouchDropsTheShot) {
  Scene022 s(WeaponControlType::Tap, false);
  s.Down({540, 960});
  s.Frame();
  s.Frame();
  s.list.Next();
  s.Frame();  // the new weapon starts with the finger counted as fresh
  s.Up();
  s.Frame();
  EXPECT_EQ(s.Count("a fire"), 0);
  s.world.Frame(0.02f);
  EXPECT_EQ(s.player->Weapon()->gameObject()->name(), "weapon b");
  EXPECT_EQ(s.Count("b fire"), 1);  // the new touch state: aimed once, then released
}

TEST(PlayerTest, AimReportsRepeatOnAPartAndEndOnceOffIt) {
  Scene022 s(WeaponControlType::Tap, false);
  engine::Camera* cam = engine::Camera::main();
  engine::Vector3 onPart = cam->WorldToScreenPoint({3, 0, 8});
  s.Down({onPart.x, onPart.y});
  for (int i = 0; i < 4; ++i) s.Frame();  // the aim position follows one frame late
  EXPECT_GE(s.part->begins, 3);
  EXPECT_GE(s.crosshair->aims, 3);
  s.Move({540, 960});
  for (int i = 0; i < 3; ++i) s.Frame();
  EXPECT_EQ(s.part->ends, 1);
  EXPECT_EQ(s.crosshair->offs, 1);
}

// After a kick or a drag into open sky the ray meets nothing: the red
// on-enemy look must end there, and a release shoots along the ray, not at
// the world's origin.
TEST(PlayerTest, AnAimThatLeavesEverythingEndsTheOnEnemyLookAndShootsAlongTheRay) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed timing" : "late aim");
    Scene022 s(WeaponControlType::Tap, fixed);
    engine::Camera* cam = engine::Camera::main();
    engine::Vector3 onPart = cam->WorldToScreenPoint({3, 0, 8});
    s.Down({onPart.x, onPart.y});
    for (int i = 0; i < 4; ++i) s.Frame();
    ASSERT_GE(s.crosshair->aims, 1);
    s.wall->SetActive(false);
    s.part->gameObject()->SetActive(false);
    s.Settle();
    const int updates = s.crosshair->updates;
    s.Frame();
    s.Frame();
    EXPECT_EQ(s.part->ends, 1);
    EXPECT_EQ(s.crosshair->offs, 1);
    EXPECT_GT(s.crosshair->updates, updates);  // it still follows the aim
    s.Up();
    s.Frame();
    s.Frame();
    if (fixed) {
      EXPECT_EQ(s.Count("fire"), 0);  // fixed timing never fires at nothing
    } else {
      ASSERT_EQ(s.Count("fire"), 1);
      // 100 m along the ray through the part's old place: x about 35.1 m.
      for (const std::string& c : Calls()) {
        if (c.rfind("a fire ", 0) == 0) {
          EXPECT_NEAR(std::stoi(c.substr(7)), 351, 3) << c;
        }
      }
    }
  }
}

TEST(PlayerTest, EachWeaponIsHeldAtItsOwnOffsetFromTheWeaponPointsHome) {
  Scene022 s(WeaponControlType::Tap, false);
  const Vector3 home = s.player->weaponPoint->localPosition();
  s.list.Weapons[1]->holdOffset = {0, -0.05f, 0.3f};
  s.list.Next();
  s.Frame();
  EXPECT_EQ(s.player->Weapon()->gameObject()->name(), "weapon b");
  EXPECT_EQ(s.player->weaponPoint->localPosition(), home + Vector3(0, -0.05f, 0.3f));
  EXPECT_EQ(s.player->Weapon()->transform()->position(), s.player->weaponPoint->position());
  s.list.Previous();
  s.Frame();
  EXPECT_EQ(s.player->weaponPoint->localPosition(), home);  // offsets never add up
}

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/Player020.h"
#include "tests/game/combat/PlayerFixture.h"

using engine::Vector2;
using engine::Vector3;
using game::WeaponControlType;
using player_fixture::Calls;
using player_fixture::Count;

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
  EXPECT_EQ(s.crosshair->aims, 2);
  EXPECT_EQ(s.crosshair->updates, 2);

  Calls().clear();
  s.Move({540, 960});  // off the part, onto the wall straight ahead
  s.Up();
  s.Frame();
  s.Frame();
  // Released frames do not aim, so the last aim point and the part report stay.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a fire 0", "a update 29", "a fire 0", "a update 29"}));
  EXPECT_EQ(s.part->ends, 0);
}

TEST(Player020Test, ADragWeaponMovesTheAimOneToOneAndFiresAlongTheWeapon) {
  Scene020 s(WeaponControlType::Drag);
  const Vector2 start = s.player->AimPosition();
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
  EXPECT_NEAR(s.player->AimPosition().x - start.x, 30, 1e-3);
  EXPECT_EQ(Count("aim"), 2);

  Calls().clear();
  s.Up();
  s.Frame();
  s.Frame();
  // Straight along the weapon, 100 units out: not at the aim point.
  EXPECT_EQ(Count("a fire 7"), 1);
  EXPECT_EQ(Count("fire"), 1);

  // The next touch seeds again.
  s.Down({300, 300});
  s.Frame();
  EXPECT_EQ(Count("aim"), 0);
}

TEST(Player020Test, AWeaponChangeMidDragKeepsTheTouchGoing) {
  Scene020 s(WeaponControlType::Drag);
  s.Down({100, 100});
  s.Frame();
  s.Move({110, 100});
  s.Frame();
  s.list.Next();
  s.Move({120, 100});
  s.Frame();  // the new weapon aims at once: the finger was not seeded again
  s.world.Frame(0.02f);
  EXPECT_EQ(s.player->Weapon()->gameObject()->name(), "weapon b");
  EXPECT_EQ(Count("a aim"), 1);
  EXPECT_EQ(Count("b aim"), 1);
  s.Up();
  s.Frame();
  EXPECT_EQ(Count("b fire"), 1);
  EXPECT_EQ(Count("a fire"), 0);
}

/*
 * Drives a reward panel by hand, one 1/60 s update at a time, and checks when its parts appear. A
 * small scene supplies the panel's children and a weapon template; the tests show a weapon, step
 * the panel until a condition holds and compare the number of steps with the expected timing. A
 * last test checks the bounce curve on its own, without a scene.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/Easing.h"
#include "game/economy/RewardPanel.h"

using game::RewardPanel;

namespace {

struct PanelScene {
  engine::World world;
  RewardPanel* panel = nullptr;
  std::unique_ptr<engine::GameObject> weaponTemplate;
  const game::WeaponBase019* weapon = nullptr;

  PanelScene() {
    world.time().fixedDeltaTime = 10;
    auto* root = world.CreateGameObject("Reward");
    panel = root->AddComponent<RewardPanel>();
    panel->panel = world.CreateGameObject("Panel", root->transform())->AddComponent<engine::Image>();
    panel->weaponPoint = world.CreateGameObject("Turntable", root->transform())->transform();
    panel->weaponName = world.CreateGameObject("Name", root->transform())->AddComponent<engine::Text>();
    panel->getButton = world.CreateGameObject("Get", root->transform())->AddComponent<engine::Button>();
    panel->closeButton = world.CreateGameObject("Close", root->transform())->AddComponent<engine::Button>();
    panel->Hide();
    engine::GameObject* w = world.CreateGameObject("UZI model");
    w->AddComponent<game::WeaponBase019>()->weaponName = "UZI";
    // The clone must come before the destroy: weapon points into the template held by
    // weaponTemplate, so it stays valid for as long as the scene object lives, while the model
    // made in the world is gone.
    weaponTemplate = engine::CloneTemplate(w);
    engine::DestroyImmediate(w);
    weapon = weaponTemplate->GetComponent<game::WeaponBase019>();
  }
  bool shown(engine::Component* c) const { return c->gameObject()->activeSelf(); }
  // Counts updates from the panel's present state, so results of successive calls add up. The
  // condition is tested after each update, which makes 1 the smallest count; -1 means it never
  // held within max.
  int FramesUntil(bool (PanelScene::*cond)() const, int max = 300) {
    for (int i = 1; i <= max; ++i) {
      panel->ManualUpdate(1.0f / 60);
      if ((this->*cond)()) return i;
    }
    return -1;
  }
  bool NameFull() const { return panel->weaponName->transform()->localScale().x >= 1; }
  bool GetShown() const { return shown(panel->getButton.get()); }
};

}  // namespace

TEST(RewardPanelTest, TheNameGrowsInHalfThePopAndTheButtonsFollowTheDelay) {
  PanelScene s;
  s.panel->Show(s.weapon, 1.0f, /*delayCloseButton=*/true, false, false);
  EXPECT_EQ(s.panel->weaponName->text, "UZI");
  EXPECT_FALSE(s.shown(s.panel->closeButton.get()));
  // 15 frames are 0.25 s, half of the 30-frame pop-in.
  EXPECT_EQ(s.FramesUntil(&PanelScene::NameFull), 15);
  // The pop-in ends at frame 30; the buttons then wait one more second.
  int more = s.FramesUntil(&PanelScene::GetShown);
  // One second is 60 frames, so about 90 are due; the window of 89 to 92 leaves room for rounding
  // in the summed frame times. A timeout gives 15 - 1 = 14 and fails here.
  EXPECT_GE(15 + more, 30 + 59);
  EXPECT_LE(15 + more, 30 + 62);
  EXPECT_TRUE(s.shown(s.panel->closeButton.get()));  // delayed: with the get button
}

TEST(RewardPanelTest, AnUndelayedCloseButtonShowsAtOnceAndHideRemovesTheModel) {
  PanelScene s;
  s.panel->Show(s.weapon, 1.0f, false, false, false);
  EXPECT_TRUE(s.shown(s.panel->closeButton.get()));
  EXPECT_FALSE(s.shown(s.panel->getButton.get()));
  ASSERT_NE(s.panel->ShownWeapon(), nullptr);
  EXPECT_EQ(s.panel->ShownWeapon()->transform()->parent(), s.panel->weaponPoint.get());
  s.panel->Hide();
  // The children are counted after a world frame, so removal at the end of a frame passes too.
  s.world.Frame(0.02f);
  EXPECT_EQ(s.panel->weaponPoint->childCount(), 0u);
  s.panel->Show(s.weapon, 1.0f, false, false, false);
  EXPECT_EQ(s.panel->weaponPoint->childCount(), 1u);  // only the new model
}

TEST(RewardPanelTest, BounceEaseEndsAtOneWithItsRebounds) {
  struct Case {
    float t, value;
  };
  // The curve touches 1 at 1/2.75, then dips by 1/4, 1/16 and 1/64 in the middle of the shorter
  // arcs: 0.75, 0.9375 and 0.984375.
  for (const Case& c : {Case{0, 0}, Case{1 / 2.75f, 1}, Case{1.5f / 2.75f, 0.75f}, Case{2.25f / 2.75f, 0.9375f},
                        Case{2.625f / 2.75f, 0.984375f}, Case{1, 1}}) {
    EXPECT_NEAR(game::Easing::BounceOut(c.t), c.value, 1e-4f) << c.t;
  }
}

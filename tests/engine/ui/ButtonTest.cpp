/*
 * Tests Button through the real input path: pointer events are queued on Input, a world frame lets
 * the EventSystem raycast the canvases, and the hit graphic's object or an ancestor handles the
 * press. The fixture builds one centred button and counts its clicks. The tests cover what makes a
 * click, the tint of each state, presses that land on a child, and the order of raycast results.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;

namespace {

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Input is static, so pointers left over from another test would reach this world.
    Input::Clear();
    canvas = uitest::MakeCanvas(world, "Canvas");
    // 400 x 200 around the screen centre (540, 960), which covers x 340 to 740 and y 860 to 1060.
    // The positions used below are chosen against these edges.
    buttonObject = uitest::MakeRect(world, "Button", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}});
    image = buttonObject->AddComponent<Image>();
    button = buttonObject->AddComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
  }
  // Members are built in this order and destroyed in reverse: the screen size exists before the
  // world, and the event system goes before the world it refers to.
  uitest::ScreenSize screen{1080, 1920};
  World world;
  EventSystem events{world};
  GameObject* canvas = nullptr;
  GameObject* buttonObject = nullptr;
  Image* image = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};

struct ClickCase {
  const char* name;
  Vector2 down, up;
  bool interactable;
  // Clicks added by this row alone; the test sums them because the fixture's counter is not reset
  // between rows.
  int clicks;
};
const ClickCase kClicks[] = {
    {"down and up on it", {540, 960}, {600, 1000}, true, 1},
    {"down on it, up elsewhere", {540, 960}, {100, 100}, true, 0},
    {"down elsewhere, up on it", {100, 100}, {540, 960}, true, 0},
    {"not interactable", {540, 960}, {540, 960}, false, 0},
};

}  // namespace

TEST_F(ButtonTest, AClickIsADownAndUpOnTheSameButton) {
  int expected = 0;
  for (const ClickCase& c : kClicks) {
    SCOPED_TRACE(c.name);
    button->SetInteractable(c.interactable);
    uitest::Tap(world, 1, c.down, c.up);
    expected += c.clicks;
    EXPECT_EQ(clicks, expected);
  }
}

TEST_F(ButtonTest, TheTargetGraphicIsTintedByState) {
  // Down and up are sent in separate frames so that the pressed state can be seen in between.
  Input::PushPointer({3, PointerAction::Down, {540, 960}, false});
  world.Frame(0.02f);
  EXPECT_TRUE(button->isPressed());
  EXPECT_EQ(image->tint(), button->pressedColor);
  Input::PushPointer({3, PointerAction::Up, {540, 960}, false});
  world.Frame(0.02f);
  EXPECT_EQ(image->tint(), button->normalColor);
  // Written as a field: picked up within the frame.
  button->interactable = false;
  world.Frame(0.02f);
  EXPECT_EQ(image->tint(), button->disabledColor);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ALabelOnTopPassesThePressToTheButtonBelow) {
  // Anchors from (0,0) to (1,1) with no extra size stretch the label over the whole button, so its
  // image takes the hit.
  GameObject* label = uitest::MakeRect(world, "Label", buttonObject, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  label->AddComponent<Image>();
  uitest::Tap(world, 2, {540, 960}, {540, 960});
  EXPECT_EQ(clicks, 1);
  label->SetActive(false);
  // With the label gone the button's own image is hit, but a disabled Button does not count the
  // click.
  buttonObject->GetComponent<Button>()->SetEnabled(false);
  uitest::Tap(world, 2, {540, 960}, {540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, RaycastsRankTheFrontMostGraphicFirst) {
  // Another canvas drawn later in hierarchy order but with a lower sorting order.
  GameObject* low = uitest::MakeCanvas(world, "Low", -5);
  GameObject* under = uitest::MakeRect(world, "Under", low, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  under->AddComponent<Image>();
  GameObject* over = uitest::MakeRect(world, "Over", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50}});
  over->AddComponent<Image>();
  // Covers the whole canvas and is its last child, so it would rank first if raycastTarget were
  // still on.
  GameObject* ghost = uitest::MakeRect(world, "Ghost", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  ghost->AddComponent<Image>()->raycastTarget = false;

  PointerEventData e;
  e.position = {540, 960};
  std::vector<RaycastResult> results;
  events.RaycastAll(e, results);
  std::vector<std::string> names;
  for (auto& r : results) names.push_back(r.gameObject->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Over", "Button", "Under"}));
  e.position = {20, 20};
  // The same vector is passed again and ends with one entry, so RaycastAll replaces earlier
  // results. Only the stretched "Under" reaches (20, 20).
  events.RaycastAll(e, results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].gameObject->name(), "Under");
}

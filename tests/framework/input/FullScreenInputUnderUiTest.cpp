// The full-screen input surface sits under the UI: a tap on a button stays
// with the button, a tap beside it reaches the surface.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "framework/input/FullScreenInputHandler.h"
#include "tests/engine/ui/UiScene.h"

namespace Zorvane {
namespace {

using engine::PointerAction;
using engine::Vector2;

class FullScreenInputUnderUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Input::Clear();
    // Created first, so only ranking (not registration order) can put the canvas ahead.
    handler = world.CreateGameObject("Input")->AddComponent<FullScreenInputHandler>();
    engine::GameObject* canvas = uitest::MakeCanvas(world, "Canvas");
    engine::GameObject* b = uitest::MakeRect(world, "Button", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300}});
    b->AddComponent<engine::Image>();
    b->AddComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
  }
  bool PressReachesSurface(Vector2 at) {
    engine::Input::PushPointer({7, PointerAction::Down, at, false});
    world.Frame(0.02f);
    const bool down = handler->MainPointer().Down();
    engine::Input::PushPointer({7, PointerAction::Up, at, false});
    world.Frame(0.02f);
    return down;
  }
  uitest::ScreenSize screen{1080, 1920};
  engine::World world;
  engine::EventSystem events{world};
  FullScreenInputHandler* handler = nullptr;
  int clicks = 0;
};

}  // namespace

TEST_F(FullScreenInputUnderUiTest, ATapOnAButtonDoesNotReachTheSurface) {
  EXPECT_FALSE(PressReachesSurface({540, 960}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(FullScreenInputUnderUiTest, ATapBesideTheButtonReachesTheSurface) {
  EXPECT_TRUE(PressReachesSurface({540, 500}));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(handler->MainPointer().Down());
}
}  // namespace Zorvane

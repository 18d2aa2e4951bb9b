/*
 * Sets up the screen, the canvas and the rects, builds draw lists and simulates taps. MakeCanvas
 * provides the root that MakeRect hangs children under, and CanvasTest combines them with a fixed
 * screen size. Tap drives input through the world's frames, so a test that expects events also
 * needs an EventSystem on that world.
 */
#pragma once
// Builds small UI hierarchies in code for the UI tests.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Math.h"
#include "engine/platform/Input.h"
#include "engine/platform/Screen.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

// Left at its defaults, it describes a 100 x 100 rect centred in its parent.
struct Placement {
  engine::Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
  engine::Vector2 position{}, size{100, 100};
};

inline engine::GameObject* MakeCanvas(engine::World& world, const std::string& name, int sortingOrder = 0) {
  engine::GameObject* go = world.CreateGameObject(name);
  go->AddComponent<engine::RectTransform>();
  // The render mode is left at the canvas default; tests that need another mode set it afterwards.
  go->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
  go->AddComponent<engine::GraphicRaycaster>();
  return go;
}

inline engine::GameObject* MakeRect(engine::World& world, const std::string& name, engine::GameObject* parent,
                                    const Placement& p) {
  engine::GameObject* go = world.CreateGameObject(name, parent->transform());
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->anchorMin = p.anchorMin;
  rt->anchorMax = p.anchorMax;
  rt->pivot = p.pivot;
  rt->anchoredPosition = p.position;
  rt->sizeDelta = p.size;
  return go;
}

// Screen size for one test, restored afterwards.
class ScreenSize {
 public:
  // The initialisers read the current size before the body replaces it, so guards can be nested as
  // long as they are destroyed in reverse order.
  ScreenSize(int w, int h) : w_(engine::Screen::width()), h_(engine::Screen::height()) { engine::Screen::SetSize(w, h); }
  ~ScreenSize() { engine::Screen::SetSize(w_, h_); }

 private:
  int w_, h_;
};

// One overlay canvas on a 1000 x 2000 screen, canvas units are pixels.
class CanvasTest : public ::testing::Test {
 protected:
  // The canvas is created here, so a derived fixture that overrides SetUp has to call this one
  // before using it.
  void SetUp() override { canvas = MakeCanvas(world, "Canvas"); }
  engine::UiDrawList Build() {
    engine::UiDrawList list;
    engine::UiDrawList::Build(list);
    return list;
  }
  // Ahead of the world, so the size is set before any object exists and restored after they are
  // all destroyed.
  ScreenSize screen{1000, 2000};
  engine::World world;
  engine::GameObject* canvas = nullptr;
};

// Takes two frames: the press is handled in the first, the move and the release in the second. The
// move comes before the release so that the pointer is already at its final position when it is
// lifted.
inline void Tap(engine::World& world, int id, engine::Vector2 down, engine::Vector2 up) {
  engine::Input::PushPointer({id, engine::PointerAction::Down, down, false});
  world.Frame(0.02f);
  engine::Input::PushPointer({id, engine::PointerAction::Move, up, false});
  engine::Input::PushPointer({id, engine::PointerAction::Up, up, false});
  world.Frame(0.02f);
}

}  // namespace uitest

/*
 * Tests how EventSystem turns queued pointer events into handler calls, without any real UI.
 * TestRaycaster stands in for a canvas and decides what is hit, while Receiver and DragReceiver
 * log the calls they get. A test pushes events, runs a world frame to have them processed, and
 * compares the logs. Pointers keep state between frames, so a press in one frame decides who gets
 * the drags and the release in later ones.
 */
#include <gtest/gtest.h>

#include "engine/core/Fields.h"
#include "engine/platform/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {

// Reports a hit on `target` wherever x is below `maxX`, and counts its raycasts.
class TestRaycaster : public BaseRaycaster {
  ZV_TYPE(TestRaycaster, BaseRaycaster)

 public:
  Handle<GameObject> target;
  // The limit itself is a miss: with 500, x = 499 hits and x = 500 does not.
  float maxX = 1e9f;
  int priority = 0;
  std::vector<int> raycastIds;

  void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) override {
    // Recorded before the early return, so raycasts that hit nothing are counted as well.
    raycastIds.push_back(e.pointerId);
    if (e.position.x >= maxX || !target) return;
    RaycastResult r;
    r.gameObject = target;
    // Names the raycaster that produced the hit.
    r.module = this;
    r.screenPosition = e.position;
    out.push_back(r);
  }
  int sortOrderPriority() const override { return priority; }
};
ZV_DEFINE_TYPE(TestRaycaster)
void TestRaycaster::Describe(Fields<TestRaycaster>&) {}

// Implements press, release and click, so the log shows which of them arrived, in what order and
// for which pointer id.
class Receiver : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
  ZV_TYPE(Receiver, Behaviour)

 public:
  std::vector<std::string> log;
  void OnPointerDown(PointerEventData& e) override { log.push_back("down " + std::to_string(e.pointerId)); }
  void OnPointerUp(PointerEventData& e) override { log.push_back("up " + std::to_string(e.pointerId)); }
  void OnPointerClick(PointerEventData& e) override { log.push_back("click " + std::to_string(e.pointerId)); }
};
ZV_DEFINE_TYPE(Receiver)
void Receiver::Describe(Fields<Receiver>&) {}

class DragReceiver : public Behaviour, public IPointerDownHandler, public IDragHandler {
  ZV_TYPE(DragReceiver, Behaviour)

 public:
  std::vector<std::string> log;
  void OnPointerDown(PointerEventData& e) override { log.push_back("down " + std::to_string(e.pointerId)); }
  // Position and delta are cut to whole numbers to keep the expected strings simple.
  void OnDrag(PointerEventData& e) override {
    log.push_back("drag " + std::to_string(int(e.position.x)) + " by " + std::to_string(int(e.delta.x)));
  }
};
ZV_DEFINE_TYPE(DragReceiver)
void DragReceiver::Describe(Fields<DragReceiver>&) {}

class EventSystemTest : public ::testing::Test {
 protected:
  // Input is static and would otherwise still hold events from an earlier test.
  void SetUp() override { Input::Clear(); }
  // Only queues the event; handlers hear of it in the next world.Frame.
  void Push(int id, PointerAction a, Vector2 at) { Input::PushPointer({id, a, at, false}); }
  World world;
  EventSystem events{world};
};

}  // namespace

TEST_F(EventSystemTest, PressGoesToTheNearestHandlerUpwardAndReleaseToThePressedObject) {
  GameObject* panel = world.CreateGameObject("panel");
  GameObject* label = world.CreateGameObject("label", panel->transform());
  auto* rx = panel->AddComponent<Receiver>();
  auto* module = world.CreateGameObject("module")->AddComponent<TestRaycaster>();
  // The hit is reported on the label, which has no handler, so the press has to climb to the
  // panel.
  module->target = label;
  module->maxX = 500;

  Push(1, PointerAction::Down, {100, 100});
  world.Frame(0.02f);
  EXPECT_EQ(rx->log, (std::vector<std::string>{"down 1"}));
  // Released off the panel: the panel still gets the release, but no click.
  Push(1, PointerAction::Move, {900, 100});
  // At x = 900 the raycaster reports nothing, so the release can only reach the panel because the
  // press was remembered.
  Push(1, PointerAction::Up, {900, 100});
  world.Frame(0.02f);
  EXPECT_EQ(rx->log, (std::vector<std::string>{"down 1", "up 1"}));
  // Pressed and released on it: a click.
  Push(2, PointerAction::Down, {100, 100});
  // Press and release are queued for the same frame and must both be handled, in order. The click
  // comes after the release, and the small move to x = 120 does not prevent it.
  Push(2, PointerAction::Up, {120, 100});
  world.Frame(0.02f);
  EXPECT_EQ(rx->log, (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2", "click 2"}));
}

TEST_F(EventSystemTest, MovesOfAPressedPointerAreDragsToThePressedHandlerUntilRelease) {
  GameObject* panel = world.CreateGameObject("panel");
  GameObject* label = world.CreateGameObject("label", panel->transform());
  auto* rx = panel->AddComponent<DragReceiver>();
  auto* module = world.CreateGameObject("module")->AddComponent<TestRaycaster>();
  module->target = label;
  module->maxX = 500;

  Push(1, PointerAction::Move, {100, 100});  // hovering: no drag
  world.Frame(0.02f);
  Push(1, PointerAction::Down, {100, 100});
  world.Frame(0.02f);
  Push(1, PointerAction::Move, {100, 100});  // no movement: no drag
  // The delta is measured from the pointer's last position, not from the press: 130 - 100 is 30
  // here, and the next move gives 700 - 130 = 570.
  Push(1, PointerAction::Move, {130, 100});
  world.Frame(0.02f);
  Push(1, PointerAction::Move, {700, 100});  // off the panel, still its drag
  world.Frame(0.02f);
  Push(1, PointerAction::Up, {700, 100});
  // The pointer is no longer pressed, so this move adds nothing to the log although it shares a
  // frame with the release.
  Push(1, PointerAction::Move, {720, 100});
  world.Frame(0.02f);
  EXPECT_EQ(rx->log, (std::vector<std::string>{"down 1", "drag 130 by 30", "drag 700 by 570"}));
}

TEST_F(EventSystemTest, AModuleOfHigherPriorityIsHitFirst) {
  GameObject* button = world.CreateGameObject("button");
  GameObject* surface = world.CreateGameObject("surface");
  auto* rb = button->AddComponent<Receiver>();
  auto* rs = surface->AddComponent<Receiver>();
  auto* full = world.CreateGameObject("full")->AddComponent<TestRaycaster>();
  full->target = surface;
  // Created first but with the lower priority, so the result depends on priority and not on the
  // order of creation.
  full->priority = -100;
  auto* canvas = world.CreateGameObject("canvas")->AddComponent<TestRaycaster>();
  canvas->target = button;
  canvas->maxX = 200;  // the button covers the left of the screen
  canvas->priority = 10;

  Push(0, PointerAction::Down, {50, 50});
  Push(0, PointerAction::Up, {50, 50});
  // x = 600 lies outside the canvas limit of 200, so only the full-screen module reports a hit and
  // the surface gets the press.
  Push(1, PointerAction::Down, {600, 50});
  world.Frame(0.02f);
  EXPECT_EQ(rb->log, (std::vector<std::string>{"down 0", "up 0", "click 0"}));
  EXPECT_EQ(rs->log, (std::vector<std::string>{"down 1"}));
}

TEST_F(EventSystemTest, HeldPointersAreRaycastEveryFrameBeforeTheOnesThatMoved) {
  auto* module = world.CreateGameObject("module")->AddComponent<TestRaycaster>();
  Push(5, PointerAction::Down, {10, 10});
  Push(6, PointerAction::Down, {20, 20});
  world.Frame(0.02f);
  // Drops the raycasts made for the two presses, leaving only those of the frame under test.
  module->raycastIds.clear();
  Push(5, PointerAction::Move, {11, 11});
  world.Frame(0.02f);
  // Pointer 6 had no event but is still held, so it is raycast first; pointer 5 follows with its
  // move.
  EXPECT_EQ(module->raycastIds, (std::vector<int>{6, 5}));
  module->raycastIds.clear();
  Push(6, PointerAction::Up, {20, 20});
  // In this frame 5 is the held pointer and 6 has an event, which gives 5, 6. The next frame adds
  // only 5.
  world.Frame(0.02f);
  world.Frame(0.02f);
  // The lifted finger is raycast once with its release, then no more.
  EXPECT_EQ(module->raycastIds, (std::vector<int>{5, 6, 5}));
  // The released pointer is forgotten, while 5 stays live although its press never hit an object.
  EXPECT_EQ(events.LivePointerCount(), 1);
}

TEST_F(EventSystemTest, ADisabledModuleIsNotAsked) {
  auto* module = world.CreateGameObject("module")->AddComponent<TestRaycaster>();
  // The module has no target, but it logs each raycast it is asked for, so an empty list proves
  // that it was skipped.
  module->SetEnabled(false);
  Push(1, PointerAction::Down, {10, 10});
  world.Frame(0.02f);
  EXPECT_TRUE(module->raycastIds.empty());
}

/*
 * Verifies a raycaster that accepts input anywhere on the screen and keeps one record per pointer
 * id, plus a main pointer that follows whichever pointer acted last. Most tests call Raycast,
 * OnPointerDown and OnPointerUp on the handler directly, then read the records back through
 * IPointer. ManualLateUpdate drops records that were not refreshed in the current frame, so the
 * pruning tests advance the world between events and that call. The final test drives the same
 * handler through a real EventSystem. Screen size and input are global, so the fixture resets them
 * around each test.
 */
#include "engine/core/JsonValue.h"
#include "framework/input/FullScreenInputHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/platform/Input.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"

namespace Zorvane {
namespace {

using engine::PointerAction;
using engine::PointerEventData;
using engine::RaycastResult;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::system_clock;
using Pointer = FullScreenInputHandler::Pointer;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The id a fresh main pointer reports. It is also used to show that the main pointer cannot be
// looked up among the per-id records.
constexpr int kMainId = std::numeric_limits<int>::min();

// FloatEq compares to within a few units in the last place, so expected values should be computed
// in float the same way the handler does. NaN never matches.
MATCHER_P2(IsVec2, x, y, "") {
  *result_listener << "(" << arg.x << ", " << arg.y << ")";
  return ::testing::Matches(::testing::FloatEq(x))(arg.x) && ::testing::Matches(::testing::FloatEq(y))(arg.y);
}

// Compares by distance with a small tolerance, since positions derived from a rotated camera carry
// rounding error.
MATCHER_P(NearVec3, v, "") {
  *result_listener << "(" << arg.x << ", " << arg.y << ", " << arg.z << ")";
  return (arg - v).magnitude() < 1e-5f;
}

// Everything a reader can see of a pointer, to check that nothing changed.
struct Snapshot {
  Vector2 screen;
  Vector2 down;
  bool pressed;
  int id;
  Clock::time_point downTime;
  // Compares every field, including the press time, so a snapshot taken before an action reveals
  // any change the action made.
  bool operator==(const Snapshot&) const = default;
};

// Goes through the IPointer interface, so it works on the main pointer and on per-id records
// alike.
Snapshot Of(const IPointer& p) { return {p.ScreenPosition(), p.DownScreenPosition(), p.Down(), p.Id(), p.DownTime()}; }

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The press
// time is left out, so two snapshots that differ only in that print the same text.
void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "id " << s.id << " at (" << s.screen.x << ", " << s.screen.y << ") down at (" << s.down.x << ", "
      << s.down.y << ")" << (s.pressed ? " pressed" : " released");
}

class FullScreenInputHandlerTest : public ::testing::Test {
 protected:
  // Gives each test a portrait screen with its centre at (540, 960), an empty input queue and a
  // handler with a camera attached. The distance of 5 is set explicitly because the component's
  // own default is 0.
  void SetUp() override {
    Screen::SetSize(1080, 1920);
    engine::Input::Clear();
    cameraObject = world.CreateGameObject("Camera");
    camera = cameraObject->AddComponent<engine::Camera>();
    handlerObject = world.CreateGameObject("Input");
    handler = handlerObject->AddComponent<FullScreenInputHandler>();
    handler->attachedCamera = camera;
    handler->distanceFromCamera = 5.0f;
  }

  // Tests change the screen size freely, so the shared state is put back for whatever runs next.
  void TearDown() override {
    Screen::SetSize(1080, 1920);
    engine::Input::Clear();
  }

  static PointerEventData Event(int id, Vector2 position) {
    PointerEventData e;
    e.pointerId = id;
    e.position = position;
    return e;
  }

  // Starts from an empty list, so the result holds only what the handler itself added.
  std::vector<RaycastResult> Raycast(int id, Vector2 position) {
    std::vector<RaycastResult> results;
    handler->Raycast(Event(id, position), results);
    return results;
  }
  // Calls the handler without a raycast first, unlike the event system. Tests can therefore tell
  // what a press does on its own.
  void Press(int id, Vector2 position) {
    PointerEventData e = Event(id, position);
    handler->OnPointerDown(e);
  }
  void Release(int id, Vector2 position) {
    PointerEventData e = Event(id, position);
    handler->OnPointerUp(e);
  }
  // Pruning judges records by the current frame, so this is what makes earlier events count as
  // stale.
  void NextFrame() { world.Frame(1.0f / 60.0f); }

  // Lists the ids in the order the view yields them, so comparisons also check the order.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (IPointer& p : handler->GetPointers()) ids.push_back(p.Id());
    return ids;
  }

  engine::World world;
  engine::GameObject* cameraObject = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* handlerObject = nullptr;
  FullScreenInputHandler* handler = nullptr;
};

// ---- raycast ------------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, RaycastAcceptsOnlyPositionsInsideTheScreen) {
  struct Case {
    const char* name;
    Vector2 position;
    bool accepted;
  };
  // The accepted range includes 0 and excludes the width and height: x = 1080 is refused on a 1080
  // wide screen, while 1079.5 is accepted. NaN and infinity must be refused as well.
  const Case cases[] = {
      {"left of the screen", {-1, 10}, false},
      {"on the right edge", {1080, 10}, false},
      {"on the top edge", {10, 1920}, false},
      {"below the screen", {10, -0.5f}, false},
      {"x not a number", {kNaN, 10}, false},
      {"y not a number", {10, kNaN}, false},
      {"x infinite", {kInf, 10}, false},
      {"bottom-left corner", {0, 0}, true},
      {"just inside the top-right corner", {1079.5f, 1919.5f}, true},
      {"middle", {300, 700}, true},
  };
  // Holds the last accepted position. It starts at the screen centre, where an unused main pointer
  // rests.
  Vector2 mainAt = handler->MainPointer().ScreenPosition();
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case, so a record found afterwards can only come from that case's raycast.
    ++id;
    std::vector<RaycastResult> results = Raycast(id, c.position);
    IPointer* record = handler->GetPointer(id);
    if (c.accepted) {
      mainAt = c.position;
      EXPECT_EQ(results.size(), 1u);
      ASSERT_NE(record, nullptr);
      EXPECT_THAT(record->ScreenPosition(), IsVec2(c.position.x, c.position.y));
    } else {
      EXPECT_THAT(results, IsEmpty());
      EXPECT_EQ(record, nullptr);
    }
    // A refused raycast must leave the main pointer alone. The refused cases come first, so it
    // stays at (540, 960) until the corner case moves it to (0, 0).
    EXPECT_THAT(handler->MainPointer().ScreenPosition(), IsVec2(mainAt.x, mainAt.y));
  }
}

TEST_F(FullScreenInputHandlerTest, HitIsPlacedInFrontOfTheEventCamera) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool hasCamera;
    Vector3 origin;
    Vector3 forward;
  };
  const Case cases[] = {
      {"attached camera",
       [&] {
         // A quarter turn about Y points the camera along +x. At distance 5 the hit is therefore
         // expected at (6, 2, -10) with the normal (-1, 0, 0).
         camera->transform()->SetPositionAndRotation({1, 2, -10}, engine::Quaternion::Euler(0, 90, 0));
         handler->attachedCamera = camera;
       },
       true, {1, 2, -10}, {1, 0, 0}},
      {"no camera", [&] { handler->attachedCamera.reset(); }, false, {0, 0, 0}, {0, 0, 1}},
      {"camera destroyed",
       [&] {
         // The handler still refers to this camera when it is destroyed. The reference must then
         // read as empty, and the hit falls back to the world origin looking along +z, giving (0,
         // 0, 5).
         auto* doomed = world.CreateGameObject("Doomed")->AddComponent<engine::Camera>();
         doomed->transform()->SetPosition({7, 7, 7});
         handler->attachedCamera = doomed;
         world.DestroyImmediate(doomed->gameObject());
       },
       false, {0, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(handler->eventCamera(), c.hasCamera ? camera : nullptr);

    // Entries from other modules are already in the list.
    std::vector<RaycastResult> results(2);
    // The handler must append to the list and not replace it, because the results of several
    // raycasters are collected in one list.
    handler->Raycast(Event(1, {200, 300}), results);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].module, nullptr);
    EXPECT_EQ(results[1].module, nullptr);

    const RaycastResult& hit = results[2];
    EXPECT_TRUE(hit.isValid());
    EXPECT_EQ(hit.gameObject.get(), handlerObject);
    EXPECT_EQ(hit.module, handler);
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    // The index is the number of entries that were already in the list, here two.
    EXPECT_FLOAT_EQ(hit.index, 2.0f);
    EXPECT_EQ(hit.depth, 0);
    EXPECT_EQ(hit.sortingLayer, 0);
    EXPECT_EQ(hit.sortingOrder, 0);
    EXPECT_THAT(hit.worldPosition, NearVec3(c.origin + c.forward * 5.0f));
    // The normal points back towards the camera.
    EXPECT_THAT(hit.worldNormal, NearVec3(-c.forward));
    EXPECT_THAT(hit.screenPosition, IsVec2(200, 300));
  }
}

// ---- switched off -------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, SwitchedOffIgnoresRaycastsPressesAndReleases) {
  // Leaves record 1 and the main pointer pressed at (100, 200) and moved to (110, 210), so there
  // is state that a wrongly handled event could disturb.
  Press(1, {100, 200});
  Raycast(1, {110, 210});
  const Snapshot record = Of(*handler->GetPointer(1));
  const Snapshot main = Of(handler->MainPointer());
  ASSERT_TRUE(main.pressed);

  handler->canUse = false;
  struct Case {
    const char* name;
    // Returns the raycast results. Presses and releases have none, so they return an empty list
    // and pass through the same check.
    std::function<std::vector<RaycastResult>()> act;
  };
  const Case cases[] = {
      {"raycast of a known id", [&] { return Raycast(1, {500, 500}); }},
      {"raycast of a new id", [&] { return Raycast(2, {500, 500}); }},
      {"press of a known id", [&] { Press(1, {300, 300}); return std::vector<RaycastResult>{}; }},
      {"press of a new id", [&] { Press(3, {300, 300}); return std::vector<RaycastResult>{}; }},
      {"release of a known id", [&] { Release(1, {110, 210}); return std::vector<RaycastResult>{}; }},
      {"release of a new id", [&] { Release(4, {110, 210}); return std::vector<RaycastResult>{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.act(), IsEmpty());
    // Ids 2, 3 and 4 must not appear: a switched-off handler creates no records.
    EXPECT_THAT(Ids(), ElementsAre(1));
    EXPECT_EQ(Of(*handler->GetPointer(1)), record);
    // The main pointer is shared by all ids, so an ignored event for any of them would show up
    // here.
    EXPECT_EQ(Of(handler->MainPointer()), main);
  }

  handler->canUse = true;
  // The press outlived the time the handler was switched off, and a release works again as soon as
  // it is back on.
  Release(1, {110, 210});
  EXPECT_FALSE(handler->MainPointer().Down());
}

// ---- records ------------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, FreshMainPointerRestsAtTheScreenCentre) {
  struct Case {
    int width, height;
    // Half the screen size without rounding, so 1081 pixels give 540.5.
    Vector2 centre;
  };
  const Case cases[] = {
      {1080, 1920, {540, 960}},
      {1081, 1919, {540.5f, 959.5f}},
      {1920, 1080, {960, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    Screen::SetSize(c.width, c.height);
    // A new handler for each size, made after the size is set, because the resting position is
    // taken from the screen at that time.
    auto* fresh = world.CreateGameObject("Fresh")->AddComponent<FullScreenInputHandler>();
    const IPointer& main = fresh->MainPointer();
    const float side = static_cast<float>(std::min(c.width, c.height));

    EXPECT_EQ(main.Id(), kMainId);
    EXPECT_FALSE(main.Down());
    // The earliest possible time stands for a pointer that has never been pressed.
    EXPECT_EQ(main.DownTime(), Clock::time_point::min());
    EXPECT_THAT(main.ScreenPosition(), IsVec2(c.centre.x, c.centre.y));
    EXPECT_THAT(main.DownScreenPosition(), IsVec2(0, 0));
    // The down position of an unpressed pointer is (0, 0), so the delta equals the current
    // position. A caller should check Down() before giving the delta any meaning.
    EXPECT_THAT(main.DownScreenPositionDelta(), IsVec2(c.centre.x, c.centre.y));
    // Both axes are divided by the shorter side. At 1080 x 1920 the centre becomes (0.5, 0.889).
    EXPECT_THAT(main.NormalizedScreenPosition(), IsVec2(c.centre.x / side, c.centre.y / side));
    EXPECT_THAT(fresh->GetPointers(), IsEmpty());

    // The centre is fixed when the record is made.
    Screen::SetSize(720, 1280);
    EXPECT_THAT(fresh->MainPointer().ScreenPosition(), IsVec2(c.centre.x, c.centre.y));
  }
}

TEST_F(FullScreenInputHandlerTest, EachEventKindCreatesTheRecordOfItsId) {
  struct Case {
    const char* name;
    std::function<void(int id, Vector2 at)> act;
    bool down;
    // A release creates the record but does not move it to the event's position, so it stays at
    // the screen centre.
    bool movesToEvent;
  };
  const Case cases[] = {
      {"raycast", [&](int id, Vector2 at) { Raycast(id, at); }, false, true},
      {"press", [&](int id, Vector2 at) { Press(id, at); }, true, true},
      {"release", [&](int id, Vector2 at) { Release(id, at); }, false, false},
  };
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    // Ids 11 to 13 are each used once, so the record must be created by this case's event.
    ASSERT_EQ(handler->GetPointer(id), nullptr);
    c.act(id, {321, 654});
    IPointer* record = handler->GetPointer(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Id(), id);
    EXPECT_EQ(record->Down(), c.down);
    const Vector2 at = c.movesToEvent ? Vector2(321, 654) : Vector2(540, 960);
    EXPECT_THAT(record->ScreenPosition(), IsVec2(at.x, at.y));
  }
  // Records from earlier cases remain, since nothing has been pruned in between.
  EXPECT_THAT(Ids(), ElementsAre(11, 12, 13));
}

TEST_F(FullScreenInputHandlerTest, UnknownIdsHaveNoRecord) {
  EXPECT_EQ(handler->GetPointer(42), nullptr);
  EXPECT_THAT(handler->GetPointers(), IsEmpty());

  // The main pointer is not one of the per-id records.
  handler->MainPointer();
  EXPECT_EQ(handler->GetPointer(kMainId), nullptr);
  EXPECT_THAT(handler->GetPointers(), IsEmpty());

  Raycast(1, {10, 10});
  EXPECT_EQ(handler->GetPointer(2), nullptr);
  EXPECT_NE(handler->GetPointer(1), nullptr);
}

TEST_F(FullScreenInputHandlerTest, GetPointersIsALiveViewInFirstSeenOrder) {
  // Taken before any record exists and iterated only later, which shows that the view reads the
  // handler's current records and is not a copy.
  auto view = handler->GetPointers();
  EXPECT_THAT(view, IsEmpty());

  Raycast(5, {10, 10});
  Raycast(-1, {20, 20});
  Press(3, {30, 30});
  // Seeing id 5 again updates its position but does not move it to the end.
  Raycast(5, {40, 40});
  EXPECT_THAT(Ids(), ElementsAre(5, -1, 3));
  std::vector<Snapshot> seen;
  for (IPointer& p : view) seen.push_back(Of(p));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], Of(*handler->GetPointer(5)));
  EXPECT_THAT(seen[0].screen, IsVec2(40, 40));
  EXPECT_TRUE(seen[2].pressed);

  // Pruning keeps the order of the survivors.
  NextFrame();
  // Refreshed in the opposite order, yet the result is still 5 before 3: the order comes from when
  // an id was first seen, not when it was last raycast. Id -1 gets no raycast in this frame and is
  // dropped.
  Raycast(3, {30, 30});
  Raycast(5, {40, 40});
  handler->ManualLateUpdate();
  EXPECT_THAT(Ids(), ElementsAre(5, 3));
}

// ---- press, release, delta ------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, DeltaRunsFromThePressUntilReset) {
  // The press fixes the down position at (100, 200). The raycast then moves only the current
  // position, which gives a delta of (60, 60).
  Press(0, {100, 200});
  Raycast(0, {160, 260});
  IPointer& main = handler->MainPointer();
  IPointer& record = *handler->GetPointer(0);
  // Written as a difference of two quotients and not as 60 / 1080, because subtracting rounded
  // floats can differ from that in the last digits and the matcher allows very little.
  const Vector2 normalisedDelta{160.0f / 1080.0f - 100.0f / 1080.0f, 260.0f / 1080.0f - 200.0f / 1080.0f};
  // One finger feeds both records, so they must report the same values.
  for (IPointer* p : {&main, &record}) {
    SCOPED_TRACE(p->Id());
    EXPECT_TRUE(p->Down());
    EXPECT_THAT(p->DownScreenPosition(), IsVec2(100, 200));
    EXPECT_THAT(p->DownScreenPositionDelta(), IsVec2(60, 60));
    EXPECT_THAT(p->DownNormalizedScreenPosition(), IsVec2(100.0f / 1080.0f, 200.0f / 1080.0f));
    EXPECT_THAT(p->DownNormalizedScreenPositionDelta(), IsVec2(normalisedDelta.x, normalisedDelta.y));
  }

  // Releases the pointer and moves its down position to where it is now, so the delta starts again
  // from zero.
  main.ResetDownPointer();
  EXPECT_FALSE(main.Down());
  EXPECT_THAT(main.DownScreenPosition(), IsVec2(160, 260));
  EXPECT_THAT(main.DownScreenPositionDelta(), IsVec2(0, 0));
  EXPECT_THAT(main.DownNormalizedScreenPositionDelta(), IsVec2(0, 0));
  // Only the record it was called on.
  EXPECT_TRUE(record.Down());
  EXPECT_THAT(record.DownScreenPositionDelta(), IsVec2(60, 60));
}

TEST_F(FullScreenInputHandlerTest, PressStampsTheWallClock) {
  // Two clock readings around the press bound the stamp without assuming an exact time.
  const Clock::time_point before = Clock::now();
  Press(0, {100, 200});
  const Clock::time_point after = Clock::now();
  for (IPointer* p : {&handler->MainPointer(), handler->GetPointer(0)}) {
    SCOPED_TRACE(p->Id());
    EXPECT_GE(p->DownTime(), before);
    EXPECT_LE(p->DownTime(), after);
  }
  // A release keeps the stamp and the positions.
  const Snapshot pressed = Of(*handler->GetPointer(0));
  // Released at a different place than the press. The record must keep its old position, because a
  // release carries no movement.
  Release(0, {500, 600});
  Snapshot released = Of(*handler->GetPointer(0));
  EXPECT_FALSE(released.pressed);
  // Undoes the one expected difference, so the comparison below proves that everything else stayed
  // the same.
  released.pressed = true;
  EXPECT_EQ(released, pressed);
}

TEST_F(FullScreenInputHandlerTest, LiftingOneOfTwoFingersReleasesOnlyTheMainPointer) {
  Press(1, {100, 200});
  Press(2, {900, 1700});
  IPointer& main = handler->MainPointer();
  EXPECT_TRUE(main.Down());
  // The main pointer takes its down position from the latest press, whichever finger made it.
  EXPECT_THAT(main.DownScreenPosition(), IsVec2(900, 1700));
  // Compared with >= because consecutive clock readings may be equal.
  EXPECT_GE(main.DownTime(), handler->GetPointer(2)->DownTime());
  EXPECT_GE(handler->GetPointer(2)->DownTime(), handler->GetPointer(1)->DownTime());

  Release(1, {100, 200});
  // The main pointer keeps no count of fingers. Lifting either one clears its pressed state, even
  // though finger 2 is still down, so code that needs the state of each finger has to read the
  // per-id records.
  EXPECT_FALSE(main.Down());
  EXPECT_FALSE(handler->GetPointer(1)->Down());
  EXPECT_TRUE(handler->GetPointer(2)->Down());
}

// ---- main pointer write -----------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, WritingNoneStartsAFreshMainPointer) {
  Press(1, {100, 200});
  // Shares ownership, so the record outlives its replacement below and can still be read.
  std::shared_ptr<IPointer> held = handler->ShareMainPointer();
  ASSERT_EQ(held.get(), &handler->MainPointer());

  handler->SetMainPointer(nullptr);
  // Everything returns to the initial state, including the resting position at the screen centre
  // and the earliest time as the press stamp.
  const IPointer& fresh = handler->MainPointer();
  EXPECT_NE(&fresh, held.get());
  EXPECT_EQ(fresh.Id(), kMainId);
  EXPECT_FALSE(fresh.Down());
  EXPECT_EQ(fresh.DownTime(), Clock::time_point::min());
  EXPECT_THAT(fresh.ScreenPosition(), IsVec2(540, 960));
  EXPECT_THAT(fresh.DownScreenPosition(), IsVec2(0, 0));

  // The replaced record lives on for whoever shares it, and no longer follows input.
  Press(1, {300, 400});
  EXPECT_TRUE(held->Down());
  EXPECT_THAT(held->ScreenPosition(), IsVec2(100, 200));
  // The second press reached the new main pointer, while the held record kept its old position.
  EXPECT_TRUE(handler->MainPointer().Down());
}

TEST_F(FullScreenInputHandlerTest, WritingARecordMakesItTheMainPointer) {
  struct Case {
    const char* name;
    std::function<IPointer*()> make;  // the record to write
    // Records owned by a shared_ptr become the main pointer themselves, so later changes are
    // visible through both. One with no shared owner has to be copied, or the handler would be
    // left pointing at an object that can go out of scope.
    bool sameObject;                  // kept as is, or copied
  };
  // Declared outside the table, so both records stay alive through the loop and for the check
  // after it.
  auto standalone = std::make_shared<Pointer>(5);
  Pointer local(6);
  const Case cases[] = {
      {"per-id record", [&] { Raycast(7, {300, 400}); return handler->GetPointer(7); }, true},
      {"the main pointer itself", [&] { Press(8, {30, 40}); return &handler->MainPointer(); }, true},
      {"shared standalone record", [&] { standalone->OnDown({50, 60}, 0); return standalone.get(); }, true},
      {"record on the stack", [&] { local.OnDown({70, 80}, 0); return &local; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the effect of the previous case, so an unchanged main pointer cannot pass for a
    // successful write.
    handler->SetMainPointer(nullptr);
    IPointer* written = c.make();
    // Taken before the write, because the written record may be the main pointer itself and would
    // then be compared with its own later state.
    const Snapshot expected = Of(*written);
    handler->SetMainPointer(written);
    EXPECT_EQ(&handler->MainPointer() == written, c.sameObject);
    EXPECT_EQ(Of(handler->MainPointer()), expected);
  }
  // A copy does not follow the original.
  local.OnUp();
  // The original on the stack has just been released, but the handler's copy is still pressed.
  EXPECT_TRUE(handler->MainPointer().Down());
}

TEST_F(FullScreenInputHandlerTest, PrunedRecordStaysReadableAsMainPointer) {
  Press(7, {300, 400});
  // The same record is now both the entry for id 7 and the main pointer.
  handler->SetMainPointer(handler->GetPointer(7));
  NextFrame();
  // Pruning removes the map entry while the main pointer keeps the record alive. Its id and
  // position remain readable, but its pressed state is cleared.
  handler->ManualLateUpdate();
  EXPECT_EQ(handler->GetPointer(7), nullptr);
  const IPointer& main = handler->MainPointer();
  EXPECT_EQ(main.Id(), 7);
  EXPECT_FALSE(main.Down());
  EXPECT_THAT(main.ScreenPosition(), IsVec2(300, 400));
}

// ---- pruning ----------------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, ManualLateUpdateDropsRecordsNoRaycastReachedThisFrame) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // runs from a fresh main pointer and an empty map
    std::vector<int> survivors;
    bool mainDown;
  };
  const Case cases[] = {
      {"quiet frame",
       [&] {
         Press(1, {100, 100});
         Press(2, {200, 200});
         NextFrame();
       },
       {}, false},
      {"one finger still raycast",
       [&] {
         Press(1, {100, 100});
         Press(2, {200, 200});
         NextFrame();
         // Only id 2 is refreshed after the frame change. Dropping id 1 still releases the main
         // pointer.
         Raycast(2, {210, 210});
       },
       {2}, false},
      {"everything raycast this frame",
       [&] {
         NextFrame();
         // Pressed without a raycast and still among the survivors, so a press refreshes its
         // record as well.
         Press(1, {100, 100});
         Raycast(2, {200, 200});
       },
       {1, 2}, true},
      {"released record never raycast",
       [&] {
         NextFrame();
         Press(1, {100, 100});
         // Creates record 3 in the current frame, but that does not protect it from pruning.
         Release(3, {300, 300});
       },
       {1}, false},
      {"no records",
       [&] {
         auto pressed = std::make_shared<Pointer>(9);
         // Presses a record that never enters the per-id map, so the main pointer is down while
         // there is nothing to prune.
         pressed->OnDown({100, 100}, 0);
         handler->SetMainPointer(pressed.get());
         NextFrame();
       },
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings each case back to the same start. A new frame without events makes every leftover
    // record stale, and the update then empties the map.
    handler->SetMainPointer(nullptr);
    NextFrame();
    handler->ManualLateUpdate();
    ASSERT_THAT(Ids(), IsEmpty());

    c.arrange();
    handler->ManualLateUpdate();
    EXPECT_EQ(Ids(), c.survivors);
    EXPECT_EQ(handler->MainPointer().Down(), c.mainDown);
  }
}

// ---- normalisation ------------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, NormalizePointerDividesByTheShorterSide) {
  struct Case {
    int width, height;
    Vector2 in;
    Vector2 out;
  };
  // The shorter side becomes 1 in either orientation, so 1920 on a 1080 wide portrait screen gives
  // 1.7777778. Values are not clamped: -360 on a 720 wide screen gives -0.5.
  const Case cases[] = {
      {1080, 1920, {540, 1920}, {0.5f, 1.7777778f}},
      {1920, 1080, {1920, 540}, {1.7777778f, 0.5f}},
      {1000, 1000, {250, 1000}, {0.25f, 1.0f}},
      {1080, 1920, {0, 0}, {0, 0}},
      {720, 1280, {-360, 1440}, {-0.5f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " (" << c.in.x << ", " << c.in.y << ")");
    Screen::SetSize(c.width, c.height);
    EXPECT_THAT(FullScreenInputHandler::NormalizePointer(c.in), IsVec2(c.out.x, c.out.y));
  }
}

TEST_F(FullScreenInputHandlerTest, NormalisedReadsUseTheScreenAtReadTime) {
  Press(1, {540, 960});
  const IPointer& p = *handler->GetPointer(1);
  EXPECT_THAT(p.NormalizedScreenPosition(), IsVec2(0.5f, 960.0f / 1080.0f));
  // Records store pixels and divide only when read. The same x of 540 reads as 0.5 while the
  // shorter side is 1080 and as 0.75 once it is 720. This holds for the down position too, so a
  // stored normalised value does not stay comparable across a resize.
  Screen::SetSize(1280, 720);
  EXPECT_THAT(p.NormalizedScreenPosition(), IsVec2(0.75f, 960.0f / 720.0f));
  EXPECT_THAT(p.DownNormalizedScreenPosition(), IsVec2(0.75f, 960.0f / 720.0f));
}

// ---- reflection -----------------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, SettingsFieldsAreRegistered) {
  const engine::TypeInfo* type = engine::TypeRegistry::Find("FullScreenInputHandler");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->IsA(engine::BaseRaycaster::StaticType()));
  std::vector<std::string> names;
  for (const engine::FieldInfo& f : type->fields) names.push_back(f.name);
  // Checks the exact names and their order, so adding, renaming or reordering a registered field
  // has to be reflected here.
  EXPECT_THAT(names, ElementsAre("canUse", "attachedCamera", "distanceFromCamera"));

  struct Case {
    const char* field;
    engine::Json value;
    // Tells whether the handler already holds the new value. The values differ from those set in
    // SetUp, so this starts out false.
    std::function<bool()> applied;
  };
  const Case cases[] = {
      {"canUse", false, [&] { return !handler->canUse; }},
      {"distanceFromCamera", 2.5, [&] { return handler->distanceFromCamera == 2.5f; }},
      {"attachedCamera", nullptr, [&] { return !handler->attachedCamera; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const engine::FieldInfo* f = type->FindField(c.field);
    ASSERT_NE(f, nullptr);
    // Without this check, a reader that does nothing would pass whenever the field already had the
    // value.
    ASSERT_FALSE(c.applied());
    engine::ReadContext ctx;
    // Fields are read through the base Object pointer, so the reader has to find its way back to
    // the concrete type.
    EXPECT_TRUE(f->read(static_cast<engine::Object*>(handler), c.value, ctx));
    EXPECT_THAT(ctx.errors, IsEmpty());
    EXPECT_TRUE(c.applied());
  }

  ASSERT_TRUE(type->create);
  // The factory returns a raw pointer that the caller owns, so it is wrapped at once.
  std::unique_ptr<engine::Object> made(type->create());
  auto* fresh = dynamic_cast<FullScreenInputHandler*>(made.get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->canUse);
  EXPECT_FALSE(fresh->attachedCamera);
  // Until a distance is configured, hits lie at the camera's own position.
  EXPECT_EQ(fresh->distanceFromCamera, 0.0f);
}

// ---- with the event system --------------------------------------------------------------

TEST_F(FullScreenInputHandlerTest, EventSystemDeliversPointersAnywhereOnTheScreen) {
  engine::EventSystem events(world);
  // Only queues the event; it is handled when the next frame runs.
  auto push = [](int id, PointerAction action, Vector2 at) { engine::Input::PushPointer({id, action, at, false}); };

  push(3, PointerAction::Down, {100, 200});
  push(4, PointerAction::Down, {800, 1500});
  NextFrame();
  IPointer& main = handler->MainPointer();
  EXPECT_TRUE(main.Down());
  // Both presses fall in the same frame and are handled in the order they were pushed, so the main
  // pointer ends up with finger 4.
  EXPECT_THAT(main.DownScreenPosition(), IsVec2(800, 1500));
  EXPECT_THAT(Ids(), ElementsAre(3, 4));
  EXPECT_TRUE(handler->GetPointer(3)->Down());
  EXPECT_THAT(handler->GetPointer(3)->ScreenPosition(), IsVec2(100, 200));
  EXPECT_THAT(handler->GetPointer(4)->ScreenPosition(), IsVec2(800, 1500));

  push(3, PointerAction::Move, {150, 260});
  NextFrame();
  handler->ManualLateUpdate();
  // Finger 4 sent nothing in this frame but survives the pruning, because the event system keeps
  // raycasting a held pointer.
  EXPECT_THAT(Ids(), ElementsAre(3, 4));
  EXPECT_THAT(handler->GetPointer(3)->DownScreenPositionDelta(), IsVec2(50, 60));
  EXPECT_THAT(handler->GetPointer(4)->DownScreenPositionDelta(), IsVec2(0, 0));
  EXPECT_TRUE(main.Down());
  // The main pointer follows the finger that moved, not the one held still.
  EXPECT_THAT(main.ScreenPosition(), IsVec2(150, 260));

  push(4, PointerAction::Up, {800, 1500});
  NextFrame();
  // Finger 3 is still down, but lifting finger 4 releases the main pointer all the same.
  EXPECT_FALSE(main.Down());
  EXPECT_FALSE(handler->GetPointer(4)->Down());
  EXPECT_TRUE(handler->GetPointer(3)->Down());

  // The lifted finger is no longer raycast; the held one still is.
  NextFrame();
  handler->ManualLateUpdate();
  // Finger 4 was raycast for the last time in the frame of its release, so its record goes one
  // frame later, while finger 3 keeps its record and position.
  EXPECT_THAT(Ids(), ElementsAre(3));
  EXPECT_THAT(handler->GetPointer(3)->ScreenPosition(), IsVec2(150, 260));
}

}  // namespace
}  // namespace Zorvane

/*
 * Feeds synthetic taps to an EventTrigger and counts the press, release and click callbacks that
 * come back. The fixture puts a 200 x 100 image at the centre of the 1000 x 2000 canvas, so the
 * target covers x 400..600 and y 950..1050. Taps go in through Input, and the callbacks run during
 * the world's frames.
 */
#include <gtest/gtest.h>

#include "engine/platform/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiScene.h"

namespace {

using engine::EventTrigger;

class EventTriggerTest : public uitest::CanvasTest {
 protected:
  void SetUp() override {
    uitest::CanvasTest::SetUp();
    engine::Input::Clear();
    engine::GameObject* go =
        uitest::MakeRect(world, "Buy", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {200, 100}});
    go->AddComponent<engine::Image>();
    trigger = go->AddComponent<EventTrigger>();
    trigger->onPointerDown.AddListener([this] { ++downs; });
    trigger->onPointerUp.AddListener([this] { ++ups; });
    trigger->onPointerClick.AddListener([this] { ++clicks; });
  }
  // Constructed after the base fixture's world and destroyed before it, so the reference it is
  // given stays valid throughout.
  engine::EventSystem events{world};
  EventTrigger* trigger = nullptr;
  int downs = 0, ups = 0, clicks = 0;
};

TEST_F(EventTriggerTest, ATapOnTheObjectPressesReleasesAndClicksOnce) {
  // The pointer drifts by (20, 10) but stays inside the image, so it still counts as a click.
  uitest::Tap(world, 0, {500, 1000}, {520, 1010});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventTriggerTest, ATapBesideItOrOnADisabledTriggerFiresNothing) {
  uitest::Tap(world, 0, {100, 100}, {100, 100});
  trigger->SetEnabled(false);
  uitest::Tap(world, 1, {500, 1000}, {500, 1000});
  EXPECT_EQ(downs + ups + clicks, 0);
}

TEST_F(EventTriggerTest, ReleasingOffTheObjectIsNoClick) {
  uitest::Tap(world, 0, {500, 1000}, {100, 100});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1) << "the release goes to the object that took the press";
  EXPECT_EQ(clicks, 0);
}

}  // namespace

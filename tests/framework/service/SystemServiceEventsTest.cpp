// What the service reports: level events, exceptions, attribution and test
// groups, as they reach the local event log; and the per-frame counters.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "framework/service/AdService.h"
#include "tests/framework/service/ServiceFixture.h"

namespace Zorvane::HyperCasual::servicetest {
namespace {

using engine::Json;

// 560 frames of 1/64 s and 40 of 1/32 s: exactly 10 s over 600 frames.
void PlayTenSecondsInSixHundredFrames(SystemService& s) {
  // Both step lengths are powers of two, so the float sums have no rounding error: 560 / 64 = 8.75
  // and 40 / 32 = 1.25. That is why the callers can compare with EXPECT_EQ; steps of 1/60 s would
  // drift.
  for (int i = 0; i < 560; ++i) s.Step(1.0f / 64);
  for (int i = 0; i < 40; ++i) s.Step(1.0f / 32);
}

}  // namespace

TEST_F(ServiceTest, LevelEventsCarryLevelTimeAverageFrameTimeAndPlayTime) {
  StartRun();
  // The frames of the start-up have already added play time, so the totals below are measured from
  // this value.
  const double playedBefore = service->Data().totalPlayTime;
  service->OnLevelStart(true, false);
  auto starts = EventsNamed("level_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(ParamNames(starts[0]), std::vector<std::string>{"total_play_time"});
  EXPECT_EQ(starts[0]["params"]["total_play_time"].get<double>(), playedBefore);
  EXPECT_EQ(Json::parse(Stored())["totalPlayTime"].get<double>(), playedBefore) << "level start saves";

  PlayTenSecondsInSixHundredFrames(*service);
  EXPECT_EQ(service->LevelTime(), 10.0f);
  EXPECT_EQ(service->LevelFrames(), 600);

  struct Case {
    std::function<void(bool)> call;
    const char* name;
  };
  // A plain pointer for the lambdas to copy; it stays valid as long as the run is not restarted.
  SystemService* sys = &*service;
  const Case cases[] = {{[sys](bool send) { sys->OnLevelEnd(send); }, "level_end"},
                        {[sys](bool send) { sys->OnPastLevelEnd(send); }, "zv_past_level_end"},
                        {[sys](bool send) { sys->OnLevelFail(send); }, "zv_level_fail"},
                        {[sys](bool send) { sys->OnPastLevelFail(send); }, "zv_past_level_fail"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The four calls share one level. None of them resets the level time or frame count, so each
    // event carries the same 10 s and 600 frames.
    c.call(true);
    auto events = EventsNamed(c.name);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(ParamNames(events[0]), (std::vector<std::string>{"level_time", "avg_frame_time", "total_play_time"}));
    const Json& p = events[0]["params"];
    EXPECT_EQ(p["level_time"].get<double>(), 10.0);
    // The 32-bit quotient, carried as a 64-bit value.
    EXPECT_EQ(p["avg_frame_time"].get<double>(), static_cast<double>(10.0f / 600.0f));
    // Guards the precision: dividing in 64 bits gives a different value, so a change of the
    // arithmetic type would be noticed here.
    EXPECT_NE(p["avg_frame_time"].get<double>(), 10.0 / 600.0);
    // The total is the play time before the level plus the 10 s of it, and it does not grow
    // between the calls because no frame runs.
    EXPECT_EQ(p["total_play_time"].get<double>(), playedBefore + 10.0);
    c.call(false);
    EXPECT_EQ(EventsNamed(c.name).size(), 1u) << "sendEvent false queues nothing";
  }
  EXPECT_EQ(service->LevelTime(), 10.0f) << "level time runs on until the next start";
}

TEST_F(ServiceTest, LevelEndRightAfterStartReportsZeroAverageNotNaN) {
  StartRun();
  service->OnLevelStart(false, false);
  // No frame has run since the level start, so the average would be 0 / 0. The event must carry 0,
  // since NaN is not a number JSON can hold.
  service->OnLevelEnd(true);
  auto ends = EventsNamed("level_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["params"]["avg_frame_time"], 0.0);
  EXPECT_TRUE(EventsNamed("level_start").empty());
}

TEST_F(ServiceTest, FramesDuringAnAdvertisementAddNothing) {
  StartRun();
  service->OnLevelStart(false, false);
  service->Step(0.25f);
  const double total = service->Data().totalPlayTime;
  const float interstitial = service->InterstitialTimer();

  service->GetAdService()->SetPlayingForDebug(true);
  // Covers both ways a frame arrives, 15 s through direct Step calls and then three frames through
  // the world; neither may move a counter while the advertisement plays.
  for (int i = 0; i < 30; ++i) service->Step(0.5f);
  Frames(3);
  EXPECT_EQ(service->Data().totalPlayTime, total);
  EXPECT_EQ(service->LevelTime(), 0.25f);
  EXPECT_EQ(service->LevelFrames(), 1);
  EXPECT_EQ(service->InterstitialTimer(), interstitial);

  service->GetAdService()->SetPlayingForDebug(false);
  // Counting resumes with this frame alone, 0.25 + 0.5 = 0.75 s over 2 frames; the time spent in
  // the advertisement is not caught up.
  service->Step(0.5f);
  EXPECT_EQ(service->Data().totalPlayTime, total + 0.5);
  EXPECT_EQ(service->LevelTime(), 0.75f);
  EXPECT_EQ(service->LevelFrames(), 2);
  EXPECT_EQ(service->InterstitialTimer(), interstitial + 0.5f);
}

TEST_F(ServiceTest, ResolutionStepsAtTheThresholdOnceAndAtTheNextLevelStart) {
  StartRun();
  service->OnLevelStart(false, false);
  engine::LogCounter log;
  for (int i = 0; i < 7; ++i) service->Step(1.0f);  // 7 s over 7 frames
  EXPECT_FALSE(log.Saw("TryChangeResolution"));
  service->Step(2.0f);  // crosses 8 s: measured over the 7 s before
  // The frame that crosses the threshold is left out of the average: 7 s over 7 frames is 1000 ms,
  // where including it would give 9 / 8 s, or 1125 ms. During a level the step may only lower
  // quality.
  EXPECT_TRUE(log.Saw("TryChangeResolution: avgFrameTime=1000.000 downOnly=True"));
  // A fresh counter, so the line already written does not satisfy the checks that follow.
  engine::LogCounter later;
  service->Step(1.0f);
  EXPECT_FALSE(later.Saw("TryChangeResolution")) << "once per level";
  service->OnLevelStart(false, false);  // 10 s over 9 frames
  // The level start measures the level just finished, 7 + 2 + 1 = 10 s over 9 frames, before its
  // counters are cleared. Here quality may rise as well.
  EXPECT_TRUE(later.Saw("TryChangeResolution: avgFrameTime=1111.111 downOnly=False"));
}

// The first seven lines of a trace get a parameter each and the eighth takes the rest with its
// line breaks, so twelve lines end in a piece of five. Empty lines are dropped, and an empty trace
// leaves just the message.
TEST_F(ServiceTest, ExceptionStackTraceIsSplitIntoEightPieces) {
  StartRun();
  struct Case {
    std::string trace;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12", {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8\nl9\nl10\nl11\nl12"}},
      {"a\n\nb\n", {"a", "b"}},
      {"", {}},
  };
  // The cases share one run and its log file, so the event count grows by one each time and the
  // newest event is the last.
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    engine::LogCounter log;
    service->OnException("boom", c.trace);
    auto events = EventsNamed("zv_exception");
    ASSERT_EQ(events.size(), static_cast<std::size_t>(++sent));
    const Json& p = events.back()["params"];
    std::vector<std::string> names{"message"};
    for (std::size_t i = 0; i < c.pieces.size(); ++i) names.push_back("trace" + std::to_string(i + 1));
    EXPECT_EQ(ParamNames(events.back()), names);
    EXPECT_EQ(p["message"], "boom");
    for (std::size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(p["trace" + std::to_string(i + 1)], c.pieces[i]);
    // One error line, which comes back only as LastError.
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
    EXPECT_TRUE(log.Saw("Send Error to Firebase: boom\n"));
    // rfind with position 0 is a prefix test. The service hears its own error line, but plain
    // errors do not become exception events, so reporting one does not set off another.
    EXPECT_EQ(service->LastError().rfind("Send Error to Firebase: boom", 0), 0u);
  }
}

TEST_F(ServiceTest, EngineLogErrorsAndExceptionsReachTheService) {
  StartRun();
  engine::Debug::LogWarning("only a warning");
  // Warnings pass the listener without touching LastError.
  EXPECT_EQ(service->LastError(), "");
  engine::Debug::LogError("disk full");
  EXPECT_EQ(service->LastError(), "disk full");
  EXPECT_TRUE(EventsNamed("zv_exception").empty()) << "errors only update LastError";
  engine::Debug::LogException("null reference");
  auto events = EventsNamed("zv_exception");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["params"]["message"], "null reference");

  // Gone with its world: later messages reach no listener of a dead service.
  StopRun();
  engine::Debug::LogException("after the service");
  // The log file outlives the service until TearDown, so it can still be read here and shows that
  // nothing was added.
  EXPECT_EQ(EventsNamed("zv_exception").size(), 1u);
}

TEST_F(ServiceTest, AttributionIsReportedOnceWithTwelveParameters) {
  StartRun();
  Frames(3);
  EXPECT_TRUE(EventsNamed("zv_attribution").empty()) << "unknown attribution sends nothing";

  AttributionInfo a;
  a.AdId = "id-1";
  a.Network = "Organic";
  a.Campaign = "spring";
  a.TrackerToken = "abc123";
  a.CostCurrency = "JPY";
  // The callback by itself is not enough: the event is sent from a later frame, which is why one
  // is run before the check.
  kit->GetAdjustWrapper()->OnAttributionChanged(a);
  Frames(1);
  auto events = EventsNamed("zv_attribution");
  ASSERT_EQ(events.size(), 1u);
  // Compares names in the order sent, so moving a parameter fails as much as dropping one.
  EXPECT_EQ(ParamNames(events[0]),
            (std::vector<std::string>{"attr_ad_id", "attr_network", "attr_ad_group", "attr_campaign", "attr_creative",
                                      "attr_click_label", "attr_tracker_name", "attr_tracker_token", "attr_cost_type",
                                      "attr_cost_amount", "attr_cost_currency", "attr_fb_install_referrer"}));
  const Json& p = events[0]["params"];
  EXPECT_EQ(p["attr_ad_id"], "id-1");
  EXPECT_EQ(p["attr_network"], "Organic");
  EXPECT_EQ(p["attr_ad_group"], "");
  // An amount that was not set must still be written as a floating point number, 0.0, so the
  // parameter keeps one type whether or not a cost is known.
  EXPECT_TRUE(p["attr_cost_amount"].is_number_float());
  EXPECT_EQ(p["attr_cost_amount"], 0.0);
  EXPECT_EQ(p["attr_cost_currency"], "JPY");

  // A later change of network and cost in the same run is not reported again.
  a.Network = "Paid";
  a.CostAmount = 1.5;
  kit->GetAdjustWrapper()->OnAttributionChanged(a);
  Frames(2);
  EXPECT_EQ(EventsNamed("zv_attribution").size(), 1u);
}

TEST_F(ServiceTest, TestGroupsBecomeUserPropertiesOnceTheServicesHaveStarted) {
  // Uses NewRun and ManualStart instead of StartRun, because the queue has to be inspected before
  // any frame completes the start.
  NewRun();
  service->ManualStart(kit, TwoTests());
  // Until the ad service has started there is no analytics connection: events wait.
  EXPECT_TRUE(Events().empty());
  ASSERT_EQ(service->GetAnalytics()->Queue().size(), 1u);
  Frames(2);
  EXPECT_TRUE(service->GetAnalytics()->Queue().empty());
  auto props = UserProperties();
  ASSERT_EQ(props.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = props[0].begin(); it != props[0].end(); ++it) keys.push_back(it.key());
  // The list has three slots and index 1 holds no test; it still gets a property, with an empty
  // value, so the numbering stays aligned with the slots.
  EXPECT_EQ(keys, (std::vector<std::string>{"test_group_0", "test_group_1", "test_group_2"}));
  EXPECT_EQ(props[0]["test_group_1"], "");
  EXPECT_EQ(props[0]["test_group_2"], "LevelTable_046HA");
  // Test 0 has two possible groups and the pick is random, so it is compared with the saved group.
  // Test 2 has a single value and can be spelled out.
  EXPECT_EQ(props[0]["test_group_0"], service->Data().testGroupValues->at(0));
  // The user property goes out before the events that waited.
  std::vector<Json> analytics;
  for (auto& j : LogLines()) {
    if (j["service"] == "analytics") analytics.push_back(j);
  }
  ASSERT_GE(analytics.size(), 2u);
  EXPECT_TRUE(analytics[0].contains("user_properties"));
  EXPECT_EQ(analytics[1]["event"], "zv_first_open");
}

TEST_F(ServiceTest, AttributionStartsOnceWithTheAppStartToken) {
  StartRun();
  auto attribution = [&] {
    std::vector<Json> out;
    for (auto& j : LogLines()) {
      if (j["service"] == "attribution") out.push_back(j);
    }
    return out;
  };
  auto lines = attribution();
  // Exactly the init line and the start token; both come from the start-up itself.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["init"], "testapptoken");
  EXPECT_EQ(lines[1]["token"], "start1");
  // Starting again must be harmless: no second init line and no second start token.
  kit->EnsureStarted();
  kit->OnLevelStart();  // its token is empty: nothing is sent
  EXPECT_EQ(attribution().size(), 2u);
  EXPECT_EQ(service->Adjust(), kit->GetAdjustWrapper());
}

TEST_F(ServiceTest, NothingRunsBeforeManualStart) {
  NewRun();
  Frames(3);
  EXPECT_EQ(service->Data().totalPlayTime, 0.0);
  EXPECT_EQ(service->LevelFrames(), 0);
  // Without ManualStart nothing is saved either, so the prefs stay as they were.
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ServiceTest, TextParametersAreCutToNinetyNineUnits) {
  EXPECT_EQ(Param("x", std::string(150, 'a')).StringValue, std::string(99, 'a'));
  // The cast selects the text overload for a null pointer, which has to give an empty string.
  EXPECT_EQ(Param("x", static_cast<const char*>(nullptr)).StringValue, "");
  // Japanese text: three bytes but one unit per character; never half a character.
  std::string jp;
  for (int i = 0; i < 120; ++i) jp += "\u3042";
  // Units are those of UTF-16, while the string is stored as UTF-8: 99 characters of one unit take
  // 297 bytes.
  EXPECT_EQ(Param("x", jp).StringValue.size(), 99u * 3u);
  std::string astral = std::string(98, 'a') + "\U0001F600";  // 2 units: would make 100
  // A character made of two units is kept or dropped as a whole, so the result may be one unit
  // short of the limit.
  EXPECT_EQ(Param("x", astral).StringValue, std::string(98, 'a'));
}

}  // namespace Zorvane::HyperCasual::servicetest

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/JsonRecord.h"
#include "support/Recorder.h"

using namespace engine;

namespace {

struct Inner {
  int level = 1;
  std::vector<int> scores;
  static void Describe(Fields<Inner>& f) { f.Field("level", &Inner::level).Field("scores", &Inner::scores); }
};

struct Progress {
  int levelIndex = 0;
  float volume = 0.8f;
  double playTime = 0;
  bool vibration = true;
  std::string userName = "player";
  std::vector<std::string> weapons;
  std::optional<std::vector<int>> purchased;
  zvtest::Fruit fruit = zvtest::Fruit::Pear;
  Vector3 spot{0, 0, 0};
  Inner inner;
  std::vector<Inner> history;
  static void Describe(Fields<Progress>& f) {
    f.Field("levelIndex", &Progress::levelIndex).Field("volume", &Progress::volume);
    f.Field("playTime", &Progress::playTime).Field("vibration", &Progress::vibration);
    f.Field("userName", &Progress::userName).Field("weapons", &Progress::weapons);
    f.Field("purchased", &Progress::purchased).Field("fruit", &Progress::fruit).Field("spot", &Progress::spot);
    f.Field("inner", &Progress::inner).Field("history", &Progress::history);
  }
};

}  // namespace

TEST(JsonRecordTest, WritesFieldsByNameInDeclarationOrderWithAbsentArraysEmpty) {
  Progress p;
  p.volume = 0.1f;
  std::string text = JsonUtility::ToJson(p);
  EXPECT_EQ(text,
            R"({"levelIndex":0,"volume":0.1,"playTime":0.0,"vibration":true,"userName":"player","weapons":[],)"
            R"("purchased":[],"fruit":1,"spot":{"x":0.0,"y":0.0,"z":0.0},"inner":{"level":1,"scores":[]},)"
            R"("history":[]})");
}

TEST(JsonRecordTest, RoundTripsEveryFieldKind) {
  Progress p;
  p.levelIndex = 42;
  p.volume = 0.35f;
  p.playTime = 1234.5678901234;
  p.vibration = false;
  p.userName = "名前 \"quoted\"\n";
  p.weapons = {"Pistol", "UZI"};
  p.purchased = std::vector<int>{3, 1};
  p.fruit = zvtest::Fruit::Plum;
  p.spot = {1.5f, -2, 3};
  p.inner.scores = {7};
  p.history = {Inner{2, {1, 2}}, Inner{}};
  auto back = JsonUtility::FromJson<Progress>(JsonUtility::ToJson(p, true));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->levelIndex, 42);
  EXPECT_FLOAT_EQ(back->volume, 0.35f);
  EXPECT_DOUBLE_EQ(back->playTime, p.playTime);
  EXPECT_FALSE(back->vibration);
  EXPECT_EQ(back->userName, p.userName);
  EXPECT_EQ(back->weapons, p.weapons);
  EXPECT_EQ(back->purchased, p.purchased);
  EXPECT_EQ(back->fruit, zvtest::Fruit::Plum);
  EXPECT_EQ(back->spot, p.spot);
  EXPECT_EQ(back->inner.scores, p.inner.scores);
  ASSERT_EQ(back->history.size(), 2u);
  EXPECT_EQ(back->history[0].scores, (std::vector<int>{1, 2}));
}

TEST(JsonRecordTest, UnknownKeysAreIgnoredAndMissingOnesKeepDefaults) {
  auto p = JsonUtility::FromJson<Progress>(R"({"levelIndex": 5, "somethingNew": {"a": 1}, "inner": {"extra": 1}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->levelIndex, 5);
  EXPECT_FLOAT_EQ(p->volume, 0.8f);
  EXPECT_EQ(p->userName, "player");
  EXPECT_EQ(p->inner.level, 1);
  EXPECT_FALSE(p->purchased.has_value());
}

TEST(JsonRecordTest, TextThatIsNotAnObjectFailsAndLeavesTheRecordAlone) {
  const char* bad[] = {"", "{", "[1,2]", "\"text\"", "{\"levelIndex\": }", "null"};
  for (const char* text : bad) {
    Progress p;
    p.levelIndex = 9;
    std::string error;
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(text, p, &error)) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(p.levelIndex, 9);
  }
}

TEST(JsonRecordTest, OverwriteKeepsFieldsTheTextDoesNotName) {
  Progress p;
  p.userName = "kept";
  p.levelIndex = 3;
  ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"levelIndex": 8, "weapons": null})", p));
  EXPECT_EQ(p.levelIndex, 8);
  EXPECT_EQ(p.userName, "kept");
  EXPECT_TRUE(p.weapons.empty());
}

/*
 * Tests turning described records into JSON text and back. Each record lists its fields once in
 * Describe, and that one list drives both ToJson and FromJson, so a key and its place in the
 * output follow from it. Reading starts from a default record in FromJson, or from the caller's in
 * FromJsonOverwrite, and changes only what the text names. Unreadable text fails the whole read,
 * while a bad value inside a good object is only reported in the problems list and the read still
 * succeeds.
 */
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

// Has a field for each kind the reader and writer must handle here: numbers, a flag, text, lists,
// an optional list, an enum, a vector, a nested record and a list of records. The defaults matter:
// tests below expect them for missing or refused values.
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

// Integers of every width and signedness go through one reader.
struct Widths {
  std::uint8_t small = 0;
  std::int64_t wide = 0;
  std::uint64_t big = 0;
  static void Describe(Fields<Widths>& f) {
    f.Field("small", &Widths::small).Field("wide", &Widths::wide).Field("big", &Widths::big);
  }
};

}  // namespace

TEST(JsonRecordTest, WritesFieldsByNameInDeclarationOrderWithAbsentArraysEmpty) {
  Progress p;
  p.volume = 0.1f;
  std::string text = JsonUtility::ToJson(p);
  // 0.1f must come out as 0.1, not as the longer 0.10000000149011612 that widening it to double
  // would print. Whole floats keep their .0, the enum is written as its number, and the absent
  // optional list looks like an empty one.
  EXPECT_EQ(text,
            R"({"levelIndex":0,"volume":0.1,"playTime":0.0,"vibration":true,"userName":"player","weapons":[],)"
            R"("purchased":[],"fruit":1,"spot":{"x":0.0,"y":0.0,"z":0.0},"inner":{"level":1,"scores":[]},)"
            R"("history":[]})");
}

TEST(JsonRecordTest, RoundTripsEveryFieldKind) {
  Progress p;
  p.levelIndex = 42;
  p.volume = 0.35f;
  // Has more digits than a float holds, so a detour through float would fail the comparison below.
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
  // A missing key leaves the optional unset, which the record can tell apart from an empty list
  // although the written text cannot.
  EXPECT_FALSE(p->purchased.has_value());
}

TEST(JsonRecordTest, TextThatIsNotAnObjectFailsAndLeavesTheRecordAlone) {
  // Both kinds of failure: text that does not parse, and valid JSON whose top level is not an
  // object, such as null or [1,2].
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

TEST(JsonRecordTest, ValuesBeyondTheirFieldAreClampedOrRefusedAndEachIsNamed) {
  struct Case {
    const char* text;
    int levelIndex;    // what the record holds after reading
    float volume;
    double playTime;
    const char* said;  // empty: read without a problem
  };
  // A wrong type or a fraction is refused and leaves the default: 3.7 gives 0, not 3. A whole
  // number written as 7.0 is accepted. An integer out of range is clamped to the nearer limit, but
  // a float out of range is refused, so volume stays 0.8. 3.4e38 is just below the largest float,
  // about 3.403e38, and is read.
  const Case cases[] = {
      {R"({"levelIndex":7})", 7, 0.8f, 0, ""},
      {R"({"levelIndex":7.0})", 7, 0.8f, 0, ""},
      {R"({"levelIndex":"7"})", 0, 0.8f, 0, "levelIndex: expected an integer"},
      {R"({"levelIndex":3.7})", 0, 0.8f, 0, "levelIndex: expected an integer"},
      {R"({"levelIndex":1000000000000})", 2147483647, 0.8f, 0, "levelIndex: integer out of range; clamped to 2147483647"},
      {R"({"levelIndex":-1000000000000})", -2147483648, 0.8f, 0, "clamped to -2147483648"},
      {R"({"levelIndex":18446744073709551615})", 2147483647, 0.8f, 0, "clamped to 2147483647"},
      {R"({"levelIndex":1e300})", 2147483647, 0.8f, 0, "clamped to 2147483647"},
      {R"({"levelIndex":-1e300})", -2147483648, 0.8f, 0, "clamped to -2147483648"},
      {R"({"volume":1e300})", 0, 0.8f, 0, "volume: number out of range for a float"},
      {R"({"volume":3.4e38, "playTime":1e300})", 0, 3.4e38f, 1e300, ""},
      {R"({"spot":[0, 1e300, 0]})", 0, 0.8f, 0, "spot: expected finite numbers"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<std::string> problems;
    auto p = JsonUtility::FromJson<Progress>(c.text, &error, &problems);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->levelIndex, c.levelIndex) << c.text;
    EXPECT_FLOAT_EQ(p->volume, c.volume) << c.text;
    EXPECT_DOUBLE_EQ(p->playTime, c.playTime) << c.text;
    if (*c.said) {
      ASSERT_EQ(problems.size(), 1u) << c.text;
      EXPECT_NE(problems[0].find(c.said), std::string::npos) << c.text << ": " << problems[0];
    } else {
      // front() is reached only when the check fails, and then the list has an entry.
      EXPECT_TRUE(problems.empty()) << c.text << ": " << problems.front();
    }
  }
}

TEST(JsonRecordTest, IntegersOfEveryWidthClampAtTheirOwnLimitsAndWriteBackExactly) {
  struct Case {
    const char* text;
    Widths held;
    const char* said;  // empty: read without a problem
  };
  constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
  // 1e19 is too large for wide, whose limit is about 9.22e18, but fits big, whose limit is about
  // 1.84e19; 1.9e19 does not. 9223372036854775808.0 is exactly one above the wide limit, and that
  // limit rounds to the same double, so a plain greater-than test in double would miss it. Keys
  // left out stay 0.
  const Case cases[] = {
      {R"({"small":255, "wide":-9223372036854775808, "big":18446744073709551615})", {255, kMin64, kMaxU64}, ""},
      {R"({"small":2.0, "wide":9223372036854775807, "big":1e19})", {2, kMax64, 10000000000000000000u}, ""},
      {R"({"small":256})", {255, 0, 0}, "small: integer out of range; clamped to 255"},
      {R"({"small":-1})", {0, 0, 0}, "small: integer out of range; clamped to 0"},
      {R"({"small":-1e300})", {0, 0, 0}, "clamped to 0"},
      {R"({"wide":9223372036854775808})", {0, kMax64, 0}, "wide: integer out of range; clamped to 9223372036854775807"},
      {R"({"wide":9223372036854775808.0})", {0, kMax64, 0}, "clamped to 9223372036854775807"},
      {R"({"wide":-9.3e18})", {0, kMin64, 0}, "clamped to -9223372036854775808"},
      {R"({"big":-5})", {0, 0, 0}, "big: integer out of range; clamped to 0"},
      {R"({"big":1.9e19})", {0, 0, kMaxU64}, "clamped to 18446744073709551615"},
      {R"({"big":"5"})", {0, 0, 0}, "big: expected an integer"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    auto w = JsonUtility::FromJson<Widths>(c.text, nullptr, &problems);
    ASSERT_TRUE(w) << c.text;
    EXPECT_EQ(w->small, c.held.small) << c.text;
    EXPECT_EQ(w->wide, c.held.wide) << c.text;
    EXPECT_EQ(w->big, c.held.big) << c.text;
    if (*c.said) {
      ASSERT_EQ(problems.size(), 1u) << c.text;
      EXPECT_NE(problems[0].find(c.said), std::string::npos) << c.text << ": " << problems[0];
    } else {
      EXPECT_TRUE(problems.empty()) << c.text << ": " << problems.front();
    }
  }
  // Every digit must survive: a double cannot hold 18446744073709551615, so writing through one
  // would change it.
  EXPECT_EQ(JsonUtility::ToJson(Widths{255, kMin64, kMaxU64}),
            R"({"small":255,"wide":-9223372036854775808,"big":18446744073709551615})");
}

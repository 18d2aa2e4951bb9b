/*
 * Checks the curve's evaluation, its key order and its JSON form. Keys are written as time, value,
 * in tangent and out tangent, and the curve keeps them sorted by time, whether they come from a
 * constructor, AddKey() or JSON. Reading reports problems through the ReadContext and leaves the
 * curve as it was on failure, while keys that are merely out of order are accepted with a warning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation/AnimationCurve.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

struct EvalCase {
  const char* name;
  AnimationCurve curve;
  float time;
  float expected;
};

// An infinite tangent marks a span that holds its first value until the next key.
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(AnimationCurveTest, EvaluatesAsCubicHermiteBetweenKeysAndHoldsOutside) {
  // Runs from value 1 at time 0 down to value 0 at time 1.
  const AnimationCurve line = AnimationCurve::Linear(0, 1, 1, 0);
  const AnimationCurve smooth({{0, 0, 0, 0}, {1, 1, 0, 0}});
  // Tangents are slopes per unit of time, so a span of 2 doubles their pull.
  const AnimationCurve wide({{0, 0, 0, 1}, {2, 0, -1, 0}});
  // Spans of different lengths: time 2 is the middle of the span from 1 to 3, so halfway from 10
  // to 0 gives 5.
  const AnimationCurve three({{0, 0, 0, 0}, {1, 10, 0, 0}, {3, 0, 0, 0}});
  const AnimationCurve step({{0, 2, 0, kInf}, {1, 7, 0, 0}});
  // Two keys at time 1 make the jump. Their order decides the value there, so sorting must not
  // swap keys of equal time.
  const AnimationCurve jump({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 5, 0, 0}, {2, 5, 0, 0}});
  // Flat tangents give 3t^2 - 2t^3, so a quarter gives 0.1875 - 0.03125 = 0.15625. In the wide
  // span each tangent adds 0.125 * 2 * 1 at the middle, together 0.5.
  const EvalCase cases[] = {
      {"no keys", AnimationCurve(), 0.5f, 0},
      {"one key before", AnimationCurve({{2, 3, 1, 1}}), -4, 3},
      {"one key after", AnimationCurve({{2, 3, 1, 1}}), 9, 3},
      {"line start", line, 0, 1},
      {"line quarter", line, 0.25f, 0.75f},
      {"line middle", line, 0.5f, 0.5f},
      {"line end", line, 1, 0},
      {"line before start", line, -1, 1},
      {"line after end", line, 2, 0},
      {"smoothstep quarter", smooth, 0.25f, 0.15625f},
      {"smoothstep middle", smooth, 0.5f, 0.5f},
      {"wide span middle", wide, 1, 0.5f},
      {"second span", three, 2, 5},
      {"first span", three, 0.5f, 5},
      {"step holds the earlier key", step, 0.9f, 2},
      {"step reaches the later key", step, 1, 7},
      {"just before a jump", jump, 0.999f, 0},
      {"at a jump the later key wins", jump, 1, 5},
      {"not a number gives the first key", line, std::nanf(""), 1},
  };
  for (const EvalCase& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.name;
}

TEST(AnimationCurveTest, KeysAreKeptInTimeOrder) {
  AnimationCurve c({{1, 10, 0, 0}, {0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(c.keys()[0].time, 0);
  // AddKey() returns the index at which the key ended up: 0.5 goes between 0 and 1 and gets 1, 5
  // goes last and gets 3, and -1 goes first and moves the rest up.
  EXPECT_EQ(c.AddKey(0.5f, 3), 1);
  EXPECT_EQ(c.AddKey(5, 1), 3);
  EXPECT_EQ(c.AddKey(-1, 1), 0);
  ASSERT_EQ(c.length(), 5);
  for (int i = 1; i < c.length(); ++i) EXPECT_LE(c.keys()[i - 1].time, c.keys()[i].time);
  EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 3);
}

TEST(AnimationCurveTest, ReadsArrayAndObjectKeysAndWritesThemBack) {
  ReadContext ctx;
  AnimationCurve c;
  // Mixes the forms on purpose: a full array, an object without "outTangent" and an array with
  // just time and value. Tangents left out are read as 0.
  Json j = Json::parse(R"([[0, 1, 0, -1], {"time": 1, "value": 0, "inTangent": -1}, [2, 4]])");
  ASSERT_TRUE(ReadValue(c, j, ctx));
  EXPECT_TRUE(ctx.errors.empty());
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c.keys()[1], (Keyframe{1, 0, -1, 0}));
  EXPECT_EQ(c.keys()[2], (Keyframe{2, 4, 0, 0}));

  WriteContext asset;
  Json out;
  WriteValue(c, out, asset);
  // An asset gets the compact form with all four numbers, even where the input left some out.
  EXPECT_EQ(out, Json::parse("[[0, 1, 0, -1], [1, 0, -1, 0], [2, 4, 0, 0]]"));
  AnimationCurve back;
  ASSERT_TRUE(ReadValue(back, out, ctx));
  EXPECT_EQ(back, c);

  WriteContext record;
  // This flag switches the same writer from arrays to objects with named fields.
  record.record = true;
  WriteValue(c, out, record);
  EXPECT_EQ(out[1], Json::parse(R"({"time": 1, "value": 0, "inTangent": -1, "outTangent": 0})"));
}

TEST(AnimationCurveTest, BadKeysAreErrorsThatKeepTheCurve) {
  // In turn: an object in place of the list, a key with too few numbers, a key that is no list or
  // object, a key with too many numbers and a time that is not a number.
  const char* bad[] = {R"({"keys": []})", "[[0]]", R"([[0, 1], "x"])", "[[0, 1, 2, 3, 4]]", R"([{"time": "a"}])"};
  for (const char* text : bad) {
    ReadContext ctx;
    ctx.where = "Weapons/Test";
    // Starts from a known curve that is not empty, so a partial read would show. In the third case
    // the first key is good, and it still must not get in.
    AnimationCurve c = AnimationCurve::Linear(0, 1, 1, 0);
    EXPECT_FALSE(ReadValue(c, Json::parse(text), ctx)) << text;
    ASSERT_EQ(ctx.errors.size(), 1u) << text;
    // The message has to carry the place from ctx.where, or nobody could tell which asset is
    // wrong.
    EXPECT_NE(ctx.errors[0].find("Weapons/Test"), std::string::npos) << ctx.errors[0];
    EXPECT_EQ(c, AnimationCurve::Linear(0, 1, 1, 0)) << text;
  }
}

TEST(AnimationCurveTest, KeysOutOfOrderAreSortedWithOneWarning) {
  LogCounter log;
  ReadContext ctx;
  AnimationCurve c;
  ASSERT_TRUE(ReadValue(c, Json::parse("[[1, 0], [0, 1]]"), ctx));
  // Reading still succeeds, so the problem goes to the log and not to ctx.errors.
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("not in time order"));
  EXPECT_FLOAT_EQ(c.Evaluate(0), 1);
  EXPECT_FLOAT_EQ(c.keys()[1].time, 1);
}

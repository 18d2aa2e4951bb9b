/*
 * Checks the random number source by drawing many numbers and testing their bounds, spread and
 * repeatability. Integer ranges leave out their upper end and float ranges include both. The
 * generator's state is shared by static calls, so the fixture seeds it before each test, and the
 * draw counts are large enough that a missed value or lopsided bucket points to a real fault, not
 * bad luck. The last test reseeds by hand and compares whole sequences.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Seeded so every run draws the same numbers; the engine goes back to
// entropy afterwards so other tests are not left with a fixed sequence.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { Random::InitState(20240601u); }
  void TearDown() override { Random::InitFromEntropy(); }
};

TEST_F(RandomTest, IntRangeExcludesMaxAndReachesMin) {
  struct Case {
    int min, max;
    bool reachesEnds;  // small enough that every value comes up
  };
  // The small ranges hold at most ten values, so 20000 draws practically cannot miss one: {10, 17}
  // must yield both 10 and 16. The two wide ranges have spans that do not fit in an int, so they
  // are checked for bounds alone.
  const Case cases[] = {
      {0, 1, true},
      {0, 2, true},
      {-5, 5, true},
      {10, 17, true},
      {-3, -1, true},
      {INT_MIN, INT_MIN + 3, true},
      {INT_MAX - 3, INT_MAX, true},
      {INT_MIN, INT_MAX, false},
      {-1, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    bool sawMin = false, sawTop = false;
    for (int i = 0; i < 20000; ++i) {
      int v = Random::Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      sawMin |= v == c.min;
      // Subtracting 1 cannot overflow, because max is above min in each case.
      sawTop |= v == c.max - 1;
    }
    if (c.reachesEnds) {
      EXPECT_TRUE(sawMin);
      EXPECT_TRUE(sawTop);
    }
  }
}

TEST_F(RandomTest, EmptyIntRangeReturnsMin) {
  struct Case {
    int min, max;
  };
  // A reversed range counts as empty and gives back the first argument, not the smaller one: {7,
  // 3} yields 7.
  const Case cases[] = {{5, 5}, {7, 3}, {0, 0}, {INT_MAX, INT_MIN}, {-1, -2}};
  for (const Case& c : cases) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::Range(c.min, c.max), c.min) << c.min << ".." << c.max;
  }
}

TEST_F(RandomTest, IntRangeIsRoughlyUniform) {
  constexpr int kBuckets = 10, kDraws = 100000;
  int counts[kBuckets] = {};
  // The excluded upper end keeps the index within 0..9, so the array is not overrun.
  for (int i = 0; i < kDraws; ++i) ++counts[Random::Range(0, kBuckets)];
  // 5% is about five standard deviations for this many draws.
  for (int b = 0; b < kBuckets; ++b) EXPECT_NEAR(counts[b], kDraws / kBuckets, kDraws / kBuckets * 0.05) << b;
}

TEST_F(RandomTest, FloatRangeStaysWithinBothEnds) {
  struct Case {
    float min, max;
  };
  // For {-0.5, 16777215} the span 16777215.5 rounds to 16777216 in float, so a plain min + t *
  // span could end above max.
  const Case cases[] = {
      {0, 1},           {-1, 1},          {-1000, 1e-3f},        {1e-30f, 2e-30f},  {3, 3},
      {-0.5f, 16777215.0f},  // the span rounds up past max in float
      {-kFloatMax, kFloatMax},  // the span overflows float
      {kFloatMax / 2, kFloatMax}, {-kFloatMax, -kFloatMax / 4},
      {2, -2},  // reversed ends
  };
  for (const Case& c : cases) {
    // Float ends may come in either order, unlike integer ones, so the bounds are sorted first:
    // {2, -2} is checked against -2..2.
    float lo = std::fmin(c.min, c.max), hi = std::fmax(c.min, c.max);
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    for (int i = 0; i < 20000; ++i) {
      float v = Random::Range(c.min, c.max);
      ASSERT_TRUE(std::isfinite(v)) << v;
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
    }
  }
}

TEST_F(RandomTest, FloatRangeReachesBothEnds) {
  // Between two neighbouring floats every draw must land on one end, and a
  // closed range must land on each of them.
  const float lows[] = {1.0f, 100.0f, 0.0f, -kFloatMax, -3.0f};
  for (float lo : lows) {
    float hi = std::nextafter(lo, kFloatMax);
    SCOPED_TRACE(std::to_string(lo));
    int sawLo = 0, sawHi = 0;
    for (int i = 0; i < 2000; ++i) {
      float v = Random::Range(lo, hi);
      ASSERT_TRUE(v == lo || v == hi) << v;
      (v == lo ? sawLo : sawHi)++;
    }
    EXPECT_GT(sawLo, 0);
    EXPECT_GT(sawHi, 0);
  }
}

TEST_F(RandomTest, FloatRangeIsRoughlyUniform) {
  constexpr int kBuckets = 10, kDraws = 100000;
  int counts[kBuckets] = {};
  double sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    float v = Random::Range(-5.0f, 5.0f);
    sum += v;
    // The closed range can return 5.0 itself, which would give index 10; the clamp puts it in the
    // last bucket.
    ++counts[std::min(kBuckets - 1, int(v + 5.0f))];
  }
  for (int b = 0; b < kBuckets; ++b) EXPECT_NEAR(counts[b], kDraws / kBuckets, kDraws / kBuckets * 0.05) << b;
  // The mean of this many draws has a standard deviation of about 0.009, so 0.05 leaves over five
  // of them.
  EXPECT_NEAR(sum / kDraws, 0.0, 0.05);
}

TEST_F(RandomTest, ValueCoversTheUnitInterval) {
  // Each starts at the opposite end, so the first draw replaces it.
  float lowest = 1, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    float v = Random::value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lowest = std::fmin(lowest, v);
    highest = std::fmax(highest, v);
  }
  EXPECT_LT(lowest, 0.001f);
  EXPECT_GT(highest, 0.999f);
}

std::vector<double> Draws() {
  std::vector<double> out;
  for (int i = 0; i < 50; ++i) {
    // Mixing the three kinds of draw also checks that they advance the state in a repeatable way.
    // Ints this small and floats convert to double exactly, so the vectors can be compared with
    // ==.
    out.push_back(Random::Range(-1000, 1000));
    out.push_back(Random::Range(-1.0f, 1.0f));
    out.push_back(Random::value());
  }
  return out;
}

TEST_F(RandomTest, InitStateRepeatsTheSequence) {
  const std::uint64_t seeds[] = {0, 1, 42, 20240601u, UINT64_MAX};
  std::set<std::vector<double>> distinct;
  for (std::uint64_t seed : seeds) {
    SCOPED_TRACE(seed);
    Random::InitState(seed);
    std::vector<double> first = Draws();
    Random::InitState(seed);
    EXPECT_EQ(Draws(), first);
    distinct.insert(first);
  }
  // Different seeds give different sequences.
  EXPECT_EQ(distinct.size(), std::size(seeds));
}

}  // namespace
}  // namespace engine

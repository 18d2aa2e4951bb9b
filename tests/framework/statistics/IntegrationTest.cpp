/*
 * Checks numeric integration by adaptive Simpson splitting, the cumulative table it fills, and the
 * search for a distribution's domain. Integrands are wrapped as IFunction objects and run through
 * IntegrateAdaptive for the total and the table, or through BuildTree when a test has to look at
 * the tree of intervals itself. That tree lives in one flat vector whose entries refer to their
 * children by index, with the root at 0. Doubles are compared exactly where the arithmetic must
 * repeat bit for bit, and with a tolerance where just the mathematics agrees.
 */
#include "framework/statistics/Integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/statistics/Statistics.h"

namespace Zorvane::Statistics {
namespace {

using Fn = std::function<double(double)>;

// Lets a lambda stand in for an IFunction. The hint and the positive flag matter to the tests that
// estimate a domain; tests that pass explicit bounds leave them at their defaults.
class Function : public IFunction {
 public:
  explicit Function(Fn f, double hint = 0.5, bool positive = false)
      : f_(std::move(f)), hint_(hint), positive_(positive) {}
  double Evaluate(double x) const override { return f_(x); }
  double NonZeroHintX() const override { return hint_; }
  bool DomainPositive() const override { return positive_; }

 private:
  Fn f_;
  double hint_;
  bool positive_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Cube(double x) { return x * x * x; }
double NormalDensity(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// 1 on [-3, 5], 0 elsewhere; chosen so probes in steps of 0.25 land on exact binary values.
Fn Box(double value) {
  return [value](double x) { return x >= -3.0 && x <= 5.0 ? value : 0.0; };
}

// Seeds the vector with one interval over the whole range and lets TryDivide append children to
// it, so the root stays at index 0 and its area ends up as the refined total.
std::vector<Interval> BuildTree(const IFunction& f, double xMin, double xMax, int minIteration, int maxIteration,
                                double epsilon) {
  std::vector<Interval> intervals;
  intervals.emplace_back(xMin, xMax, f);
  Integration::TryDivide(intervals, 0, minIteration, maxIteration, epsilon, f, 0);
  return intervals;
}

// Depth of the deepest leaf and width of the narrowest one.
struct TreeShape {
  int maxDepth = 0;
  double minWidth = std::numeric_limits<double>::infinity();
};

// Recurses from the root: a leaf reports its own depth and width, an inner node the greater depth
// and smaller width of its two sides. If [0, 1] is split and then its left half is split again,
// the leaves are 0.25, 0.25 and 0.5 wide and the answer is {2, 0.25}.
TreeShape ShapeOf(const std::vector<Interval>& intervals, int index = 0, int depth = 0) {
  const Interval& node = intervals[index];
  if (node.leftIndex < 0) return {depth, node.x2 - node.x0};
  TreeShape l = ShapeOf(intervals, node.leftIndex, depth + 1);
  TreeShape r = ShapeOf(intervals, node.rightIndex, depth + 1);
  return {std::max(l.maxDepth, r.maxDepth), std::min(l.minWidth, r.minWidth)};
}

// Compares with exact equality, so it suits finite integrands; a NaN area would fail even against
// itself. An ASSERT in here leaves this helper but not the test that called it.
void ExpectConsistentTree(const std::vector<Interval>& intervals) {
  for (size_t i = 0; i < intervals.size(); ++i) {
    SCOPED_TRACE(intervals[i].ToString());
    const Interval& node = intervals[i];
    EXPECT_EQ(node.x1, (node.x0 + node.x2) * 0.5);
    // A node has both children or neither. ShapeOf relies on this, since it looks at leftIndex
    // alone to recognise a leaf.
    ASSERT_EQ(node.leftIndex < 0, node.rightIndex < 0);
    if (node.leftIndex < 0) {
      EXPECT_EQ(node.leftIndex, -1);
      EXPECT_EQ(node.area, Integration::IntegrateSimpson(node.x0, node.x1, node.x2, node.y0, node.y1, node.y2));
      continue;
    }
    // These bounds are asserted, not expected, because the indexes are used to read the vector
    // right below.
    ASSERT_GT(node.leftIndex, static_cast<int>(i));
    ASSERT_LT(node.rightIndex, static_cast<int>(intervals.size()));
    const Interval& left = intervals[node.leftIndex];
    const Interval& right = intervals[node.rightIndex];
    // The children must meet exactly at the parent's midpoint, with no gap or overlap, or part of
    // the range would be lost or counted twice.
    EXPECT_EQ(left.x0, node.x0);
    EXPECT_EQ(left.x2, node.x1);
    EXPECT_EQ(right.x0, node.x1);
    EXPECT_EQ(right.x2, node.x2);
    // Splitting replaces the parent's own Simpson estimate with the sum of its children, which is
    // how refinement deep in the tree reaches the root.
    EXPECT_EQ(node.area, left.area + right.area);
  }
}

// ---- Interval ----

TEST(IntervalTest, EvaluatesBeginMiddleEndInOrder) {
  std::vector<double> seen;
  Function f([&seen](double x) {
    seen.push_back(x);
    return 2.0 * x;
  });
  Interval interval(2.0, 5.0, f);
  EXPECT_EQ(seen, (std::vector<double>{2.0, 3.5, 5.0}));
  EXPECT_EQ(interval.y0, 4.0);
  EXPECT_EQ(interval.y1, 7.0);
  EXPECT_EQ(interval.y2, 10.0);
  // Simpson gives (5 - 2) / 6 * (4 + 4 * 7 + 10) = 0.5 * 42 = 21.
  EXPECT_EQ(interval.area, 21.0);
}

TEST(IntervalTest, ToStringUsesShortestRoundTripNumbers) {
  struct Case {
    double begin, end;
    Fn f;
    std::string expected;
  };
  const Case cases[] = {
      {0.0, 1.0, [](double x) { return x * x; },
       "Interval(0,0.5,1) y(0,0.25,1) area=0.3333333333333333 left=-1 right=-1"},
      {-2.0, 2.0, [](double) { return 1e-6; }, "Interval(-2,0,2) y(1e-06,1e-06,1e-06) area=4e-06 left=-1 right=-1"},
      // The midpoint of 0.1 and 0.2 is not 0.15 in binary; the text must keep every digit.
      {0.1, 0.2, [](double x) { return x; },
       "Interval(0.1,0.15000000000000002,0.2) y(0.1,0.15000000000000002,0.2) area=0.015000000000000005 left=-1 "
       "right=-1"},
  };
  for (const Case& c : cases) {
    // The temporary Function lives until the end of this full expression, so it outlasts the
    // ToString call.
    EXPECT_EQ(Interval(c.begin, c.end, Function(c.f)).ToString(), c.expected);
  }
}

TEST(IntervalTest, ToStringOfSplitIntervalShowsChildrenAndRefinedArea) {
  Function square([](double x) { return x * x; });
  // Both limits are 1: the minimum forces the first split and the maximum forbids a second, which
  // leaves the root and two leaves.
  std::vector<Interval> intervals = BuildTree(square, 0.0, 2.0, 1, 1, 1e-9);
  ASSERT_EQ(intervals.size(), 3u);
  // The halves contribute 1/3 and 7/3. Their rounded sum prints with a final 7, whereas the double
  // nearest to 8/3 would print as 2.6666666666666665, so the text shows that the area was summed
  // from the children.
  EXPECT_EQ(intervals[0].ToString(), "Interval(0,1,2) y(0,1,4) area=2.666666666666667 left=1 right=2");
}

// ---- Integration ----

TEST(IntegrationTest, SimpsonRule) {
  struct Case {
    double x0, x2, y0, y1, y2, expected;
  };
  // The cubic row works out as 4 / 6 * (-1 + 4 * 1 + 27) = 20, which is also the true integral,
  // since Simpson's rule is exact up to degree three.
  const Case cases[] = {
      {0.0, 2.0, 1.0, 1.0, 1.0, 2.0},
      {0.0, 1.0, 0.0, 0.25, 1.0, 1.0 / 3.0},   // x^2
      {-1.0, 3.0, -1.0, 1.0, 27.0, 20.0},      // x^3
      {2.0, 0.0, 1.0, 1.0, 1.0, -2.0},         // reversed bounds flip the sign
  };
  for (const Case& c : cases) {
    double x1 = (c.x0 + c.x2) * 0.5;
    EXPECT_DOUBLE_EQ(Integration::IntegrateSimpson(c.x0, x1, c.x2, c.y0, c.y1, c.y2), c.expected);
  }
}

TEST(IntegrationTest, MaxIterationZeroGivesTheSingleEstimate) {
  Function square([](double x) { return x * x; });
  // minIteration cannot force a split once maxIteration forbids it.
  for (int minIteration : {0, 3}) {
    SCOPED_TRACE(minIteration);
    // Starts with two leftover entries, so a table that was appended to instead of cleared would
    // have three.
    std::vector<CdfEntry> cdf{{7.0, 7.0}, {8.0, 8.0}};
    EXPECT_EQ(Integration::IntegrateAdaptive(square, 0.0, 1.0, minIteration, 0, 1e-9, &cdf), 1.0 / 3.0);
    ASSERT_EQ(cdf.size(), 1u);
    EXPECT_EQ(cdf[0].x, 1.0);
    EXPECT_EQ(cdf[0].cdf, 1.0 / 3.0);
  }
}

// Halving a cubic or lower gives the same area again, so the measured error is near zero and a
// minimum of 0 leaves one leaf and one table entry. The last exact value is 5/3 * (64 + 1) - 3 *
// 5, about 93.33.
TEST(IntegrationTest, SimpsonExactIntegrandsAreNotSplit) {
  struct Case {
    const char* name;
    Fn f;
    double xMin, xMax, exact;
  };
  const Case cases[] = {
      {"x^3", Cube, 0.0, 2.0, 4.0},
      {"-x^3", [](double x) { return -Cube(x); }, 0.0, 2.0, -4.0},
      // An area of exactly -1 must not break the error measure.
      {"-1", [](double) { return -1.0; }, 0.0, 1.0, -1.0},
      {"5x^2-3", [](double x) { return 5.0 * x * x - 3.0; }, -1.0, 4.0, 5.0 / 3.0 * 65.0 - 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Function f(c.f);
    std::vector<CdfEntry> cdf;
    double result = Integration::IntegrateAdaptive(f, c.xMin, c.xMax, 0, 20, 1e-9, &cdf);
    EXPECT_DOUBLE_EQ(result, c.exact);
    ASSERT_EQ(cdf.size(), 1u);
    EXPECT_EQ(cdf[0].x, c.xMax);
    EXPECT_EQ(cdf[0].cdf, result);
  }
}

TEST(IntegrationTest, MinIterationSplitsEveryBranchUpToMaxIteration) {
  struct Case {
    int minIteration, maxIteration;
    double xMin, xMax;
    int leaves;
  };
  // A cubic never asks for a split, so the tree shape comes from the limits alone.
  const Case cases[] = {
      {3, 3, 0.0, 1.0, 8}, {3, 6, -2.0, 6.0, 8}, {2, 10, 1.0, 3.0, 4}, {3, 1, 0.0, 1.0, 2}, {0, 5, 0.0, 2.0, 1},
  };
  Function cube(Cube);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << c.minIteration << " max " << c.maxIteration);
    std::vector<Interval> intervals = BuildTree(cube, c.xMin, c.xMax, c.minIteration, c.maxIteration, 1e-9);
    // A binary tree in which every inner node has two children holds one inner node fewer than it
    // has leaves, so 8 leaves mean 15 entries.
    EXPECT_EQ(intervals.size(), static_cast<size_t>(2 * c.leaves - 1));
    ExpectConsistentTree(intervals);

    std::vector<CdfEntry> cdf;
    Integration::IntegrateAdaptive(cube, c.xMin, c.xMax, c.minIteration, c.maxIteration, 1e-9, &cdf);
    ASSERT_EQ(cdf.size(), static_cast<size_t>(c.leaves));
    for (int i = 0; i < c.leaves; ++i) {
      // Table entries sit at the right edge of each leaf, from left to right. For [1, 3] with 4
      // leaves they are 1.5, 2, 2.5 and 3, all exact in binary, hence the strict comparison.
      EXPECT_EQ(cdf[i].x, c.xMin + (c.xMax - c.xMin) * (i + 1) / c.leaves) << "leaf " << i;
    }
  }
}

TEST(IntegrationTest, NoBranchDeeperThanMaxIteration) {
  Function sine([](double x) { return std::sin(x); });
  Function root([](double x) { return std::sqrt(x); });
  struct Case {
    const char* name;
    const IFunction* f;
    double epsilon;
    int maxIteration;
    bool full;  // every branch reaches the limit
  };
  // Epsilon 0 is never met, so every branch splits; sqrt's steep start keeps one branch splitting.
  const Case cases[] = {
      {"sin eps 0", &sine, 0.0, 1, true},     {"sin eps 0", &sine, 0.0, 4, true},
      {"sin eps 0", &sine, 0.0, 10, true},    {"sqrt", &root, 1e-15, 12, false},
      {"sqrt", &root, 1e-15, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " max " << c.maxIteration);
    std::vector<Interval> intervals = BuildTree(*c.f, 0.0, 1.0, 0, c.maxIteration, c.epsilon);
    ExpectConsistentTree(intervals);
    TreeShape shape = ShapeOf(intervals);
    EXPECT_EQ(shape.maxDepth, c.maxIteration);
    // Each level halves the unit range, so a leaf at depth 4 is exactly 1/16 wide.
    EXPECT_EQ(shape.minWidth, std::ldexp(1.0, -c.maxIteration));
    // Node count of a tree split everywhere: for a limit of 4, (2 << 4) - 1 = 31, that is 16
    // leaves and 15 inner nodes.
    const size_t fullSize = (size_t{2} << c.maxIteration) - 1;
    if (c.full) {
      EXPECT_EQ(intervals.size(), fullSize);
    } else {
      EXPECT_LT(intervals.size(), fullSize);
    }
  }
}

// The antiderivative supplies both the exact total and the expected running value at any leaf
// edge. The nonNegative flag switches on the check that the table does not fall.
struct AccuracyCase {
  const char* name;
  Fn f;
  Fn antiderivative;
  double xMin, xMax;
  bool nonNegative;
};

// Both accuracy tests walk the same table, which is built on the first call and kept for the life
// of the program.
const std::vector<AccuracyCase>& AccuracyCases() {
  static const std::vector<AccuracyCase> cases = {
      {"sin", [](double x) { return std::sin(x); }, [](double x) { return -std::cos(x); }, 0.0, std::numbers::pi,
       true},
      {"normal", NormalDensity, NormalCdf, -8.0, 8.0, true},
      {"exp", [](double x) { return std::exp(x); }, [](double x) { return std::exp(x); }, 0.0, 1.0, true},
      {"sqrt", [](double x) { return std::sqrt(x); }, [](double x) { return 2.0 / 3.0 * x * std::sqrt(x); }, 0.0,
       1.0, true},
      {"1/(1+x^2)", [](double x) { return 1.0 / (1.0 + x * x); }, [](double x) { return std::atan(x); }, 0.0, 1.0,
       true},
      // Large negative areas must be refined like positive ones.
      {"-10x^4", [](double x) { return -10.0 * x * x * x * x; }, [](double x) { return -2.0 * std::pow(x, 5.0); },
       0.0, 2.0, false},
  };
  return cases;
}

// Epsilon is both the integrator's target and the scale of the allowed error: with 16 leaves and
// an exact area of 2 the tolerance is 2e-10 * 18 = 3.6e-9.
constexpr double kEpsilon = 1e-10;
constexpr int kMaxIteration = 30;

// Each leaf keeps its own estimate, whose error is about its measured error
// (< epsilon * (|area| + 1)); summed over the leaves, with some headroom.
double Tolerance(size_t leaves, double exact) { return 2.0 * kEpsilon * (static_cast<double>(leaves) + std::abs(exact)); }

TEST(IntegrationTest, AdaptiveResultMatchesTheExactIntegral) {
  for (const AccuracyCase& c : AccuracyCases()) {
    SCOPED_TRACE(c.name);
    Function f(c.f);
    const double exact = c.antiderivative(c.xMax) - c.antiderivative(c.xMin);
    std::vector<CdfEntry> cdf;
    const double result = Integration::IntegrateAdaptive(f, c.xMin, c.xMax, 0, kMaxIteration, kEpsilon, &cdf);
    // The table has one entry per leaf, so its size is the leaf count.
    const double tolerance = Tolerance(cdf.size(), exact);
    EXPECT_NEAR(result, exact, tolerance);

    // Otherwise the case would not show that refinement happened.
    const Interval single(c.xMin, c.xMax, f);
    // For sin over [0, pi] the single estimate is pi / 6 * 4, about 2.094 against 2, an error far
    // beyond the tolerance.
    EXPECT_GT(std::abs(single.area - exact), 1000.0 * tolerance);

    std::vector<Interval> intervals = BuildTree(f, c.xMin, c.xMax, 0, kMaxIteration, kEpsilon);
    ExpectConsistentTree(intervals);
    // The returned total must be the root's refined area bit for bit, which ties the two ways of
    // running the integrator together.
    EXPECT_EQ(intervals[0].area, result);
  }
}

TEST(IntegrationTest, CdfFollowsTheAntiderivativeAndEndsAtTheResult) {
  for (const AccuracyCase& c : AccuracyCases()) {
    SCOPED_TRACE(c.name);
    Function f(c.f);
    std::vector<CdfEntry> cdf{{-1.0, -1.0}};  // stale entries must go
    const double result = Integration::IntegrateAdaptive(f, c.xMin, c.xMax, 0, kMaxIteration, kEpsilon, &cdf);
    ASSERT_FALSE(cdf.empty());
    const double tolerance = Tolerance(cdf.size(), result);

    // Entries mark right edges, so the lower bound itself does not appear and the first x lies
    // strictly inside the range.
    EXPECT_GT(cdf.front().x, c.xMin);
    EXPECT_EQ(cdf.back().x, c.xMax);
    // Summed leaf by leaf rather than as a tree, so equal only up to rounding.
    EXPECT_NEAR(cdf.back().cdf, result, 1e-12 * (std::abs(result) + 1.0));
    for (size_t i = 0; i < cdf.size(); ++i) {
      SCOPED_TRACE(i);
      // The table counts from xMin, so the antiderivative's value there has to be taken off. Early
      // entries sum fewer leaves but are given the full tolerance.
      EXPECT_NEAR(cdf[i].cdf, c.antiderivative(cdf[i].x) - c.antiderivative(c.xMin), tolerance);
      if (i == 0) continue;
      EXPECT_GT(cdf[i].x, cdf[i - 1].x);
      // Simpson's weights are positive, so a leaf over non-negative samples cannot lower the sum.
      // The -10x^4 case falls steadily and is left out.
      if (c.nonNegative) {
        EXPECT_GE(cdf[i].cdf, cdf[i - 1].cdf);
      }
    }
  }
}

TEST(IntegrationTest, NaNDuringIntegrationPropagatesToTheResult) {
  // 0.5 is the root's midpoint and the shared edge of its two halves, so the NaN is met whether or
  // not the range is split. The limit of 6 bounds the tree at 127 nodes however comparisons with
  // NaN turn out.
  Function f([](double x) { return x == 0.5 ? kNaN : x; });
  std::vector<CdfEntry> cdf;
  EXPECT_TRUE(std::isnan(Integration::IntegrateAdaptive(f, 0.0, 1.0, 0, 6, 1e-9, &cdf)));
  EXPECT_TRUE(std::isnan(cdf.back().cdf));
}

TEST(IntegrationTest, IntegratesOverTheEstimatedDomain) {
  Function density([](double x) { return std::exp(-x); }, 1.0, true);
  const DistributionDomain domain = Statistics::EstimateDistributionDomain(density, 64, 1e-6);

  std::vector<CdfEntry> cdf;
  // This overload finds the bounds itself, and its one epsilon serves both the domain search and
  // the error target. That is why the explicit call below has to use 1e-6 again to match exactly.
  const double result = Integration::IntegrateAdaptive(density, 64, 1e-6, 0, 30, &cdf);
  EXPECT_EQ(result, Integration::IntegrateAdaptive(density, domain.minX, domain.maxX, 0, 30, 1e-6));
  // The reference is the area over the estimated domain, not the full 1 of the density, so the
  // cut-off tails do not count as error.
  EXPECT_NEAR(result, std::exp(-domain.minX) - std::exp(-domain.maxX), 1e-6 * static_cast<double>(cdf.size()));
  EXPECT_GT(cdf.front().x, domain.minX);
  EXPECT_EQ(cdf.back().x, domain.maxX);
}

// ---- Domain estimate ----

TEST(StatisticsTest, EstimateDistributionDomain) {
  // Epsilon plays three parts in these cases: the length of the first step, the magnitude below
  // which the search stops, and the lower bound of a positive domain. maxIteration limits the
  // steps on each side.
  struct Case {
    const char* name;
    Fn f;
    double hint;
    bool positive;
    int maxIteration;
    double epsilon;
    double minX, maxX;
  };
  // Steps double, so k of them cover (2^k - 1) * epsilon. The negative box gives the same bounds
  // as the positive one because the magnitude is what gets compared.
  const Case cases[] = {
      // Probes at 1 -/+ 0.25, 0.5, 1, 2, 4 (cumulative 0.25, 0.75, 1.75, 3.75, 7.75).
      {"box", Box(1.0), 1.0, false, 64, 0.25, -6.75, 8.75},
      {"negative box", Box(-1.0), 1.0, false, 64, 0.25, -6.75, 8.75},
      {"box, two steps", Box(1.0), 1.0, false, 2, 0.25, 0.25, 1.75},
      {"box, no steps", Box(1.0), 1.0, false, 0, 0.25, 1.0, 1.0},
      // The third left probe, -0.75, falls below epsilon and is clamped.
      {"box, positive domain", Box(1.0), 1.0, true, 64, 0.25, 0.25, 8.75},
      // Stops at the first doubling whose total step reaches ln(1e6) - 1; 2^24 - 1 steps of 1e-6.
      {"exponential", [](double x) { return std::exp(-x); }, 1.0, true, 64, 1e-6, 1e-6, 1.0 + 16777215e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Function f(c.f, c.hint, c.positive);
    DistributionDomain domain = Statistics::EstimateDistributionDomain(f, c.maxIteration, c.epsilon);
    EXPECT_EQ(domain.minX, c.minX);
    // The upper bound is a long sum of steps in the exponential case and may carry rounding; the
    // lower bounds are exact binary values or the clamp to epsilon itself.
    EXPECT_NEAR(domain.maxX, c.maxX, 1e-9);
  }
}

TEST(StatisticsTest, NaNDuringDomainEstimateThrows) {
  struct Case {
    Fn f;
    double epsilon;
    std::string message;
  };
  // Away from the NaN these functions stay at 1, above epsilon, so small values do not end the
  // search before it reaches the bad point. From 1 with step 0.25 the left probes are 0.75, 0.25
  // and then -0.75.
  const Case cases[] = {
      {[](double x) { return x < 0.0 ? kNaN : 1.0; }, 0.25, "func.Evaluate(-0.75) is NaN"},
      {[](double x) { return x > 2.0 ? kNaN : 1.0; }, 0.25, "func.Evaluate(2.75) is NaN"},
      // 1 - 0.1 - 0.2 - 0.4 in doubles; printing it with fewer digits would hide the exact point.
      {[](double x) { return x < 0.5 ? kNaN : 1.0; }, 0.1, "func.Evaluate(0.29999999999999993) is NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Function f(c.f, 1.0, false);
    // Caught by hand because the message has to be compared as well as the type. The failure after
    // the call is reached when nothing is thrown.
    try {
      Statistics::EstimateDistributionDomain(f, 64, c.epsilon);
      ADD_FAILURE() << "no exception";
    } catch (const std::domain_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The overload that estimates its own domain must let the exception through instead of
    // returning a number.
    EXPECT_THROW(Integration::IntegrateAdaptive(f, 64, c.epsilon, 0, 10), std::domain_error);
  }
}

}  // namespace
}  // namespace Zorvane::Statistics

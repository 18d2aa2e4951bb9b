/*
 * Integrates a function with Simpson's rule, halving intervals where the estimate is not yet good
 * enough. IntegrateAdaptive puts the whole range at position 0 of a list, TryDivide appends the
 * halves and recurses into them, and the refined areas are summed on the way back up to the root.
 * The leaves of that tree can then be read from left to right as a running integral.
 */
#include "framework/statistics/Integration.h"

#include <charconv>
#include <cmath>

#include "framework/statistics/Statistics.h"

namespace Zorvane::Statistics {
namespace {

std::string ShortestText(double value) { return Statistics::ShortestText(value); }

}  // namespace

// Fields are initialised in the order the header declares them, and later ones use earlier ones:
// the x values, then y, then area. Keep that order there.
Interval::Interval(double xBegin, double xEnd, const IFunction& func)
    : x0(xBegin),
      x1((xBegin + xEnd) * 0.5),
      x2(xEnd),
      y0(func.Evaluate(x0)),
      y1(func.Evaluate(x1)),
      y2(func.Evaluate(x2)),
      area(Integration::IntegrateSimpson(x0, x1, x2, y0, y1, y2)) {}

std::string Interval::ToString() const {
  return "Interval(" + ShortestText(x0) + "," + ShortestText(x1) + "," + ShortestText(x2) + ") y(" +
         ShortestText(y0) + "," + ShortestText(y1) + "," + ShortestText(y2) + ") area=" + ShortestText(area) +
         " left=" + std::to_string(leftIndex) + " right=" + std::to_string(rightIndex);
}

// The weights 1, 4, 1 hold for a midpoint, so x1 itself is not needed. For x squared on [0, 2] the
// values are 0, 1 and 4, giving 2 * 8 / 6 = 2.667, the exact integral.
double Integration::IntegrateSimpson(double x0, double /*x1*/, double x2, double y0, double y1, double y2) {
  return (x2 - x0) * (4.0 * y1 + y0 + y2) / 6.0;
}

double Integration::IntegrateAdaptive(const IFunction& func, double xMin, double xMax, int minIteration,
                                      int maxIteration, double epsilon, std::vector<CdfEntry>* cdfOut) {
  std::vector<Interval> intervals;
  intervals.emplace_back(xMin, xMax, func);
  // With maxIteration at 0 the result is the plain Simpson estimate of the whole range.
  if (maxIteration > 0) TryDivide(intervals, 0, minIteration, maxIteration, epsilon, func, 0);
  double result = intervals[0].area;

  if (cdfOut) {
    cdfOut->clear();
    double sum = 0.0;
    std::vector<int> pending{0};
    while (!pending.empty()) {
      const Interval& node = intervals[pending.back()];
      pending.pop_back();
      if (node.leftIndex < 0) {
        sum += node.area;
        cdfOut->push_back({node.x2, sum});
      } else {
        // The right half is pushed first so that the left one is popped first; this gives the
        // leaves in increasing x.
        pending.push_back(node.rightIndex);
        pending.push_back(node.leftIndex);
      }
    }
  }
  return result;
}

double Integration::IntegrateAdaptive(const IFunction& func, int domainEstimateIteration, double epsilon,
                                      int minIteration, int maxIteration, std::vector<CdfEntry>* cdfOut) {
  DistributionDomain domain = Statistics::EstimateDistributionDomain(func, domainEstimateIteration, epsilon);
  return IntegrateAdaptive(func, domain.minX, domain.maxX, minIteration, maxIteration, epsilon, cdfOut);
}

void Integration::TryDivide(std::vector<Interval>& intervals, int index, int minIteration, int maxIteration,
                            double epsilon, const IFunction& func, int depth) {
  const int n = static_cast<int>(intervals.size());
  Interval left(intervals[index].x0, intervals[index].x1, func);
  Interval right(intervals[index].x1, intervals[index].x2, func);

  // |area| rather than area: with a negative integrand the plain sum makes the
  // error negative (never refined) or divides by zero at area -1.
  const double area = intervals[index].area;
  // The added 1 makes the error nearly absolute for small areas and relative for large ones, and
  // avoids division by zero. An area of 9 against halves totalling 10 gives 1 / 10 = 0.1.
  const double error = std::abs(area - (left.area + right.area)) / (std::abs(area) + 1.0);
  if (depth >= minIteration && (error < epsilon || depth >= maxIteration)) return;

  // The pushes may reallocate; intervals[index] is looked up afresh after them.
  intervals.push_back(left);
  intervals.push_back(right);
  intervals[index].leftIndex = n;
  intervals[index].rightIndex = n + 1;
  // This keeps the depth limit even when minIteration is larger than maxIteration. With
  // maxIteration at 1 the root is split once and its halves stay leaves.
  if (depth + 1 < maxIteration) {
    TryDivide(intervals, n, minIteration, maxIteration, epsilon, func, depth + 1);
    TryDivide(intervals, n + 1, minIteration, maxIteration, epsilon, func, depth + 1);
  }
  // Summing has to wait for the recursion, which replaces the areas of the halves by refined ones.
  intervals[index].area = intervals[n].area + intervals[n + 1].area;
}

}  // namespace Zorvane::Statistics

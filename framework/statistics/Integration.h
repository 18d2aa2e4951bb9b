#pragma once
#include <string>
#include <vector>

#include "framework/statistics/IFunction.h"

namespace Zorvane::Statistics {

// The integral from the lower bound up to x.
struct CdfEntry {
  double x = 0.0;
  double cdf = 0.0;
};

// One node of the subdivision tree. Nodes live in one growing list and name
// their halves by list position, so the list may reallocate freely.
struct Interval {
  Interval(double xBegin, double xEnd, const IFunction& func);

  // "Interval(x0,x1,x2) y(y0,y1,y2) area=.. left=.. right=..", shortest round-trip numbers.
  std::string ToString() const;

  double x0, x1, x2;
  double y0, y1, y2;
  // Simpson estimate of a leaf; the sum of the halves once split.
  double area;
  int leftIndex = -1;
  int rightIndex = -1;
};

class Integration {
 public:
  // Simpson's rule; x1 must be the midpoint of [x0, x2].
  static double IntegrateSimpson(double x0, double x1, double x2, double y0, double y1, double y2);

  // Adaptive Simpson over [xMin, xMax]. No branch is split deeper than
  // maxIteration levels, every branch at least minIteration levels (within
  // maxIteration). cdfOut, when given, is replaced by the running integral at
  // the right end of every leaf, in increasing x.
  static double IntegrateAdaptive(const IFunction& func, double xMin, double xMax, int minIteration,
                                  int maxIteration, double epsilon, std::vector<CdfEntry>* cdfOut = nullptr);

  // As above over the domain found by Statistics::EstimateDistributionDomain
  // with domainEstimateIteration steps and the same epsilon.
  static double IntegrateAdaptive(const IFunction& func, int domainEstimateIteration, double epsilon,
                                  int minIteration, int maxIteration, std::vector<CdfEntry>* cdfOut = nullptr);

  // Splits intervals[index] (at tree depth `depth`) while it is above
  // minIteration or its halves disagree with it by epsilon or more, recursing
  // below maxIteration; leaves the refined area in intervals[index].
  static void TryDivide(std::vector<Interval>& intervals, int index, int minIteration, int maxIteration,
                        double epsilon, const IFunction& func, int depth);
};

}  // namespace Zorvane::Statistics

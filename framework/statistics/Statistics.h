#pragma once
#include <string>

#include "framework/statistics/IFunction.h"

namespace Zorvane::Statistics {

struct DistributionDomain {
  double minX = 0.0;
  double maxX = 0.0;
};

class Statistics {
 public:
  // Walks out from NonZeroHintX in doubling steps (the first one epsilon) until
  // |f| < epsilon, at most maxIteration steps a side; a domain-positive function
  // is clamped to epsilon on the left. Throws std::domain_error on a NaN value.
  static DistributionDomain EstimateDistributionDomain(const IFunction& func, int maxIteration, double epsilon);
  // Shortest text that reads back as the same number.
  static std::string ShortestText(double value);
};

}  // namespace Zorvane::Statistics

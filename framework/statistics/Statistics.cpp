/*
 * Finds the range over which a function is worth integrating, by walking outwards from a hint, and
 * formats numbers for messages.
 */
#include "framework/statistics/Statistics.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Zorvane::Statistics {
namespace {


double EvaluateChecked(const IFunction& func, double x) {
  double y = func.Evaluate(x);
  // A NaN fails every comparison, so without this check the walk would carry on past it.
  if (std::isnan(y)) throw std::domain_error("func.Evaluate(" + Statistics::ShortestText(x) + ") is NaN");
  return y;
}

}  // namespace

DistributionDomain Statistics::EstimateDistributionDomain(const IFunction& func, int maxIteration, double epsilon) {
  DistributionDomain domain{func.NonZeroHintX(), func.NonZeroHintX()};

  // From a hint of 0 with epsilon 0.5 the left end moves to -0.5, -1.5, -3.5. If the steps run out
  // first, the last point reached is kept.
  double step = epsilon;
  for (int i = 0; i < maxIteration; ++i) {
    domain.minX -= step;
    if (func.DomainPositive() && domain.minX < epsilon) {
      domain.minX = epsilon;
      break;
    }
    if (std::abs(EvaluateChecked(func, domain.minX)) < epsilon) break;
    step *= 2.0;
  }

  step = epsilon;
  for (int i = 0; i < maxIteration; ++i) {
    domain.maxX += step;
    if (std::abs(EvaluateChecked(func, domain.maxX)) < epsilon) break;
    step *= 2.0;
  }
  return domain;
}

std::string Statistics::ShortestText(double value) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buf, result.ptr);
}

}  // namespace Zorvane::Statistics

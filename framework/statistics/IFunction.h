#pragma once

namespace Zorvane::Statistics {

// A real function of one variable, as integrated and sampled by the statistics code.
class IFunction {
 public:
  virtual ~IFunction() = default;

  virtual double Evaluate(double x) const = 0;
  // A point where the function is known to be non-zero; the domain search starts there.
  virtual double NonZeroHintX() const = 0;
  // True when the function is defined only for x > 0.
  virtual bool DomainPositive() const = 0;
};

}  // namespace Zorvane::Statistics

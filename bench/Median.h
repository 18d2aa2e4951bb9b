#pragma once
// The benchmarks that compare or pace in turns report the median turn: a burst
// of load from elsewhere on a shared host falls in a few turns and leaves it be.
#include <algorithm>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace bench

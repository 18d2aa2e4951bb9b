// Shared main of the benchmark programs: runs them, then names the headline
// figure on the last line ("headline: NAME VALUE UNIT").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/Headline.h"
#include "engine/core/Log.h"

namespace {

// Prints results as the console reporter does and also keeps the headline's figure for main to
// print last.
class HeadlineReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A prefix match, since the library appends settings such as "/min_time:2.000" to a name.
      // When several runs match, the last one stays.
      if (r.benchmark_name().rfind(HeadlineBenchmark(), 0) == 0 && !r.error_occurred) {
        found = true;
        value = r.GetAdjustedRealTime();
        unit = benchmark::GetTimeUnitString(r.time_unit);
        auto it = r.counters.find(HeadlineCounter());
        // An empty counter name keeps the run's time as the figure.
        if (HeadlineCounter()[0] && it != r.counters.end()) value = it->second;
      }
    }
  }
  bool found = false;
  double value = 0;
  std::string unit = "ns";
};

}  // namespace

int main(int argc, char** argv) {
  engine::Debug::SetConsoleLevel(engine::LogType::Error);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  HeadlineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Happens, for example, when a filter on the command line leaves the headline benchmark out; the
  // exit code then reports failure.
  if (!reporter.found) {
    std::printf("headline: %s not run\n", HeadlineBenchmark());
    return 1;
  }
  std::printf("headline: %s %.6g %s\n", HeadlineBenchmark(), reporter.value,
              HeadlineCounter()[0] ? HeadlineCounter() : (reporter.unit + " per iteration").c_str());
  return 0;
}

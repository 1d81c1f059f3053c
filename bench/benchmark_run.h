// What the benchmark programs share around Google Benchmark: starting it
// with interleaved repetitions, collecting each benchmark's median, the
// targets and their verdict, and the units and text of their figures.
#ifndef TORVANE_BENCH_BENCHMARK_RUN_H_
#define TORVANE_BENCH_BENCHMARK_RUN_H_

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace torvane::bench {

// Repetitions of every timed benchmark; the tables give their medians.
inline constexpr int kRepetitions = 9;

// Initialises Google Benchmark from the command line. Unless the command
// line says otherwise, the repetitions of all benchmarks run interleaved in
// random order, so that a slow spell of the machine spreads over a
// measurement and its baseline alike instead of one of them, and counters
// are shown as columns. False when an argument is not understood (Google
// Benchmark has said which).
bool InitializeInterleaved(int argc, char** argv);

// Passes every run on to Google Benchmark's own display reporter, which
// follows --benchmark_format and --benchmark_color (by default, colour only
// on a terminal), and keeps per benchmark its median, or its single run
// when it has no repetitions, with its counters. Create after
// InitializeInterleaved.
class MedianReporter : public benchmark::BenchmarkReporter {
 public:
  struct Result {
    double ms = 0;
    std::map<std::string, double> counters;
    bool median = false;
  };

  MedianReporter();

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The result of benchmark `name` registered with argument `arg` (none:
  // empty), or null when it did not run or failed.
  const Result* Find(const std::string& name, const std::string& arg = "") const;
  // Its time in milliseconds, and one of its counters.
  std::optional<double> Milliseconds(const std::string& name, const std::string& arg = "") const;
  std::optional<double> Counter(const std::string& name, const std::string& arg,
                                const std::string& counter) const;

 private:
  benchmark::BenchmarkReporter* display_;  // Google Benchmark's, never freed
  std::map<std::string, Result> results_;
};

// The targets of one benchmark program: each printed with its figure and
// its verdict, "met" or "NOT MET" (a figure missing from the run, through
// a filter or an error, is "NOT MET (not measured)"), and the program's
// exit status from all of them.
class Targets {
 public:
  // Prints "Targets:" to `out`, which must outlive this object.
  explicit Targets(std::ostream& out);

  void AtMost(const std::string& what, std::optional<double> figure, double limit);
  void AtLeast(const std::string& what, std::optional<double> figure, double limit);

  // 0 when every target was met, 1 otherwise, after a line saying how many
  // were missed.
  int ExitStatus() const;

 private:
  void Check(const std::string& what, std::optional<double> figure, double limit, bool at_least);

  std::ostream& out_;
  int checked_ = 0;
  int missed_ = 0;
};

// a / b, when both are known and b is positive.
std::optional<double> Ratio(std::optional<double> a, std::optional<double> b);

// A time in `unit` in milliseconds.
double ToMilliseconds(double value, benchmark::TimeUnit unit);

// `value` with `digits` digits after the point, or "-" when unknown.
std::string Fixed(double value, int digits);
std::string Fixed(std::optional<double> value, int digits);

// 1000000 as "1,000,000".
std::string Thousands(int64_t value);

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_BENCHMARK_RUN_H_

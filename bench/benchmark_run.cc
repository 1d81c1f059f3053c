/*
 * Wraps the start-up and reporting of Google Benchmark and turns the collected figures into
 * verdicts. Runs arrive in ReportRuns, which stores one Result per benchmark name and argument and
 * hands the runs on for display. The lookups answer nullopt for what was not stored, Ratio and
 * Fixed carry that absence on, and Targets counts it as a miss, so a filtered or failed benchmark
 * cannot pass for a met target.
 */
#include "benchmark_run.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvane::bench {
namespace {

bool Given(const std::vector<char*>& args, const char* flag) {
  const size_t length = std::strlen(flag);
  for (char* arg : args) {
    // Compares the beginning only, so a flag counts as given whatever value follows it, "=false"
    // included.
    if (std::strncmp(arg, flag, length) == 0) return true;
  }
  return false;
}

}  // namespace

bool InitializeInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Writable because argv holds non-const pointers, and static so that the text outlives this
  // call.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char tabular[] = "--benchmark_counters_tabular=true";
  if (!Given(args, "--benchmark_enable_random_interleaving")) {
    args.insert(args.begin() + 1, interleave);
  }
  if (!Given(args, "--benchmark_counters_tabular")) args.insert(args.begin() + 1, tabular);
  // Counted before the null is added: like main's argv, the array ends in a null that argc leaves
  // out.
  int args_count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&args_count, args.data());
  return !benchmark::ReportUnrecognizedArguments(args_count, args.data());
}

MedianReporter::MedianReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

bool MedianReporter::ReportContext(const Context& context) {
  return display_->ReportContext(context);
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool aggregate = run.run_type == Run::RT_Aggregate;
    if (aggregate && run.aggregate_name != "median") continue;
    // The key is "FullLoad/100000", or the name and a bare slash without an argument; Find has to
    // build it the same way.
    Result& result = results_[run.run_name.function_name + "/" + run.run_name.args];
    // Once a median is stored, single runs no longer replace it; until then the latest run stands.
    if (result.median && !aggregate) continue;
    result.ms = ToMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
    result.median = aggregate;
    result.counters.clear();
    for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
  }
  display_->ReportRuns(runs);
}

void MedianReporter::Finalize() { display_->Finalize(); }

const MedianReporter::Result* MedianReporter::Find(const std::string& name,
                                                   const std::string& arg) const {
  auto it = results_.find(name + "/" + arg);
  return it == results_.end() ? nullptr : &it->second;
}

std::optional<double> MedianReporter::Milliseconds(const std::string& name,
                                                   const std::string& arg) const {
  const Result* result = Find(name, arg);
  if (result == nullptr) return std::nullopt;
  return result->ms;
}

std::optional<double> MedianReporter::Counter(const std::string& name, const std::string& arg,
                                              const std::string& counter) const {
  const Result* result = Find(name, arg);
  if (result == nullptr) return std::nullopt;
  auto it = result->counters.find(counter);
  if (it == result->counters.end()) return std::nullopt;
  return it->second;
}

Targets::Targets(std::ostream& out) : out_(out) { out_ << "\nTargets:\n"; }

void Targets::AtMost(const std::string& what, std::optional<double> figure, double limit) {
  Check(what, figure, limit, /*at_least=*/false);
}

void Targets::AtLeast(const std::string& what, std::optional<double> figure, double limit) {
  Check(what, figure, limit, /*at_least=*/true);
}

void Targets::Check(const std::string& what, std::optional<double> figure, double limit,
                    bool at_least) {
  ++checked_;
  const std::string bound = (at_least ? "at least " : "at most ") + Fixed(limit, 2);
  out_ << "- " << what << ", " << bound << ": ";
  if (!figure) {
    ++missed_;
    out_ << "NOT MET (not measured)\n";
    return;
  }
  // The limit itself passes, and the unrounded figure decides: 2.004 against a limit of 2 prints
  // as 2.00 and is still NOT MET.
  const bool met = at_least ? *figure >= limit : *figure <= limit;
  if (!met) ++missed_;
  out_ << Fixed(figure, 2) << ", " << (met ? "met" : "NOT MET") << "\n";
}

int Targets::ExitStatus() const {
  if (missed_ == 0) {
    out_ << "All " << checked_ << " targets met.\n";
    return 0;
  }
  out_ << missed_ << " of " << checked_ << " targets NOT MET.\n";
  return 1;
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
  // A divisor of zero or less gives no ratio, which a target then reports as not measured.
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

double ToMilliseconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return value / 1e6;
    case benchmark::kMicrosecond:
      return value / 1e3;
    case benchmark::kMillisecond:
      return value;
    case benchmark::kSecond:
      return value * 1e3;
  }
  // Reached only by a value outside the four units, which passes through unconverted.
  return value;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", digits, value);
  return text;
}

std::string Fixed(std::optional<double> value, int digits) {
  return value ? Fixed(*value, digits) : std::string("-");
}

std::string Thousands(int64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an inserted comma does not shift the places still to come: 1000000
  // becomes 1000,000 at 4, then 1,000,000 at 1. Stopping above 0 keeps 100000 from getting a
  // leading comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

}  // namespace torvane::bench

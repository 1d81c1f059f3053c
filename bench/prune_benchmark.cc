// The missing-clip pruning of the refresh load against its baselines, in one
// run:
// - a refresh whose first 1,000 clip files are gone, in a folder that holds
//   the other 100,000, against the refresh of the same clips with none gone;
// - a refresh of a 1,000,000-record database whose clip files are all gone,
//   against the full load of that database.
// Each refresh starts from loaded tables, as a client's does. After the
// usual benchmark output it prints one table of medians and ratios and each
// target with its verdict. Exits with status 1 when a target is missed (or
// could not be measured), 2 when the benchmark could not run.
//
//   torvane_prune_benchmark [benchmark flags]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.h"
#include "benchmark_run.h"
#include "exports/camera_calls.h"
#include "platform/posix/folder_index.h"
#include "support/started_library.h"
#include "timed_platform.h"

namespace torvane::bench {
namespace {

// System-wide database locks: cameras near the top of the range, clear of
// the test programs and of the load benchmark (60 and up).
constexpr int32_t kNoneMissingCamera = 56;
constexpr int32_t kSomeMissingCamera = 57;
constexpr int32_t kAllGoneCamera = 58;

constexpr int32_t kMissing = 1000;
constexpr int32_t kPresent = 100000;
constexpr int32_t kAllGoneRecords = 1000000;
// Folders of 40 characters, as the load benchmark's.
constexpr char kPresentDirectory[] = "D:\\Recordings\\Camera057\\2024-01-02\\Clips";
constexpr char kGoneDirectory[] = "D:\\Recordings\\Camera058\\2024-01-02\\Clips";

constexpr char kNoneMissing[] = "RefreshNoneMissing";
constexpr char kSomeMissing[] = "RefreshSomeMissing";
constexpr char kFullAllGone[] = "FullLoadAllGone";
constexpr char kRefreshAllGone[] = "RefreshAllGone";

struct BenchRun {
  BenchFolder folder;
  std::unique_ptr<TimedPlatform> platform;
  std::unique_ptr<testing::StartedLibrary> state;
  std::string present_host;  // the clip folder of the 100,000 files, host form
};
BenchRun* g_run = nullptr;

// The slot's clip paths: their number and the first.
struct Entries {
  int32_t count = 0;
  std::string first;
};

Entries SlotEntries(int32_t camera) {
  Entries entries;
  const int32_t slot = g_run->state->slots().SlotIndex(camera, kSubIndex, kVideo);
  if (slot < 0) return entries;
  const CStringArray& paths = *g_run->state->slots().tables(slot).paths;
  entries.count = paths.GetSize();
  if (entries.count > 0) entries.first = paths.GetAt(0);
  return entries;
}

bool Holds(int32_t camera, int32_t count, const std::string& first) {
  const Entries entries = SlotEntries(camera);
  return entries.count == count && (count == 0 || entries.first == first);
}

void FullLoad(int32_t camera) {
  exports::ReLoadDB(*g_run->state, camera, kSubIndex);
  exports::LoadDB(*g_run->state, camera, kSubIndex, kVideo);
}

void Refresh(int32_t camera) { exports::LoadDBNoReLoad(*g_run->state, camera, kSubIndex, kVideo); }

void RunRefresh(benchmark::State& s, int32_t camera) {
  for (auto _ : s) Refresh(camera);
  if (!Holds(camera, kPresent, ClipPath(kPresentDirectory, kMissing))) {
    s.SkipWithError("the refresh kept other clips than the 100,000 present");
  }
}

void RunFullAllGone(benchmark::State& s) {
  for (auto _ : s) FullLoad(kAllGoneCamera);
  if (!Holds(kAllGoneCamera, kAllGoneRecords / 2, ClipPath(kGoneDirectory, 0))) {
    s.SkipWithError("the full load delivered a wrong number of clips");
  }
}

void RunRefreshAllGone(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    FullLoad(kAllGoneCamera);
    s.ResumeTiming();
    Refresh(kAllGoneCamera);
  }
  if (!Holds(kAllGoneCamera, 0, "")) s.SkipWithError("the refresh kept clips whose files are gone");
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The first refresh after the clip folder settled, which reads its names.
double TimeFirstRefresh() {
  const auto start = std::chrono::steady_clock::now();
  Refresh(kSomeMissingCamera);
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

// Refreshes right after a change of the clip folder, whose names are then
// read anew by every look at the folder: the median of five.
double TimeRefreshAfterAChange() {
  std::vector<double> times;
  const std::string file = g_run->present_host + "/changed";
  for (int i = 0; i < 5; ++i) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    ::unlink(file.c_str());
    const auto start = std::chrono::steady_clock::now();
    Refresh(kSomeMissingCamera);
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The table, then each target with its figure; answers the exit status.
int PrintTable(const MedianReporter& reporter, double first_refresh, double after_a_change,
               std::ostream& out) {
  const std::optional<double> none = reporter.Milliseconds(kNoneMissing);
  const std::optional<double> some = reporter.Milliseconds(kSomeMissing);
  const std::optional<double> full = reporter.Milliseconds(kFullAllGone);
  const std::optional<double> gone = reporter.Milliseconds(kRefreshAllGone);

  out << "\nMedians of " << kRepetitions << " repetitions unless noted; times in milliseconds.\n\n";
  out << "| Measurement | Time | x baseline |\n|---|---:|---:|\n";
  out << "| refresh, 100,000 clips, none missing (baseline) | " << Fixed(none, 2) << " | 1.00 |\n";
  out << "| refresh, 101,000 clips, the first 1,000 missing | " << Fixed(some, 2) << " | "
      << Fixed(Ratio(some, none), 2) << " |\n";
  out << "| the same, first refresh after the folder settled (one run; reads its names) | "
      << Fixed(first_refresh, 2) << " | " << Fixed(Ratio(first_refresh, none), 2) << " |\n";
  out << "| the same, right after a change of the folder (median of 5; no index kept) | "
      << Fixed(after_a_change, 2) << " | " << Fixed(Ratio(after_a_change, none), 2) << " |\n";
  out << "| full load, 1,000,000 records (baseline) | " << Fixed(full, 2) << " | 1.00 |\n";
  out << "| refresh, 1,000,000 records, every clip file gone | " << Fixed(gone, 2) << " | "
      << Fixed(Ratio(gone, full), 2) << " |\n";

  Targets targets(out);
  targets.AtMost("refresh with the first 1,000 of 101,000 clips missing / none missing",
                 Ratio(some, none), 2.0);
  targets.AtMost("refresh of 1,000,000 records, every clip file gone / full load",
                 Ratio(gone, full), 10.0);
  return targets.ExitStatus();
}

bool Prepare(BenchRun& run) {
  // 101,000 clips of which the first 1,000 have no file, and the last
  // 100,000 of them alone; 1,000,000 records (500,000 clips of sub-index 0)
  // whose files are all gone.
  DatabaseContent some;
  some.records = kPresent + kMissing;
  some.alternate_sub_indices = false;
  some.clip_directory = kPresentDirectory;
  DatabaseContent none = some;
  none.first = kMissing;
  none.records = kPresent;
  DatabaseContent gone;
  gone.records = kAllGoneRecords;
  gone.clip_directory = kGoneDirectory;
  std::cerr << "writing the databases and " << kPresent << " clip files\n";
  if (run.folder.WriteDatabase(kSomeMissingCamera, some).path.empty() ||
      run.folder.WriteDatabase(kNoneMissingCamera, none).path.empty() ||
      run.folder.WriteDatabase(kAllGoneCamera, gone).path.empty() ||
      !run.folder.MakeClipFiles(kPresentDirectory, kMissing, kPresent)) {
    return false;
  }
  run.present_host = run.folder.HostPath(kPresentDirectory);
  run.platform = std::make_unique<TimedPlatform>(platform::Platform::Default(), kDatabaseDirectory);
  run.state = std::make_unique<testing::StartedLibrary>(*run.platform);
  // The slots, loaded once in full: a refresh never creates a slot.
  for (int32_t camera : {kNoneMissingCamera, kSomeMissingCamera, kAllGoneCamera}) {
    FullLoad(camera);
  }
  // What the POSIX backend reads of a folder is kept only once the folder's
  // last change lies kSettledSeconds back.
  std::cerr << "waiting for the clip folders to settle\n";
  std::this_thread::sleep_for(std::chrono::seconds(platform::kSettledSeconds) +
                              std::chrono::milliseconds(500));
  return true;
}

}  // namespace
}  // namespace torvane::bench

int main(int argc, char** argv) {
  using namespace torvane::bench;
  if (!InitializeInterleaved(argc, argv)) return 2;

  BenchRun run;
  g_run = &run;
  if (!run.folder.ok()) {
    std::cerr << "cannot create the benchmark's temporary folder\n";
    return 2;
  }
  run.folder.RemoveOnSignals();
  if (!Prepare(run)) {
    std::cerr << "cannot write the benchmark's databases and clip files\n";
    return 2;
  }
  const double first_refresh = TimeFirstRefresh();

  auto add = [](const char* name, auto function) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime();
  };
  add(kNoneMissing, [](benchmark::State& s) { RunRefresh(s, kNoneMissingCamera); });
  add(kSomeMissing, [](benchmark::State& s) { RunRefresh(s, kSomeMissingCamera); });
  add(kFullAllGone, [](benchmark::State& s) { RunFullAllGone(s); });
  add(kRefreshAllGone, [](benchmark::State& s) { RunRefreshAllGone(s); });

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Last, so that the folder's change leaves the measurements above alone.
  const double after_a_change = TimeRefreshAfterAChange();
  const int status = PrintTable(reporter, first_refresh, after_a_change, std::cout);
  benchmark::Shutdown();
  run.state.reset();
  g_run = nullptr;
  return status;
}

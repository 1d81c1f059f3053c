// Load speed and memory against the physical floor, in one run. For each
// database size: the floor (the file read in 1 MiB blocks, every Status byte
// touched), a naive loader, the full load (ReLoadDB then LoadDB), the refresh
// load (LoadDBNoReLoad, first clip file present), the time the database lock
// is held during each load, and the memory of the loaded tables per clip.
// After the usual benchmark output it prints one table of medians and ratios
// and the targets met.
//
//   torvane_load_benchmark [--records=10000,100000,1000000] [benchmark flags]
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/library_state.h"
#include "baseline_loads.h"
#include "bench_database.h"
#include "benchmark_run.h"
#include "dbfile/db_format.h"
#include "exports/camera_calls.h"
#include "loading/read_pass.h"
#include "slots/allocator.h"
#include "support/started_library.h"
#include "timed_platform.h"

namespace torvane::bench {
namespace {

constexpr int32_t kDefaultSizes[] = {10000, 100000, 1000000};
constexpr int kRepetitions = 9;
constexpr int32_t kSubIndex = 0;
constexpr int32_t kVideo = 1;
// The database locks are system-wide: cameras at the top of the range keep
// the benchmark clear of test programs running meanwhile, which use the
// first cameras.
constexpr int32_t kFirstCamera = 60;

// Names of the measurements, as benchmark names and table rows.
constexpr char kFloor[] = "Floor";
constexpr char kBlockRead[] = "BlockRead";
constexpr char kNaive[] = "NaiveLoad";
constexpr char kFull[] = "FullLoad";
constexpr char kRefresh[] = "RefreshLoad";
constexpr char kMemory[] = "TableMemory";

// What the benchmarks share: the generated databases and one library state
// over the timed platform, whose slots stay loaded from one benchmark to
// the next, as in a client.
struct BenchRun {
  BenchFolder folder;
  std::vector<BenchDatabase> databases;
  std::unique_ptr<TimedPlatform> platform;
  std::unique_ptr<testing::StartedLibrary> state;
};
BenchRun* g_run = nullptr;

int32_t Entries(app::LibraryState& state, int32_t camera) {
  const int32_t slot = state.slots().SlotIndex(camera, kSubIndex, kVideo);
  if (slot < 0) return 0;
  return state.slots().tables(slot).names->GetSize();
}

// A load for sub-index 0 delivers every other record.
int32_t ExpectedEntries(const BenchDatabase& db) { return (db.records + 1) / 2; }

void RunFloor(benchmark::State& s, const BenchDatabase& db) {
  for (auto _ : s) {
    const int64_t sum = FloorPass(*g_run->platform, db.path);
    if (sum != db.records) {
      s.SkipWithError("the floor pass could not read the file");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The floor's work in the loads' block size: what reading alone costs them.
void RunBlockRead(benchmark::State& s, const BenchDatabase& db) {
  constexpr uint32_t kBlockSize = loading::kPassBlockRecords * dbfile::kRecordSize;
  for (auto _ : s) {
    const int64_t sum = FloorPass(*g_run->platform, db.path, kBlockSize);
    if (sum != db.records) {
      s.SkipWithError("the block read could not read the file");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void RunNaive(benchmark::State& s, const BenchDatabase& db) {
  NaiveTables tables;
  for (auto _ : s) {
    if (!NaiveLoad(*g_run->platform, db.path, kSubIndex, &tables)) {
      s.SkipWithError("the naive loader could not read the file");
      break;
    }
  }
  if (static_cast<int32_t>(tables.names.size()) != ExpectedEntries(db)) {
    s.SkipWithError("the naive loader delivered a wrong number of clips");
  }
}

// True when the slot's six tables hold what the naive loader delivers, as
// the full load or (cut stamps, offsets past the records) the refresh load
// defines it. The last entry's start and end are left to the post-processing;
// its clip file does not exist here, so they stay the clip name.
bool SameAsNaive(const BenchDatabase& db, bool refresh) {
  NaiveTables naive;
  if (!NaiveLoad(*g_run->platform, db.path, kSubIndex, &naive)) return false;
  const int32_t slot = g_run->state->slots().SlotIndex(db.camera, kSubIndex, kVideo);
  if (slot < 0) return false;
  const slots::SlotTables tables = g_run->state->slots().tables(slot);
  const size_t count = naive.names.size();
  if (count != static_cast<size_t>(ExpectedEntries(db)) ||
      static_cast<size_t>(tables.names->GetSize()) != count ||
      static_cast<size_t>(tables.kinds->GetSize()) != count ||
      static_cast<size_t>(tables.starts->GetSize()) != count ||
      static_cast<size_t>(tables.ends->GetSize()) != count ||
      static_cast<size_t>(tables.offsets->GetSize()) != count ||
      static_cast<size_t>(tables.paths->GetSize()) != count) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const int32_t at = static_cast<int32_t>(i);
    std::string name = naive.names[i];
    uint32_t offset = naive.offsets[i];
    if (refresh) {
      for (size_t c = 15; c < 17 && c < name.size(); ++c) name[c] = '0';
      offset += dbfile::kRecordSize;
    }
    if (name != tables.names->GetAt(at) || name != tables.starts->GetAt(at) ||
        name != tables.ends->GetAt(at) || naive.kinds[i] != tables.kinds->GetAt(at) ||
        offset != tables.offsets->GetAt(at) || naive.paths[i] != tables.paths->GetAt(at)) {
      return false;
    }
  }
  return true;
}

void FinishLoad(benchmark::State& s, const BenchDatabase& db, bool refresh) {
  s.counters["lock_ms"] = benchmark::Counter(static_cast<double>(g_run->platform->held_ns()) / 1e6,
                                             benchmark::Counter::kAvgIterations);
  if (!SameAsNaive(db, refresh)) s.SkipWithError("the tables differ from the naive loader's");
}

void RunFull(benchmark::State& s, const BenchDatabase& db) {
  app::LibraryState& state = *g_run->state;
  g_run->platform->ResetHeld();
  for (auto _ : s) {
    exports::ReLoadDB(state, db.camera, kSubIndex);
    exports::LoadDB(state, db.camera, kSubIndex, kVideo);
  }
  FinishLoad(s, db, /*refresh=*/false);
}

void RunRefresh(benchmark::State& s, const BenchDatabase& db) {
  app::LibraryState& state = *g_run->state;
  g_run->platform->ResetHeld();
  for (auto _ : s) exports::LoadDBNoReLoad(state, db.camera, kSubIndex, kVideo);
  FinishLoad(s, db, /*refresh=*/true);
}

// The bytes of every block that the record arrays hold, counted through
// their allocator. Blocks the arrays free go to free directly and are not
// seen, so only a load into empty tables is counted exactly.
std::unordered_map<uintptr_t, std::size_t>* g_blocks = nullptr;
int64_t g_block_bytes = 0;

void* CountingRealloc(void* block, std::size_t size) {
  // Forgotten before the call, put back if it fails: afterwards `block`
  // may be gone.
  std::size_t old_size = 0;
  bool known = false;
  if (block != nullptr) {
    auto it = g_blocks->find(reinterpret_cast<uintptr_t>(block));
    if (it != g_blocks->end()) {
      known = true;
      old_size = it->second;
      g_blocks->erase(it);
      g_block_bytes -= static_cast<int64_t>(old_size);
    }
  }
  void* result = std::realloc(block, size);
  if (result == nullptr) {
    if (known) {
      (*g_blocks)[reinterpret_cast<uintptr_t>(block)] = old_size;
      g_block_bytes += static_cast<int64_t>(old_size);
    }
    return nullptr;
  }
  (*g_blocks)[reinterpret_cast<uintptr_t>(result)] = size;
  g_block_bytes += static_cast<int64_t>(size);
  return result;
}

int64_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// One load into the empty tables of a fresh library state. Counted through
// the record arrays' allocator: the bytes the tables hold afterwards, as the
// allocator was asked for them. Not counted: the growth of the C library's
// heap, its own overhead included (the count's bookkeeping would be in it).
// Answers the clips loaded and the bytes, or 0 clips when the load went
// wrong.
std::pair<int32_t, int64_t> MeasureMemory(const BenchDatabase& db, bool refresh, bool counted) {
  auto state = std::make_unique<testing::StartedLibrary>(*g_run->platform);
  if (state->slots().CreateSlot(db.camera, kSubIndex, kVideo, state->database_mode()) < 0) {
    return {0, 0};
  }
  std::unordered_map<uintptr_t, std::size_t> blocks;
  g_blocks = &blocks;
  g_block_bytes = 0;
  const int64_t heap_before = HeapInUse();
  slots::ReallocFunction previous = nullptr;
  if (counted) previous = slots::SetReallocForTesting(&CountingRealloc);
  if (refresh) {
    exports::LoadDBNoReLoad(*state, db.camera, kSubIndex, kVideo);
  } else {
    exports::LoadDB(*state, db.camera, kSubIndex, kVideo);
  }
  if (counted) slots::SetReallocForTesting(previous);
  const int64_t heap_after = HeapInUse();
  g_blocks = nullptr;
  const int32_t entries = Entries(*state, db.camera);
  if (entries != ExpectedEntries(db)) return {0, 0};
  return {entries, counted ? g_block_bytes : heap_after - heap_before};
}

void RunMemory(benchmark::State& s, const BenchDatabase& db) {
  std::map<std::string, double> per_clip;
  for (auto _ : s) {
    for (const bool refresh : {false, true}) {
      for (const bool counted : {true, false}) {
        const auto [entries, bytes] = MeasureMemory(db, refresh, counted);
        if (entries == 0) {
          s.SkipWithError("the load delivered a wrong number of clips");
          return;
        }
        per_clip[std::string(refresh ? "refresh" : "full") + (counted ? "_bytes" : "_heap") +
                 "_per_clip"] = static_cast<double>(bytes) / entries;
      }
    }
  }
  for (const auto& [name, value] : per_clip) s.counters[name] = value;
}

// Passes every run on to the console and keeps, per benchmark, its median
// (or its single run, without repetitions) for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double ms = 0;
    std::map<std::string, double> counters;
    bool median = false;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      Result& result = results_[run.run_name.function_name + "/" + run.run_name.args];
      if (result.median && !aggregate) continue;
      result.ms = ToMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
      result.median = aggregate;
      result.counters.clear();
      for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Result* Find(const char* name, int32_t records) const {
    auto it = results_.find(std::string(name) + "/" + std::to_string(records));
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Result> results_;
};

std::string Thousands(int64_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

// The table of figures, then each target with its figure and whether it is
// met. Figures missing from the run (a filter, an error) print as "-".
void PrintTable(const TableReporter& reporter, const std::vector<BenchDatabase>& databases,
                std::ostream& out) {
  auto ms = [&](const char* name, int32_t records) -> std::optional<double> {
    const TableReporter::Result* result = reporter.Find(name, records);
    if (result == nullptr) return std::nullopt;
    return result->ms;
  };
  auto counter = [&](const char* name, int32_t records,
                     const char* counter_name) -> std::optional<double> {
    const TableReporter::Result* result = reporter.Find(name, records);
    if (result == nullptr) return std::nullopt;
    auto it = result->counters.find(counter_name);
    if (it == result->counters.end()) return std::nullopt;
    return it->second;
  };
  auto show = [](std::optional<double> value, int digits) {
    return value ? Fixed(*value, digits) : std::string("-");
  };
  auto ratio = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
    if (!a || !b || *b <= 0) return std::nullopt;
    return *a / *b;
  };

  out << "\nMedians of " << kRepetitions << " repetitions; times in milliseconds.\n\n";
  out << "| Records | Measurement | Time | x floor | x naive | Lock held | Lock x floor |\n";
  out << "|---:|---|---:|---:|---:|---:|---:|\n";
  for (const BenchDatabase& db : databases) {
    const std::optional<double> floor = ms(kFloor, db.records);
    const std::optional<double> naive = ms(kNaive, db.records);
    const struct {
      const char* name;
      const char* label;
      bool load;
    } rows[] = {{kFloor, "floor: 1 MiB blocks, Status touched", false},
                {kBlockRead, "the same in the loads' 256 KiB blocks", false},
                {kNaive, "naive loader", false},
                {kFull, "full load (ReLoadDB + LoadDB)", true},
                {kRefresh, "refresh load (LoadDBNoReLoad)", true}};
    for (const auto& row : rows) {
      const std::optional<double> time = ms(row.name, db.records);
      const std::optional<double> lock =
          row.load ? counter(row.name, db.records, "lock_ms") : std::nullopt;
      out << "| " << Thousands(db.records) << " | " << row.label << " | " << show(time, 2) << " | "
          << show(ratio(time, floor), 2) << " | " << show(ratio(time, naive), 3) << " | "
          << (row.load ? show(lock, 2) : "") << " | "
          << (row.load ? show(ratio(lock, floor), 2) : "") << " |\n";
    }
  }

  out << "\n| Records | Clips | Bytes per clip, full load | Bytes per clip, refresh load |"
         " Heap per clip, full load |\n";
  out << "|---:|---:|---:|---:|---:|\n";
  for (const BenchDatabase& db : databases) {
    out << "| " << Thousands(db.records) << " | " << Thousands(ExpectedEntries(db)) << " | "
        << show(counter(kMemory, db.records, "full_bytes_per_clip"), 1) << " | "
        << show(counter(kMemory, db.records, "refresh_bytes_per_clip"), 1) << " | "
        << show(counter(kMemory, db.records, "full_heap_per_clip"), 1) << " |\n";
  }
  out << "\nBytes per clip: what the record arrays asked their allocator for, "
         "divided by the clips loaded. Heap per clip: the growth of the C library's heap, "
         "its own overhead included.\n";

  // The targets.
  out << "\nTargets:\n";
  auto target = [&](const std::string& what, std::optional<double> value, double limit,
                    bool at_least) {
    out << "- " << what << ": ";
    if (!value) {
      out << "not measured\n";
      return;
    }
    const bool met = at_least ? *value >= limit : *value <= limit;
    out << Fixed(*value, 2) << (at_least ? " (at least " : " (at most ") << Fixed(limit, 1)
        << "): " << (met ? "met" : "NOT MET") << "\n";
  };
  for (const BenchDatabase& db : databases) {
    if (db.records < 100000) continue;
    const std::optional<double> floor = ms(kFloor, db.records);
    const std::string size = Thousands(db.records);
    target("full load " + size + " x floor", ratio(ms(kFull, db.records), floor), 2.0, false);
    target("refresh load " + size + " x floor", ratio(ms(kRefresh, db.records), floor), 2.0, false);
    target("lock held, full load " + size + " x floor",
           ratio(counter(kFull, db.records, "lock_ms"), floor), 1.5, false);
    target("lock held, refresh load " + size + " x floor",
           ratio(counter(kRefresh, db.records, "lock_ms"), floor), 1.5, false);
  }
  for (const BenchDatabase& db : databases) {
    if (db.records != 1000000) continue;
    target("naive / full load, 1,000,000", ratio(ms(kNaive, db.records), ms(kFull, db.records)),
           10.0, true);
    target("naive / refresh load, 1,000,000",
           ratio(ms(kNaive, db.records), ms(kRefresh, db.records)), 10.0, true);
  }
  for (const BenchDatabase& db : databases) {
    target("bytes per clip, full load, " + Thousands(db.records),
           counter(kMemory, db.records, "full_bytes_per_clip"), 160.0, false);
    target("bytes per clip, refresh load, " + Thousands(db.records),
           counter(kMemory, db.records, "refresh_bytes_per_clip"), 160.0, false);
  }
  target("full load 1,000,000 / 100,000", ratio(ms(kFull, 1000000), ms(kFull, 100000)), 11.0,
         false);
  target("refresh load 1,000,000 / 100,000", ratio(ms(kRefresh, 1000000), ms(kRefresh, 100000)),
         11.0, false);
}

// "--records=a,b,c" picks the database sizes; it is removed from argv.
std::vector<int32_t> TakeSizes(int* argc, char** argv) {
  std::vector<int32_t> sizes(std::begin(kDefaultSizes), std::end(kDefaultSizes));
  constexpr char kFlag[] = "--records=";
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof(kFlag) - 1) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    sizes.clear();
    std::stringstream list(argv[i] + sizeof(kFlag) - 1);
    std::string item;
    while (std::getline(list, item, ',')) {
      const long value = std::strtol(item.c_str(), nullptr, 10);
      if (value > 0 && value <= 10000000) sizes.push_back(static_cast<int32_t>(value));
    }
  }
  *argc = kept;
  return sizes;
}

}  // namespace
}  // namespace torvane::bench

int main(int argc, char** argv) {
  using namespace torvane::bench;
  const std::vector<int32_t> sizes = TakeSizes(&argc, argv);
  if (!InitializeInterleaved(argc, argv)) return 1;

  BenchRun run;
  g_run = &run;
  if (!run.folder.ok()) {
    std::cerr << "cannot create the benchmark's temporary folder\n";
    return 1;
  }
  run.folder.RemoveOnSignals();
  if (sizes.empty() || sizes.size() > 4) {
    std::cerr << "give one to four database sizes\n";
    return 2;
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::cerr << "writing a database of " << sizes[i] << " records\n";
    BenchDatabase db = run.folder.WriteDatabase(kFirstCamera + static_cast<int32_t>(i), sizes[i]);
    if (db.path.empty()) {
      std::cerr << "cannot write the database of " << sizes[i] << " records\n";
      return 1;
    }
    run.databases.push_back(db);
  }
  run.platform =
      std::make_unique<TimedPlatform>(torvane::platform::Platform::Default(), kDatabaseDirectory);
  run.state = std::make_unique<torvane::testing::StartedLibrary>(*run.platform);

  for (const BenchDatabase& db : run.databases) {
    auto add = [&](const char* name, auto function) {
      benchmark::RegisterBenchmark(name, function)
          ->Arg(db.records)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(kRepetitions)
          ->DisplayAggregatesOnly(true)
          ->UseRealTime();
    };
    add(kFloor, [db](benchmark::State& s) { RunFloor(s, db); });
    add(kBlockRead, [db](benchmark::State& s) { RunBlockRead(s, db); });
    add(kNaive, [db](benchmark::State& s) { RunNaive(s, db); });
    add(kFull, [db](benchmark::State& s) { RunFull(s, db); });
    add(kRefresh, [db](benchmark::State& s) { RunRefresh(s, db); });
    benchmark::RegisterBenchmark(kMemory, [db](benchmark::State& s) { RunMemory(s, db); })
        ->Arg(db.records)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }

  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, run.databases, std::cout);
  benchmark::Shutdown();
  run.state.reset();
  g_run = nullptr;
  return 0;
}

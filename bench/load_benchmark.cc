// Load speed and memory against two baselines, in one run. For each
// database size: the floor F (the file read in the loads' block size, every
// Status byte touched), the storing floor P (F's read plus writing the
// tables' bytes of every clip into memory faulted in before), a naive loader
// (up to 1,000,000 records), the full load (ReLoadDB then LoadDB), the
// refresh load (LoadDBNoReLoad, first clip file present), the time the
// database lock is held during each load, and the memory of the loaded
// tables per clip.
// After the usual benchmark output it prints one table of medians and ratios
// and each target with its verdict. Exits with status 1 when a target is
// missed (or could not be measured), 2 when the benchmark could not run.
//
//   torvane_load_benchmark [--records=100000,1000000,4000000] [benchmark flags]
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
#include "support/started_library.h"
#include "table_allocations.h"
#include "timed_platform.h"

namespace torvane::bench {
namespace {

constexpr int32_t kDefaultSizes[] = {100000, 1000000, 4000000};
// The naive loader takes some 0.8 s per million records: it runs up to here.
constexpr int32_t kMaxNaiveRecords = 1000000;
// The database locks are system-wide: cameras at the top of the range keep
// the benchmark clear of test programs running meanwhile, which use the
// first cameras.
constexpr int32_t kFirstCamera = 60;

// Names of the measurements, as benchmark names and table rows.
constexpr char kFloor[] = "Floor";
constexpr char kStoringFloor[] = "StoringFloor";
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

// The floor: what reading alone costs the loads, in their block size.
void RunFloor(benchmark::State& s, const BenchDatabase& db) {
  constexpr uint32_t kBlockSize = loading::kPassBlockRecords * dbfile::kRecordSize;
  for (auto _ : s) {
    const int64_t sum = FloorPass(*g_run->platform, db.path, kBlockSize);
    if (sum != db.records) {
      s.SkipWithError("the floor pass could not read the file");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The floor's read and the tables' bytes stored: the least a loader that
// stores the tables can do.
void RunStoringFloor(benchmark::State& s, const BenchDatabase& db) {
  constexpr uint32_t kBlockSize = loading::kPassBlockRecords * dbfile::kRecordSize;
  StoredTables tables(static_cast<size_t>(ExpectedEntries(db)));
  for (auto _ : s) {
    const int64_t clips = StoringPass(*g_run->platform, db.path, kBlockSize, kSubIndex, &tables);
    if (clips != ExpectedEntries(db)) {
      s.SkipWithError("the storing floor could not read the file");
      break;
    }
    benchmark::ClobberMemory();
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
  const int64_t heap_before = HeapInUse();
  std::optional<TableAllocations> allocations;
  if (counted) allocations.emplace();
  if (refresh) {
    exports::LoadDBNoReLoad(*state, db.camera, kSubIndex, kVideo);
  } else {
    exports::LoadDB(*state, db.camera, kSubIndex, kVideo);
  }
  const int64_t counted_bytes = counted ? allocations->bytes() : 0;
  allocations.reset();
  const int64_t heap_after = HeapInUse();
  const int32_t entries = Entries(*state, db.camera);
  if (entries != ExpectedEntries(db)) return {0, 0};
  return {entries, counted ? counted_bytes : heap_after - heap_before};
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

// The targets, at 1,000,000 records: the lock held during each load within
// 1.20 times the storing floor P, each load within 1.25 times P, and at
// least 10 times faster than the naive loader; the tables' memory within
// 130 bytes per clip on a 64-bit build (112 on a 32-bit one) at every size;
// a 4,000,000-record load within 4.2 times the 1,000,000-record one.
constexpr int32_t kTargetRecords = 1000000;
constexpr int32_t kLinearRecords = 4000000;
constexpr double kLoadLimit = 1.25;
constexpr double kLockLimit = 1.20;
constexpr double kNaiveFactor = 10.0;
constexpr double kBytesPerClipLimit = sizeof(void*) == 8 ? 130.0 : 112.0;
constexpr double kLinearLimit = 4.2;

// The table of figures, then each target with its figure and whether it is
// met; answers the exit status. Figures missing from the run (a filter, an
// error) print as "-", and their targets as not met.
int PrintTable(const MedianReporter& reporter, const std::vector<BenchDatabase>& databases,
               std::ostream& out) {
  auto ms = [&](const char* name, int32_t records) {
    return reporter.Milliseconds(name, std::to_string(records));
  };
  auto counter = [&](const char* name, int32_t records, const char* counter_name) {
    return reporter.Counter(name, std::to_string(records), counter_name);
  };

  out << "\nMedians of " << kRepetitions << " repetitions; times in milliseconds.\n\n";
  out << "| Records | Measurement | Time | x F | x P | x naive | Lock held | Lock x P |\n";
  out << "|---:|---|---:|---:|---:|---:|---:|---:|\n";
  for (const BenchDatabase& db : databases) {
    const std::optional<double> floor = ms(kFloor, db.records);
    const std::optional<double> storing = ms(kStoringFloor, db.records);
    const std::optional<double> naive = ms(kNaive, db.records);
    const struct {
      const char* name;
      const char* label;
      bool load;
    } rows[] = {{kFloor, "F: the file read in the loads' 256 KiB blocks, Status touched", false},
                {kStoringFloor, "P: F's read and the tables' bytes stored", false},
                {kNaive, "naive loader", false},
                {kFull, "full load (ReLoadDB + LoadDB)", true},
                {kRefresh, "refresh load (LoadDBNoReLoad)", true}};
    for (const auto& row : rows) {
      const std::optional<double> time = ms(row.name, db.records);
      if (!time && row.name == kNaive && db.records > kMaxNaiveRecords) continue;
      const std::optional<double> lock =
          row.load ? counter(row.name, db.records, "lock_ms") : std::nullopt;
      out << "| " << Thousands(db.records) << " | " << row.label << " | " << Fixed(time, 2) << " | "
          << Fixed(Ratio(time, floor), 2) << " | " << Fixed(Ratio(time, storing), 2) << " | "
          << Fixed(Ratio(time, naive), 3) << " | " << (row.load ? Fixed(lock, 2) : "") << " | "
          << (row.load ? Fixed(Ratio(lock, storing), 2) : "") << " |\n";
    }
  }

  out << "\n| Records | Clips | Bytes per clip, full load | Bytes per clip, refresh load |"
         " Heap per clip, full load |\n";
  out << "|---:|---:|---:|---:|---:|\n";
  for (const BenchDatabase& db : databases) {
    out << "| " << Thousands(db.records) << " | " << Thousands(ExpectedEntries(db)) << " | "
        << Fixed(counter(kMemory, db.records, "full_bytes_per_clip"), 1) << " | "
        << Fixed(counter(kMemory, db.records, "refresh_bytes_per_clip"), 1) << " | "
        << Fixed(counter(kMemory, db.records, "full_heap_per_clip"), 1) << " |\n";
  }
  out << "\nBytes per clip: what the record arrays asked their allocator for, "
         "divided by the clips loaded. Heap per clip: the growth of the C library's heap, "
         "its own overhead included. P stores "
      << StoredBytesPerClip() << " bytes per clip.\n";

  Targets targets(out);
  bool has_target_size = false;
  bool has_linear_size = false;
  for (const BenchDatabase& db : databases) {
    has_target_size = has_target_size || db.records == kTargetRecords;
    has_linear_size = has_linear_size || db.records == kLinearRecords;
  }
  if (has_target_size) {
    const int32_t n = kTargetRecords;
    const std::string size = Thousands(n);
    const std::optional<double> storing = ms(kStoringFloor, n);
    targets.AtMost("lock held, full load " + size + " x P",
                   Ratio(counter(kFull, n, "lock_ms"), storing), kLockLimit);
    targets.AtMost("lock held, refresh load " + size + " x P",
                   Ratio(counter(kRefresh, n, "lock_ms"), storing), kLockLimit);
    targets.AtMost("full load " + size + " x P", Ratio(ms(kFull, n), storing), kLoadLimit);
    targets.AtMost("refresh load " + size + " x P", Ratio(ms(kRefresh, n), storing), kLoadLimit);
    targets.AtLeast("naive / full load " + size, Ratio(ms(kNaive, n), ms(kFull, n)), kNaiveFactor);
    targets.AtLeast("naive / refresh load " + size, Ratio(ms(kNaive, n), ms(kRefresh, n)),
                    kNaiveFactor);
  }
  for (const BenchDatabase& db : databases) {
    const std::string size = Thousands(db.records);
    targets.AtMost("bytes per clip, full load " + size,
                   counter(kMemory, db.records, "full_bytes_per_clip"), kBytesPerClipLimit);
    targets.AtMost("bytes per clip, refresh load " + size,
                   counter(kMemory, db.records, "refresh_bytes_per_clip"), kBytesPerClipLimit);
  }
  if (has_target_size && has_linear_size) {
    const std::string ratio = Thousands(kLinearRecords) + " / " + Thousands(kTargetRecords);
    targets.AtMost("full load " + ratio,
                   Ratio(ms(kFull, kLinearRecords), ms(kFull, kTargetRecords)), kLinearLimit);
    targets.AtMost("refresh load " + ratio,
                   Ratio(ms(kRefresh, kLinearRecords), ms(kRefresh, kTargetRecords)), kLinearLimit);
  }
  const int status = targets.ExitStatus();
  if (has_target_size && has_linear_size) {
    out << "For reference, F " << Thousands(kLinearRecords) << " / " << Thousands(kTargetRecords)
        << ": " << Fixed(Ratio(ms(kFloor, kLinearRecords), ms(kFloor, kTargetRecords)), 2)
        << ", P: "
        << Fixed(Ratio(ms(kStoringFloor, kLinearRecords), ms(kStoringFloor, kTargetRecords)), 2)
        << "\n";
  }
  return status;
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
  if (!InitializeInterleaved(argc, argv)) return 2;

  BenchRun run;
  g_run = &run;
  if (!run.folder.ok()) {
    std::cerr << "cannot create the benchmark's temporary folder\n";
    return 2;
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
      return 2;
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
    add(kStoringFloor, [db](benchmark::State& s) { RunStoringFloor(s, db); });
    if (db.records <= kMaxNaiveRecords) {
      add(kNaive, [db](benchmark::State& s) { RunNaive(s, db); });
    }
    add(kFull, [db](benchmark::State& s) { RunFull(s, db); });
    add(kRefresh, [db](benchmark::State& s) { RunRefresh(s, db); });
    benchmark::RegisterBenchmark(kMemory, [db](benchmark::State& s) { RunMemory(s, db); })
        ->Arg(db.records)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int status = PrintTable(reporter, run.databases, std::cout);
  benchmark::Shutdown();
  run.state.reset();
  g_run = nullptr;
  return status;
}

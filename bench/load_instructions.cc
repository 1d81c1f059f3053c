// The driver of the instruction count of a full load: writes a database of
// RECORDS records (default 200,000) as the load benchmark does, loads it
// once so that the slot holds entries as a client's does, then runs LOADS
// full loads (ReLoadDB then LoadDB, default 4) inside MeasuredFullLoads,
// the one function that bench/load_instructions.py has callgrind count.
// Prints "clips C loads L" for the count's division. Exits 2 when it
// could not run.
//
//   torvane_load_instructions [RECORDS [LOADS]]
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/library_state.h"
#include "bench_database.h"
#include "exports/camera_calls.h"
#include "platform/platform.h"
#include "support/started_library.h"
#include "timed_platform.h"

namespace torvane::bench {

// Not inline, and not in an unnamed namespace, so that callgrind finds it
// by the name the script gives: what it counts is exactly these loads.
[[gnu::noinline]] void MeasuredFullLoads(app::LibraryState& state, int32_t camera, int loads) {
  for (int i = 0; i < loads; ++i) {
    exports::ReLoadDB(state, camera, kSubIndex);
    exports::LoadDB(state, camera, kSubIndex, kVideo);
  }
}

namespace {

constexpr int32_t kDefaultRecords = 200000;
constexpr int kDefaultLoads = 4;
// Clear of the cameras the test programs use, as the load benchmark.
constexpr int32_t kCamera = 59;

int Run(int32_t records, int loads) {
  BenchFolder folder;
  if (!folder.ok()) {
    std::cerr << "cannot create the benchmark's temporary folder\n";
    return 2;
  }
  folder.RemoveOnSignals();
  const BenchDatabase db = folder.WriteDatabase(kCamera, records);
  if (db.path.empty()) {
    std::cerr << "cannot write the database of " << records << " records\n";
    return 2;
  }
  TimedPlatform platform(platform::Platform::Default(), kDatabaseDirectory);
  auto state = std::make_unique<testing::StartedLibrary>(platform);
  exports::LoadDB(*state, db.camera, kSubIndex, kVideo);
  MeasuredFullLoads(*state, db.camera, loads);
  const int32_t slot = state->slots().SlotIndex(db.camera, kSubIndex, kVideo);
  const int32_t clips = slot < 0 ? 0 : state->slots().tables(slot).names->GetSize();
  if (clips != (records + 1) / 2) {
    std::cerr << "the load delivered " << clips << " clips, not " << (records + 1) / 2 << "\n";
    return 2;
  }
  std::cout << "clips " << clips << " loads " << loads << "\n";
  return 0;
}

}  // namespace
}  // namespace torvane::bench

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  const long loads = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (argc > 3 || (argc > 1 && (records <= 0 || records > 10000000)) ||
      (argc > 2 && (loads <= 0 || loads > 100))) {
    std::cerr << "usage: torvane_load_instructions [RECORDS [LOADS]]\n";
    return 2;
  }
  return torvane::bench::Run(
      argc > 1 ? static_cast<int32_t>(records) : torvane::bench::kDefaultRecords,
      argc > 2 ? static_cast<int>(loads) : torvane::bench::kDefaultLoads);
}

// Database files: the input describes the database files of one set-up
// (database_input.h), which are expanded into a memory platform and loaded
// through the camera calls: attached (with the header check and repair),
// loaded in full and as a refresh, marked for reload and loaded again, for
// three video sub-indices of one file, two audio databases and a backup
// beside the program, while a second thread may take the same database
// locks. Every load must deliver exactly the clips that the file's records
// describe (worked out here from the bytes, independently of the block
// reader), in six tables of one length; the library may touch a database
// file only under its lock and write nothing but a whole header: a fresh
// one into an empty file or the input's with its record counts repaired,
// and nothing at all to a file the format's 32-bit offsets cannot describe.
//
// TORVANE_FUZZ_STATS=1 makes the target count, and print at exit, the loads
// that crossed a block of the read pass and the files of 4 GiB or more.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library_state.h"
#include "config/locations.h"
#include "dbfile/db_format.h"
#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "fuzz/database_input.h"
#include "fuzz/database_model.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/memory_platform.h"
#include "loading/read_pass.h"
#include "platform/platform.h"
#include "slots/slot_registry.h"
#include "support/started_library.h"
#include "torvane/torvane.h"

namespace torvane::fuzz {
namespace {

constexpr int32_t kVideo = 1;
constexpr int32_t kAudio = slots::kAudioKind;
constexpr uint64_t kFormatLimit = uint64_t{1} << 32;

// Which slots are loaded from which file. The first slot of a file goes
// through every load; the others of the same file through a full load and
// a refresh, which is where their sub-index matters.
struct SlotUse {
  int file;  // kDatabaseFiles index
  int32_t camera;
  int32_t sub;
  int32_t kind;
  bool every_load;
};
const SlotUse kSlotUses[] = {
    {0, 0, 0, kVideo, true},  {0, 0, 1, kVideo, false},
    {0, 0, 2, kVideo, false}, {1, 0, 0, kAudio, true},
    {2, 0, 1, kAudio, true},  {3, 1, 0, kVideo, true},  // the backup, beside the program
};
constexpr int kBackupFile = 3;

// What TORVANE_FUZZ_STATS counts.
struct Stats {
  std::atomic<uint64_t> inputs{0};
  std::atomic<uint64_t> loads_past_a_block{0};    // full loads of more records than a block
  std::atomic<uint64_t> entries_past_a_block{0};  // entries delivered from a second block or later
  std::atomic<uint64_t> files_of_4_gib{0};        // files of 4 GiB or more attached
  std::atomic<uint64_t> loads_of_4_gib{0};        // and loaded
  std::atomic<uint64_t> entries_near_4_gib{0};    // entries from the last MiB below 4 GiB
};
Stats stats;
bool counting = false;

// --- One run of the camera calls ------------------------------------------

class Run {
 public:
  Run(app::LibraryState& state, MemoryPlatform& platform) : state_(state), platform_(platform) {}

  // The loads of one slot: full, refresh twice, full again after a reload
  // mark (or a full load and a refresh only).
  void LoadSlot(const SlotUse& use, const MemoryFile& file) {
    const bool audio = use.kind == kAudio;
    // Only a missing database file refuses a load.
    TORVANE_FUZZ_CHECK(Call(exports::LoadDB(state_, use.camera, use.sub, use.kind)));
    const slots::SlotTables tables = Tables(use);
    const std::vector<Entry> full = Delivered(tables);
    TORVANE_FUZZ_CHECK(full == Described(file, use.sub, audio, Load::kFull));
    Count(file, full);

    TORVANE_FUZZ_CHECK(Call(exports::LoadDBNoReLoad(state_, use.camera, use.sub, use.kind)));
    const std::vector<Entry> refreshed = Delivered(tables);
    TORVANE_FUZZ_CHECK(refreshed == Pruned(Described(file, use.sub, audio, Load::kRefresh)));
    if (!use.every_load) return;
    // An unchanged file refreshes to the same tables.
    TORVANE_FUZZ_CHECK(Call(exports::LoadDBNoReLoad(state_, use.camera, use.sub, use.kind)));
    TORVANE_FUZZ_CHECK(Delivered(tables) == refreshed);

    if (audio) {
      // ReLoadDB marks video slots only. A refresh that kept entries leaves
      // the slot loaded, and LoadDB keeps it; one that kept none leaves it
      // unloaded, and LoadDB reads the file in full again.
      TORVANE_FUZZ_CHECK(Call(exports::LoadDB(state_, use.camera, use.sub, use.kind)));
      TORVANE_FUZZ_CHECK(Delivered(tables) == (refreshed.empty() ? full : refreshed));
      return;
    }
    TORVANE_FUZZ_CHECK(Call(exports::ReLoadDB(state_, use.camera, use.sub)));
    TORVANE_FUZZ_CHECK(tables.names->GetSize() == 0);
    TORVANE_FUZZ_CHECK(Call(exports::LoadDB(state_, use.camera, use.sub, use.kind)));
    TORVANE_FUZZ_CHECK(Delivered(tables) == full);
  }

  // A file too long to read in full here: the slot is only made, which
  // checks (and may repair) its header.
  void AttachSlot(const SlotUse& use) {
    TORVANE_FUZZ_CHECK(
        state_.slots().CreateSlot(use.camera, use.sub, use.kind, state_.database_mode()) >= 0);
    TORVANE_FUZZ_CHECK(platform_.LevelsHeldByThisThread() == 0);
  }

  void RefuseSlot(const SlotUse& use) {
    TORVANE_FUZZ_CHECK(!Call(exports::LoadDB(state_, use.camera, use.sub, use.kind)));
    TORVANE_FUZZ_CHECK(!Call(exports::LoadDBNoReLoad(state_, use.camera, use.sub, use.kind)));
  }

 private:
  // A call's answer, after checking that it left no lock level held.
  bool Call(bool answer) {
    TORVANE_FUZZ_CHECK(platform_.LevelsHeldByThisThread() == 0);
    return answer;
  }

  slots::SlotTables Tables(const SlotUse& use) {
    slots::SlotRegistry& registry = state_.slots();
    const int32_t slot = registry.SlotIndex(use.camera, use.sub, use.kind);
    TORVANE_FUZZ_CHECK(slot >= 0 && slot < registry.slot_count());
    const slots::SlotTables tables = registry.tables(slot);
    if (use.kind != kAudio) {
      // GetDBArray hands out the very tables the loads fill.
      slots::SlotTables handed{};
      TORVANE_FUZZ_CHECK(exports::GetDBArray(state_, use.camera, use.sub, &handed));
      TORVANE_FUZZ_CHECK(handed.names == tables.names && handed.kinds == tables.kinds &&
                         handed.starts == tables.starts && handed.ends == tables.ends &&
                         handed.offsets == tables.offsets && handed.paths == tables.paths);
    }
    return tables;
  }

  // Without the leading entries whose clip file cannot be found from here.
  std::vector<Entry> Pruned(std::vector<Entry> entries) {
    size_t missing = 0;
    while (missing < entries.size()) {
      const std::string found =
          state_.locations().ResolveRecordingPath(entries[missing].path, state_.database_mode());
      if (!found.empty() && platform_.FindFirstExists(found)) break;
      ++missing;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(missing));
    return entries;
  }

  void Count(const MemoryFile& file, const std::vector<Entry>& entries) {
    if (!counting) return;
    uint8_t header[dbfile::kHeaderSize];
    file.Read(0, header, sizeof(header));
    const uint64_t first = FirstRecordOffset(dbfile::DecodeHeader(header).data_offset);
    const uint64_t second_block =
        first + uint64_t{loading::kPassBlockRecords} * dbfile::kRecordSize;
    if (ReadableLength(file.length(), static_cast<uint32_t>(first)) > second_block) {
      ++stats.loads_past_a_block;
    }
    if (file.length() >= kFormatLimit) ++stats.loads_of_4_gib;
    for (const Entry& entry : entries) {
      if (entry.offset >= second_block) ++stats.entries_past_a_block;
      if (entry.offset >= kFormatLimit - (1u << 20)) ++stats.entries_near_4_gib;
    }
  }

  app::LibraryState& state_;
  MemoryPlatform& platform_;
};

// --- The second thread ----------------------------------------------------

// Takes the database locks in the input's order, holding each for a few
// yields; a step marked kAbandon ends its hold without releasing the lock.
class Contention {
 public:
  Contention(MemoryPlatform& platform, const std::vector<ContentionStep>& steps) {
    if (steps.empty()) return;
    thread_ = std::thread([&platform, steps] {
      for (const ContentionStep& step : steps) {
        std::unique_ptr<MemoryPlatform::Contender> lock =
            platform.ContendFor(kLockNames[(step.lock & 0x7f) % kLocks]);
        if (!lock->Take()) continue;
        for (int i = 0; i < step.yields; ++i) std::this_thread::yield();
        if ((step.lock & kAbandon) != 0) {
          lock->Abandon();
        } else {
          lock->Give();
        }
      }
    });
  }
  ~Contention() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

void PrintStats() {
  std::fprintf(stderr,
               "fuzz_database: %llu inputs; %llu loads of files longer than a block, %llu "
               "entries from a second block or later; %llu files of 4 GiB or more attached, %llu "
               "loaded, %llu entries from the last MiB below 4 GiB\n",
               static_cast<unsigned long long>(stats.inputs.load()),
               static_cast<unsigned long long>(stats.loads_past_a_block.load()),
               static_cast<unsigned long long>(stats.entries_past_a_block.load()),
               static_cast<unsigned long long>(stats.files_of_4_gib.load()),
               static_cast<unsigned long long>(stats.loads_of_4_gib.load()),
               static_cast<unsigned long long>(stats.entries_near_4_gib.load()));
}

void RunInput(const Input& input) {
  MemoryPlatform platform(platform::Platform::Default(), kDom, kExecutable);
  ExpandedFile files[kFiles];
  ExpandInput(input, &platform, files);
  {
    testing::StartedLibrary state(platform);
    Contention contention(platform, (input.flags & kContention) != 0
                                        ? input.contention
                                        : std::vector<ContentionStep>());
    Run run(state, platform);
    for (const SlotUse& use : kSlotUses) {
      if (use.file == kBackupFile) exports::SeLogMode(state, config::kBesideProgramMode);
      const ExpandedFile& file = files[use.file];
      if (counting && file.present && file.length >= kFormatLimit) ++stats.files_of_4_gib;
      if (!file.present) {
        run.RefuseSlot(use);
      } else if (file.scanned > kMaxScanned) {
        run.AttachSlot(use);
      } else {
        run.LoadSlot(use, *platform.FindDatabase(kDatabaseFiles[use.file].path));
      }
    }
    state.application().ExitInstance();
  }
  for (const WriteRecord& write : platform.writes()) {
    TORVANE_FUZZ_CHECK(write.offset == 0 && write.size == dbfile::kHeaderSize);
  }
  for (int i = 0; i < kFiles; ++i) {
    if (files[i].present) {
      CheckFileAfterLoads(files[i], *platform.FindDatabase(kDatabaseFiles[i].path));
    }
  }
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("TORVANE_FUZZ_STATS");
  torvane::fuzz::counting = wanted != nullptr && wanted[0] != '\0' && wanted[0] != '0';
  if (torvane::fuzz::counting) std::atexit(torvane::fuzz::PrintStats);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = torvane::fuzz;
  if (fuzz::counting) ++fuzz::stats.inputs;
  fuzz::RunInput(fuzz::ParseInput(data, size));
  return 0;
}

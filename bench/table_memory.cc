// The memory of the loaded tables per clip on the 32-bit Windows build, which
// the load benchmark (native only) cannot measure: writes a database of
// RECORDS records (default 1,000,000) like the load benchmark's (records of
// sub-indices 0 and 1 in turn, one second apart, every clip in one folder of
// 40 characters) into a fresh folder of the temporary folder, loads it into
// the empty tables of a fresh library state through a full load counted
// through the record arrays' allocator, prints the bytes per clip with the
// target and its verdict, and deletes the folder. Exits 1 when the target
// is missed, 2 when it could not run. (A refresh load would prune every
// clip, whose files are not there; natively both loads allocate the same.)
//
//   torvane_table_memory.exe [RECORDS]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/library_state.h"
#include "bench_database.h"
#include "exports/camera_calls.h"
#include "platform/platform.h"
#include "support/profile_platform.h"
#include "support/started_library.h"
#include "table_allocations.h"

namespace torvane::bench {
namespace {

constexpr int32_t kDefaultRecords = 1000000;
// Cam60.db: clear of the cameras the test programs use.
constexpr int32_t kCamera = 59;
constexpr double kBytesPerClipLimit = sizeof(void*) == 8 ? 130.0 : 112.0;

// A fresh folder in the temporary folder, deleted with the database in it.
class Folder {
 public:
  Folder() {
    char temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length > MAX_PATH) return;
    const std::string path =
        std::string(temp) + "torvane-table-memory-" + std::to_string(::GetCurrentProcessId());
    if (::CreateDirectoryA(path.c_str(), nullptr)) path_ = path;
  }
  ~Folder() {
    if (path_.empty()) return;
    ::DeleteFileA(Database().c_str());
    ::RemoveDirectoryA(path_.c_str());
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool ok() const { return !path_.empty(); }
  // The database directory, as "DOM" gives it.
  std::string Directory() const { return path_ + "\\"; }
  std::string Database() const { return Directory() + "Cam" + std::to_string(kCamera + 1) + ".db"; }

 private:
  std::string path_;
};

bool WriteDatabase(const std::string& path, int32_t records) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  DatabaseContent content;
  content.records = records;
  const bool ok = EncodeDatabase(content, [file](const uint8_t* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
  });
  return std::fclose(file) == 0 && ok;
}

// The bytes per clip of a full load into empty tables, or a negative figure
// when the load delivered the wrong number of clips.
double BytesPerClip(platform::Platform& platform, int32_t records) {
  auto state = std::make_unique<testing::StartedLibrary>(platform);
  if (state->slots().CreateSlot(kCamera, kSubIndex, kVideo, state->database_mode()) < 0) {
    return -1;
  }
  int64_t bytes = 0;
  {
    TableAllocations allocations;
    exports::LoadDB(*state, kCamera, kSubIndex, kVideo);
    bytes = allocations.bytes();
  }
  const int32_t slot = state->slots().SlotIndex(kCamera, kSubIndex, kVideo);
  const int32_t clips = slot < 0 ? 0 : state->slots().tables(slot).names->GetSize();
  if (clips == 0 || clips != (records + 1) / 2) return -1;
  return static_cast<double>(bytes) / clips;
}

int Run(int32_t records) {
  Folder folder;
  if (!folder.ok() || !WriteDatabase(folder.Database(), records)) {
    std::fprintf(stderr, "cannot write the database of %d records\n", records);
    return 2;
  }
  testing::ProfilePlatform platform(platform::Platform::Default());
  platform.set_dom(folder.Directory());
  const double bytes_per_clip = BytesPerClip(platform, records);
  if (bytes_per_clip < 0) {
    std::fprintf(stderr, "the load of %s delivered the wrong number of clips\n",
                 folder.Database().c_str());
    return 2;
  }
  const int bits = static_cast<int>(sizeof(void*) * 8);
  std::printf("%d-bit build, %d records, %d clips: %.1f bytes per clip (full load)\n", bits,
              records, (records + 1) / 2, bytes_per_clip);
  const bool met = bytes_per_clip <= kBytesPerClipLimit;
  std::printf(
      "\nTargets:\n- bytes per clip on the %d-bit build, full load, at most %.2f: %.2f, %s\n", bits,
      kBytesPerClipLimit, bytes_per_clip, met ? "met" : "NOT MET");
  std::printf(met ? "All 1 targets met.\n" : "1 of 1 targets NOT MET.\n");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace torvane::bench

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (argc > 2 || (argc > 1 && (records <= 0 || records > 10000000))) {
    std::fprintf(stderr, "usage: torvane_table_memory [RECORDS]\n");
    return 2;
  }
  return torvane::bench::Run(argc > 1 ? static_cast<int32_t>(records)
                                      : torvane::bench::kDefaultRecords);
}

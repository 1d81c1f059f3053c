// The databases the benchmarks load, generated once per run in a temporary
// folder that drive D: stands for, and deleted with it: video databases,
// each clip one second after the one before, every clip of a database in one
// folder of 40 characters, their records of sub-indices 0 and 1 in turn
// unless a benchmark asks otherwise.
#ifndef TORVANE_BENCH_BENCH_DATABASE_H_
#define TORVANE_BENCH_BENCH_DATABASE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvane::bench {

// The folder every record names (40 characters).
inline constexpr char kClipDirectory[] = "D:\\Recordings\\Camera003\\2024-01-02\\Clips";
// The database directory, as "DOM" gives it.
inline constexpr char kDatabaseDirectory[] = "D:\\";
// What the benchmarks load: the video clips of sub-index 0 (LoadDB's
// sub-index and kind).
inline constexpr int32_t kSubIndex = 0;
inline constexpr int32_t kVideo = 1;

struct BenchDatabase {
  int32_t camera = 0;   // the database is Cam<camera + 1>.db
  int32_t records = 0;  // record places, all live
  uint32_t length = 0;  // bytes
  std::string path;     // Windows form, on drive D:
};

// What a generated database holds: records `first` to first + records - 1
// (by RecordStamp), each a clip in `clip_directory` (Windows form, on
// drive D:), of sub-indices 0 and 1 in turn or all of sub-index 0.
struct DatabaseContent {
  int32_t first = 0;
  int32_t records = 0;
  bool alternate_sub_indices = true;
  std::string clip_directory = kClipDirectory;
};

// Hands the bytes of a database holding `content` to `write`, in order and
// in pieces of at most 4,096 records: a header (RecordCount and LiveCount the
// records, the newest stamp, Written set, DataOffset 32) and the records,
// all live, of FileType 0. False when a write failed.
bool EncodeDatabase(const DatabaseContent& content,
                    const std::function<bool(const uint8_t*, size_t)>& write);

// A temporary folder on the host that drive D: stands for while it exists
// (TORVANE_DRIVE_D). Destruction deletes everything written into it.
class BenchFolder {
 public:
  BenchFolder();
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  bool ok() const { return !host_.empty(); }

  // From now on an interrupt or a termination signal deletes what has been
  // written so far before the process ends. For one folder at a time.
  void RemoveOnSignals();

  // Writes Cam<camera + 1>.db with `records` records of sub-indices 0 and 1
  // in turn, in kClipDirectory, and creates the clip file of the first
  // sub-index 0 record. Empty path on failure.
  BenchDatabase WriteDatabase(int32_t camera, int32_t records);
  // Writes Cam<camera + 1>.db with `content` (header and records fsynced,
  // so no write-back runs during the measurements) and makes its clip
  // folder; no clip file. Empty path on failure.
  BenchDatabase WriteDatabase(int32_t camera, const DatabaseContent& content);
  // Creates the (empty) clip files of records first to first + count - 1 in
  // `clip_directory`, which WriteDatabase has made. False on failure.
  bool MakeClipFiles(const std::string& clip_directory, int32_t first, int32_t count);

  // The host path of a Windows-form path on drive D:.
  std::string HostPath(const std::string& windows_path) const;

 private:
  bool MakeFolders(const std::string& windows_folder);
  // `flat`: a folder whose files are not remembered one by one; it is
  // emptied before it is removed.
  void Remember(const std::string& host_path, bool flat = false);

  struct Written {
    std::string path;
    bool flat;
  };
  std::string host_;              // the folder itself
  std::vector<Written> written_;  // files and folders, in creation order
};

// The path of record `index`'s clip file in `clip_directory`, Windows form.
std::string ClipPath(const std::string& clip_directory, int32_t index);

// The stamp of record `index`: one second per record from 2 January 2024,
// 00:00:00, with milliseconds whose last two digits are not all zero, so that
// the refresh load's cut stamp differs from the stored one.
std::string RecordStamp(int32_t index);

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_BENCH_DATABASE_H_

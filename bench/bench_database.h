// The databases the benchmarks load, generated once per run in a temporary
// folder that drive D: stands for, and deleted with it: video databases whose
// records alternate between sub-indices 0 and 1, each clip one second after
// the one before, every clip in one folder of 40 characters.
#ifndef TORVANE_BENCH_BENCH_DATABASE_H_
#define TORVANE_BENCH_BENCH_DATABASE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::bench {

// The folder every record names (40 characters).
inline constexpr char kClipDirectory[] = "D:\\Recordings\\Camera003\\2024-01-02\\Clips";
// The database directory, as "DOM" gives it.
inline constexpr char kDatabaseDirectory[] = "D:\\";

struct BenchDatabase {
  int32_t camera = 0;   // the database is Cam<camera + 1>.db
  int32_t records = 0;  // record places, all live
  uint32_t length = 0;  // bytes
  std::string path;     // Windows form, on drive D:
};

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

  // Writes Cam<camera + 1>.db with `records` records (header and records
  // fsynced, so no write-back runs during the measurements) and creates the
  // clip file of the first sub-index 0 record. Empty path on failure.
  BenchDatabase WriteDatabase(int32_t camera, int32_t records);

 private:
  std::string HostPath(const std::string& windows_path) const;
  void Remember(const std::string& host_path);

  std::string host_;                  // the folder itself
  std::vector<std::string> written_;  // files and folders, in creation order
};

// The stamp of record `index`: one second per record from 2 January 2024,
// 00:00:00, with milliseconds whose last two digits are not all zero, so that
// the refresh load's cut stamp differs from the stored one.
std::string RecordStamp(int32_t index);

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_BENCH_DATABASE_H_

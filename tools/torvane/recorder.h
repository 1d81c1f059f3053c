// Writes a database file the way the recorder does: every change under the
// file's database lock, a clip's record first and the header after it.
#ifndef TORVANE_TOOLS_TORVANE_RECORDER_H_
#define TORVANE_TOOLS_TORVANE_RECORDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "platform/platform.h"

namespace torvane::tool {

// The location part of every lock name the recorder takes.
inline constexpr char kLocalLocation[] = "local";

class Recorder {
 public:
  // `host_path` names the database file for creating it, `path` in the
  // Windows form the platform takes; `lock_name` is its database lock.
  Recorder(platform::Platform& platform, std::string host_path, std::string path,
           std::string lock_name);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // Creates or opens the database lock. False with a message on failure.
  bool Open(std::string* error);

  // Appends one clip: creates the file if it is missing (a header with
  // Written 1 and DataOffset 32), writes the record at the place after the
  // last record, then the header with RecordCount and LiveCount one higher,
  // Written 1 and LatestStamp raised to the clip's stamp unless it holds a
  // later one. Records past RecordCount that a writer left without their
  // header are kept and counted; a partial record at the end is
  // overwritten. `*index` (when not null) receives the record's place.
  bool Append(const dbfile::DBRecord& record, int32_t* index, std::string* error);
  // Writes the first `bytes` (1 to 351) of a record where the next record
  // goes and leaves the header alone: an append cut short.
  bool AppendPartial(const dbfile::DBRecord& record, uint32_t bytes, std::string* error);
  // Sets Status 0 on the first live record of `sub_index` whose stamp is
  // `stamp`, in place, and lowers LiveCount. `*found` tells whether there
  // was one; false only for a file error or a damaged file.
  bool Remove(const std::string& stamp, uint8_t sub_index, bool* found, std::string* error);
  // Remove for a clip whose place is known: record `index` only, without
  // looking at the others. `*found` is false when that record is not a live
  // clip of `sub_index` with `stamp` (another writer removed it).
  bool RemoveAt(int32_t index, const std::string& stamp, uint8_t sub_index, bool* found,
                std::string* error);

  // What Check found.
  struct CheckResult {
    bool missing = false;               // there is no database file
    uint32_t length = 0;                // of the file
    dbfile::DBHeader header;            // as read (zero-filled beyond a short file)
    int32_t records = 0;                // whole record places from DataOffset on
    int32_t live = 0;                   // of them, with Status not 0
    uint32_t trailing = 0;              // bytes after the last whole record
    std::string newest;                 // the greatest Stamp of any record, "" for none
    std::vector<std::string> problems;  // empty: consistent
  };
  // Reads the whole file under the lock, as the recorder checks a database
  // before it trusts it: the length fits RecordCount whole records,
  // LiveCount counts the live ones and LatestStamp is not older than any
  // record. A file of 0 bytes is an empty database. False only for a file
  // error; `result->problems` tells what does not match.
  bool Check(CheckResult* result, std::string* error);
  // The header's LatestStamp, "" when it holds none. A missing file is not
  // created and gives "".
  bool LatestStamp(std::string* stamp, std::string* error);

 private:
  class Session;

  platform::Platform& platform_;
  std::string host_path_;
  std::string path_;
  std::string lock_name_;
  std::unique_ptr<dbfile::DBLock> lock_;
  bool told_waiting_ = false;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_RECORDER_H_

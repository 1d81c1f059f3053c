// Writes a database file the way the recorder does: every change under the
// file's database lock, a clip's record first and the header after it. A
// change whose write fails is undone before the lock is given back, so that
// a full disk leaves the file as it was.
#ifndef TORVANE_TOOLS_TORVANE_RECORDER_RECORDER_H_
#define TORVANE_TOOLS_TORVANE_RECORDER_RECORDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "platform/platform.h"

namespace torvane::tool {

class Recorder {
 public:
  // `host_path` names the database file for creating it, `path` in the
  // Windows form the platform takes; `lock_name` is its database lock.
  Recorder(platform::Platform& platform, std::string host_path, std::string path,
           std::string lock_name);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // Creates or opens the database lock. False with a message on failure,
  // which says why.
  bool Open(std::string* error);

  // Appends one clip: creates the file if it is missing (a header with
  // Written 1 and DataOffset 32), writes the record at the place after the
  // last record, then the header with RecordCount and LiveCount one higher,
  // Written 1 and LatestStamp raised to the clip's stamp unless it holds a
  // later one. Records past RecordCount that a writer left without their
  // header are kept and counted; a partial record at the end is
  // overwritten. `*index` (when not null) receives the record's place.
  // False with a message when the clip was not appended; a write that
  // failed is undone first: the file is cut back to its length before the
  // append (removed when the append created it) and every byte it
  // overwrote is put back, so no part of the record stays.
  bool Append(const dbfile::DBRecord& record, int32_t* index, std::string* error);
  // Writes the first `bytes` (1 to 351) of a record where the next record
  // goes and leaves the header alone: an append cut short.
  bool AppendPartial(const dbfile::DBRecord& record, uint32_t bytes, std::string* error);
  // Sets Status 0 on the first live record of `sub_index` whose stamp is
  // `stamp`, in place, and lowers LiveCount. `*found` tells whether there
  // was one; false only for a file error (the record then stays live) or a
  // damaged file.
  bool Remove(const std::string& stamp, uint8_t sub_index, bool* found, std::string* error);
  // Remove for a clip whose place is known: record `index` only, without
  // looking at the others. `*found` is false when that record is not a live
  // clip of `sub_index` with `stamp` (another writer removed it).
  bool RemoveAt(int32_t index, const std::string& stamp, uint8_t sub_index, bool* found,
                std::string* error);

  // What the recorder does when it starts: brings a header that a write cut
  // short left out of step with its records up to date (RecordCount up to
  // the whole records, LiveCount to the live ones, LatestStamp up to the
  // newest record's stamp), writing nothing when it is. `*newest` receives the
  // stamp the next clip must follow: the later of LatestStamp and the
  // newest record's, "" when there is none. A missing file is not created
  // and gives "". False with a message for a file error or a damaged
  // header, which is left as it is.
  bool Recover(std::string* newest, std::string* error);

 private:
  class Session;

  // What the whole records of a file hold.
  struct RecordSurvey {
    int32_t records = 0;    // whole record places from DataOffset on
    int32_t live = 0;       // of them, with Status not 0
    uint32_t trailing = 0;  // bytes after the last whole record
    std::string newest;     // the greatest Stamp of any record, "" for none
  };

  platform::Platform& platform_;
  std::string host_path_;
  std::string path_;
  std::string lock_name_;
  std::unique_ptr<dbfile::DBLock> lock_;
  bool told_waiting_ = false;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_RECORDER_RECORDER_H_

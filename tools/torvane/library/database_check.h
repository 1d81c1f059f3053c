// A read-only diagnosis of one database file through the library's format
// code: its size, header and records, and one verdict. Nothing is written and
// no header is repaired; the file is opened read-only and read under its
// database lock, as the library reads it, so that an append of the recorder
// is never seen half done. `torvane check` prints it; `list` and `exec` use
// it to say why a load delivered less than the file holds, and `record
// --check` runs the same diagnosis.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHECK_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHECK_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dbfile/db_format.h"
#include "platform/platform.h"

namespace torvane::tool {

enum class Verdict {
  kConsistent,     // the header describes the file and its records
  kEmpty,          // 0 bytes: no header yet, which the library writes
  kHeaderBehind,   // whole records beyond RecordCount: the library repairs the header
  kHeaderAhead,    // RecordCount beyond the records: the library repairs the header
  kCountsBehind,   // LiveCount below the live records, or LatestStamp older than the
                   // newest: a write cut short leaves them, the recorder's next append
                   // brings them up to date
  kCountsAhead,    // LiveCount above the live records but not above the records: a
                   // removal cut short between its record and its header leaves it,
                   // the recorder's next append counts it again
  kCountsDamaged,  // LiveCount below 0 or above the records, as the library's repair
                   // of the header leaves it: no crash leaves that, nothing repairs it
  kPartialRecord,  // the length does not fit whole records
  kDataOffsetBeyondEnd,
  kDataOffsetInsideHeader,
  kShorterThanHeader,  // 1 to 31 bytes: not a database
  kTooLarge,           // 4 GiB or more: outside the format
  kNotAFile,           // a folder or a special file of the database's name; `reason`
                       // says which
  kUnreadable,         // cannot be opened or read; `reason` says why
  kMissing,
};

// The verdict as one word for JSON: "consistent", "header-behind", ...
const char* VerdictCode(Verdict verdict);
// True for the verdicts of a database that holds what the library reads
// from it: consistent, and empty.
bool IsSound(Verdict verdict);
// True when the library's loads deliver less than the file holds or clips
// it does not hold: unreadable, not a database, a damaged header or a
// partial record. A header behind or ahead of its file, and counts that
// disagree with the records, are repaired or do not matter to the loads.
bool IsDamaged(Verdict verdict);

// How much of the file the diagnosis reads.
enum class Depth {
  kHeader,   // the length and the header: enough for the verdict, bar the counts
  kRecords,  // every record as well: counts, sub-indices, stamps, every verdict
};

struct DatabaseReport {
  std::string path;  // Windows form, as the library names the file
  Verdict verdict = Verdict::kMissing;
  std::string reason;  // kUnreadable: the system's reason ("Permission denied");
                       // kNotAFile: what is there ("a socket")
  // kUnreadable while the records were read: the first byte that could not
  // be read, and the whole records read before it.
  bool records_cut = false;
  uint64_t cut_offset = 0;
  int64_t records_before_cut = 0;
  uint64_t size = 0;
  bool has_header = false;  // the file holds a whole header
  dbfile::DBHeader header;
  std::string latest_stamp;  // the header's LatestStamp as text
  std::string lock_note;     // why the file was read without its lock, or ""

  // Depth::kRecords only.
  bool scanned = false;
  int64_t records = 0;           // whole records from DataOffset on
  uint32_t trailing = 0;         // bytes after the last whole record
  int64_t live = 0;              // records whose Status is not 0
  std::vector<int> sub_indices;  // of the live records, ascending
  std::string first_stamp;       // of the first live record, in file order
  std::string last_stamp;        // of the last live record
  std::string newest_stamp;      // the greatest Stamp of any record that is a time
  // The records whose Stamp is no time (not 17 digits), and the first of
  // them in file order: never taken for the first, last or newest stamp.
  int64_t untimed = 0;
  std::string first_untimed;
  // The removed clips (records whose Status is 0) as sub-index and stamp,
  // in file order: what the loads never hand out.
  std::vector<std::pair<int, std::string>> removed_clips;

  int64_t removed() const { return records - live; }
};

// Diagnoses the database file at `path` (Windows form). `lock_name` is its
// database lock ("" reads without it). Waits for a lock held by another
// program, saying so on standard error once when `tell_waiting`.
DatabaseReport DiagnoseDatabase(platform::Platform& platform, const std::string& path,
                                const std::string& lock_name, Depth depth, bool tell_waiting);

// The verdict in words, with what it rests on: "consistent",
// "header behind its file: RecordCount 5, 7 whole records (the library
// repairs it at its next load)", "unreadable: Permission denied", ...
std::string VerdictText(const DatabaseReport& report);

// The sub-indices of the live records among the whole records of the
// database at `path`, ascending: those of DiagnoseDatabase's records pass,
// read in the same way but without decoding the records. Empty when there
// are none or the file cannot be read.
std::vector<int> LiveSubIndices(platform::Platform& platform, const std::string& path,
                                const std::string& lock_name);

// The path of the clip of the first live record of `sub_index` among the
// whole records, as the library builds it, or "" when there is none or the
// file cannot be read.
std::string FirstClipPath(platform::Platform& platform, const std::string& path,
                          const std::string& lock_name, int sub_index, bool audio);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHECK_H_

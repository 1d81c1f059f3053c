#include "library/database_check.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <memory>

#include "clips/stamp.h"
#include "dbfile/db_file.h"
#include "dbfile/db_lock.h"
#include "host/host.h"
#include "output/messages.h"
#include "platform/platform.h"

namespace torvane::tool {

namespace {

using dbfile::kHeaderSize;
using dbfile::kRecordSize;
using platform::Status;

// How long the lock is waited for before the tool says that it waits.
constexpr uint32_t kPatience = 2000;
// Records read at a time: one read per record would hold the lock for long
// on a big database.
constexpr uint32_t kChunkRecords = 744;
// The format's offsets and lengths are unsigned 32-bit.
constexpr uint64_t kFormatLimit = uint64_t{1} << 32;

std::string StampField(const dbfile::DBHeader& header) {
  const char* text = header.latest_stamp;
  return std::string(text, std::find(text, text + dbfile::kHeaderLatestStampWidth, '\0'));
}

// The database file held open read-only, under its lock when it has one.
class DatabaseReader {
 public:
  DatabaseReader(platform::Platform& platform, std::string path, std::string lock_name)
      : platform_(platform), path_(std::move(path)), lock_name_(std::move(lock_name)) {}
  DatabaseReader(const DatabaseReader&) = delete;
  DatabaseReader& operator=(const DatabaseReader&) = delete;
  ~DatabaseReader() {
    file_.reset();
    if (locked_) lock_->Unlock();
  }

  // Takes the lock, opens the file and reads what there is of the header.
  // Sets the file-level verdicts on `report`; true when records may follow.
  bool Open(bool tell_waiting, DatabaseReport* report) {
    report->path = path_;
    uint32_t size32 = 0;
    // A special file may answer as missing to the size: what stands there
    // is looked at first.
    const std::string host_path = platform::Platform::Default().HostPath(path_);
    const std::string kind = host_path.empty() ? std::string() : NotAFileKind(host_path);
    if (!kind.empty()) {
      report->verdict = Verdict::kNotAFile;
      report->reason = kind;
      return false;
    }
    if (platform_.FileSize(path_, &size32) == Status::kNotFound) {
      report->verdict = Verdict::kMissing;
      return false;
    }
    TakeLock(tell_waiting, report);
    Status status = platform_.OpenFile(path_, platform::OpenMode::kRead, &file_);
    if (status == Status::kOk) status = file_->Length(&report->size);
    if (status != Status::kOk) {
      report->verdict = status == Status::kNotFound ? Verdict::kMissing : Verdict::kUnreadable;
      report->reason = PlatformErrorReason(status);
      return false;
    }
    if (report->size == 0) {
      report->verdict = Verdict::kEmpty;
      return false;
    }
    if (report->size >= kFormatLimit) {
      report->verdict = Verdict::kTooLarge;
      return false;
    }
    if (report->size < kHeaderSize) {
      report->verdict = Verdict::kShorterThanHeader;
      return false;
    }
    uint8_t bytes[kHeaderSize];
    uint32_t got = 0;
    if (!ReadAt(0, bytes, kHeaderSize, report, &got)) return false;
    report->has_header = true;
    report->header = dbfile::DecodeHeader(bytes);
    report->latest_stamp = StampField(report->header);
    return true;
  }

  // Reads `size` bytes from `offset` into `buffer`. False when they cannot
  // all be read; `*got` is what arrived before the failure.
  bool ReadAt(uint32_t offset, uint8_t* buffer, uint32_t size, DatabaseReport* report,
              uint32_t* got) {
    *got = 0;
    const Status status = file_->ReadAt(offset, buffer, size, got);
    if (status != Status::kOk || *got != size) {
      report->verdict = Verdict::kUnreadable;
      // A read that ends early met no error of the system's.
      report->reason = status != Status::kOk ? PlatformErrorReason(status) : "the file ended early";
      return false;
    }
    return true;
  }

 private:
  // A lock that cannot be created or taken leaves the file to be read
  // without it, and the report says so.
  void TakeLock(bool tell_waiting, DatabaseReport* report) {
    if (lock_name_.empty()) return;
    lock_ = dbfile::DBLock::Create(platform_, lock_name_);
    if (lock_ == nullptr) {
      const std::string why = platform_.NamedMutexProblem();
      report->lock_note = "read without its database lock \"" + lock_name_ +
                          "\", which cannot be created" + (why.empty() ? "" : ": " + why);
      return;
    }
    locked_ = lock_->Lock(kPatience);
    if (!locked_) {
      if (tell_waiting) {
        ReportError("", "waiting for the database lock \"" + lock_name_ + "\" of " + path_ +
                            ", held by another program");
      }
      locked_ = lock_->Lock(platform::kInfiniteWait);
    }
    if (!locked_) {
      report->lock_note =
          "read without its database lock \"" + lock_name_ + "\", which cannot be taken";
    }
  }

  platform::Platform& platform_;
  std::string path_;
  std::string lock_name_;
  std::unique_ptr<dbfile::DBLock> lock_;
  bool locked_ = false;
  std::unique_ptr<platform::File> file_;
};

// The verdict of the length against the header, before any record is read.
void JudgeLayout(DatabaseReport* report) {
  const dbfile::DBHeader& header = report->header;
  if (header.data_offset < kHeaderSize) {
    report->verdict = Verdict::kDataOffsetInsideHeader;
    return;
  }
  dbfile::RecordsOfFile found;
  if (!dbfile::CountRecords(report->size, header.data_offset, &found)) {
    report->verdict = Verdict::kDataOffsetBeyondEnd;
    return;
  }
  report->records = static_cast<int64_t>(found.records);
  report->trailing = found.trailing;
  if (report->trailing != 0) {
    report->verdict = Verdict::kPartialRecord;
  } else if (header.record_count < report->records) {
    report->verdict = Verdict::kHeaderBehind;
  } else if (header.record_count > report->records) {
    report->verdict = Verdict::kHeaderAhead;
  } else {
    report->verdict = Verdict::kConsistent;
  }
}

// Calls `visit` with the bytes of each whole record in file order, until it
// answers false. False when a read failed (the report says why).
template <typename Visit>
bool ForEachRecord(DatabaseReader& reader, DatabaseReport* report, Visit visit) {
  std::unique_ptr<dbfile::RecordBytes[]> buffer(new dbfile::RecordBytes[kChunkRecords]);
  for (int64_t first = 0; first < report->records; first += kChunkRecords) {
    const uint32_t count =
        static_cast<uint32_t>(std::min<int64_t>(kChunkRecords, report->records - first));
    const uint32_t offset = report->header.data_offset + static_cast<uint32_t>(first) * kRecordSize;
    uint32_t got = 0;
    if (!reader.ReadAt(offset, buffer[0], count * kRecordSize, report, &got)) {
      // Where the reading stopped, to the byte the system could tell.
      report->records_cut = true;
      report->cut_offset = uint64_t{offset} + got;
      report->records_before_cut = first + got / kRecordSize;
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (!visit(buffer[i])) return true;
    }
  }
  return true;
}

// Counts the records and names what they hold.
bool ScanRecords(DatabaseReader& reader, DatabaseReport* report) {
  std::bitset<256> subs;
  const bool read = ForEachRecord(reader, report, [&](const dbfile::RecordBytes& bytes) {
    const dbfile::DBRecord record = dbfile::DecodeRecord(bytes);
    int64_t time = 0;
    const bool timed = clips::ParseStamp(record.stamp, &time);
    if (!timed && report->untimed++ == 0) report->first_untimed = record.stamp;
    if (timed && record.stamp > report->newest_stamp) report->newest_stamp = record.stamp;
    if (record.status == 0) {
      report->removed_clips.emplace_back(record.sub_index, record.stamp);
      return true;
    }
    ++report->live;
    subs.set(record.sub_index);
    if (timed && report->first_stamp.empty()) report->first_stamp = record.stamp;
    if (timed) report->last_stamp = record.stamp;
    return true;
  });
  if (!read) return false;
  for (size_t sub = 0; sub < subs.size(); ++sub) {
    if (subs.test(sub)) report->sub_indices.push_back(static_cast<int>(sub));
  }
  report->scanned = true;
  return true;
}

// The header's counts that disagree with the records, and what the records
// hold: "LiveCount 9, 3 records live; LatestStamp (none), newest record ...".
std::string CountsDetail(const DatabaseReport& report) {
  std::string text;
  if (report.header.live_count != report.live) {
    text = "LiveCount " + std::to_string(report.header.live_count) + ", " +
           std::to_string(report.live) + " records live";
  }
  if (report.latest_stamp < report.newest_stamp) {
    text += (text.empty() ? "" : "; ") + std::string("LatestStamp ") +
            (report.latest_stamp.empty() ? std::string("(none)") : report.latest_stamp) +
            ", newest record " + report.newest_stamp;
  }
  return text;
}

// The records whose stamps are no time, when there are any: "; 2 records
// whose stamps are no time, the first 2024X301120000000".
std::string UntimedDetail(const DatabaseReport& report) {
  if (report.untimed == 0) return std::string();
  return "; " + std::to_string(report.untimed) + " record" + (report.untimed == 1 ? "" : "s") +
         " whose stamp" + (report.untimed == 1 ? " is" : "s are") + " no time, the first " +
         report.first_untimed;
}

// The verdict of the counts against the records, as the library leaves
// the header: its repair of a header behind or ahead of its file sets
// RecordCount to the whole records and cuts a LiveCount above them, and
// touches nothing else. A LiveCount still below 0 or above the records is
// damage no crash leaves; one above the live records is what a removal
// killed between its record and its header leaves, and one below them or
// an old LatestStamp what an append killed halfway leaves.
void JudgeCounts(Verdict layout, DatabaseReport* report) {
  if (layout != Verdict::kConsistent && layout != Verdict::kHeaderBehind &&
      layout != Verdict::kHeaderAhead) {
    return;
  }
  int64_t live_count = report->header.live_count;
  if (layout != Verdict::kConsistent) live_count = std::min(live_count, report->records);
  if (live_count < 0 || live_count > report->records) {
    report->verdict = Verdict::kCountsDamaged;
  } else if (layout != Verdict::kConsistent) {
    return;  // the repair of the header is what the file needs first
  } else if (live_count > report->live) {
    report->verdict = Verdict::kCountsAhead;
  } else if (live_count < report->live || report->latest_stamp < report->newest_stamp) {
    report->verdict = Verdict::kCountsBehind;
  }
}

// Whether the records can be read at all after JudgeLayout.
bool RecordsReadable(Verdict verdict) {
  return verdict != Verdict::kDataOffsetInsideHeader && verdict != Verdict::kDataOffsetBeyondEnd;
}

}  // namespace

const char* VerdictCode(Verdict verdict) {
  switch (verdict) {
    case Verdict::kConsistent:
      return "consistent";
    case Verdict::kEmpty:
      return "empty";
    case Verdict::kHeaderBehind:
      return "header-behind";
    case Verdict::kHeaderAhead:
      return "header-ahead";
    case Verdict::kCountsBehind:
      return "counts-behind";
    case Verdict::kCountsAhead:
      return "counts-ahead";
    case Verdict::kCountsDamaged:
      return "counts-damaged";
    case Verdict::kPartialRecord:
      return "partial-record";
    case Verdict::kDataOffsetBeyondEnd:
      return "data-offset-beyond-end";
    case Verdict::kDataOffsetInsideHeader:
      return "data-offset-inside-header";
    case Verdict::kShorterThanHeader:
      return "shorter-than-header";
    case Verdict::kTooLarge:
      return "too-large";
    case Verdict::kNotAFile:
      return "not-a-file";
    case Verdict::kUnreadable:
      return "unreadable";
    case Verdict::kMissing:
      break;
  }
  return "missing";
}

bool IsSound(Verdict verdict) {
  return verdict == Verdict::kConsistent || verdict == Verdict::kEmpty;
}

bool IsDamaged(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPartialRecord:
    case Verdict::kDataOffsetBeyondEnd:
    case Verdict::kDataOffsetInsideHeader:
    case Verdict::kShorterThanHeader:
    case Verdict::kTooLarge:
    case Verdict::kNotAFile:
    case Verdict::kUnreadable:
      return true;
    default:
      return false;
  }
}

DatabaseReport DiagnoseDatabase(platform::Platform& platform, const std::string& path,
                                const std::string& lock_name, Depth depth, bool tell_waiting) {
  DatabaseReport report;
  DatabaseReader reader(platform, path, lock_name);
  if (!reader.Open(tell_waiting, &report)) return report;
  JudgeLayout(&report);
  if (depth == Depth::kHeader || !RecordsReadable(report.verdict)) return report;
  const Verdict layout = report.verdict;
  if (!ScanRecords(reader, &report)) return report;
  JudgeCounts(layout, &report);
  return report;
}

std::string VerdictText(const DatabaseReport& report) {
  const dbfile::DBHeader& header = report.header;
  const std::string records =
      std::to_string(report.records) + " whole record" + (report.records == 1 ? "" : "s");
  switch (report.verdict) {
    case Verdict::kConsistent:
      return report.untimed == 0 ? "consistent" : "consistent" + UntimedDetail(report);
    case Verdict::kEmpty:
      return "empty: no header yet (the library writes one at its first load)";
    case Verdict::kHeaderBehind:
      return "header behind its file: RecordCount " + std::to_string(header.record_count) + ", " +
             records + " (the library repairs the header at its next load)";
    case Verdict::kHeaderAhead:
      return "header ahead of its file: RecordCount " + std::to_string(header.record_count) + ", " +
             records + " (the library repairs the header at its next load)";
    case Verdict::kCountsBehind:
      return "counts behind the records (repairable): " + CountsDetail(report) +
             UntimedDetail(report);
    case Verdict::kCountsAhead:
      return "LiveCount ahead of the records, as a removal cut short leaves it (the recorder's "
             "next append counts it again): " +
             CountsDetail(report) + UntimedDetail(report);
    case Verdict::kCountsDamaged:
      return "LiveCount does not fit the records: " + CountsDetail(report) + UntimedDetail(report);
    case Verdict::kPartialRecord:
      return "partial record at the end: " + std::to_string(report.trailing) + " of " +
             std::to_string(kRecordSize) + " bytes after " + records;
    case Verdict::kDataOffsetBeyondEnd:
      return "DataOffset " + std::to_string(header.data_offset) +
             " beyond the end of the file: no record can be read";
    case Verdict::kDataOffsetInsideHeader:
      return "DataOffset " + std::to_string(header.data_offset) + " inside the header";
    case Verdict::kShorterThanHeader:
      return "not a database: " + std::to_string(report.size) + " bytes, shorter than a header (" +
             std::to_string(kHeaderSize) + " bytes)";
    case Verdict::kTooLarge:
      return "too large: " + std::to_string(report.size) +
             " bytes, beyond the 4 GiB the format can address";
    case Verdict::kNotAFile:
      return "not a database: " + report.reason;
    case Verdict::kUnreadable:
      if (report.records_cut) {
        return "unreadable after " + std::to_string(report.records_before_cut) + " whole record" +
               (report.records_before_cut == 1 ? "" : "s") + ", at offset " +
               std::to_string(report.cut_offset) + ": " + report.reason;
      }
      return "unreadable: " + report.reason;
    case Verdict::kMissing:
      break;
  }
  return "missing";
}

std::vector<int> LiveSubIndices(platform::Platform& platform, const std::string& path,
                                const std::string& lock_name) {
  DatabaseReport report;
  DatabaseReader reader(platform, path, lock_name);
  if (!reader.Open(false, &report)) return {};
  JudgeLayout(&report);
  if (!RecordsReadable(report.verdict)) return {};
  std::bitset<256> subs;
  // A read that fails leaves the sub-indices found before it.
  (void)ForEachRecord(reader, &report, [&](const dbfile::RecordBytes& bytes) {
    if (dbfile::RecordStatus(bytes) != 0) subs.set(dbfile::RecordSubIndex(bytes));
    return true;
  });
  std::vector<int> sub_indices;
  for (size_t sub = 0; sub < subs.size(); ++sub) {
    if (subs.test(sub)) sub_indices.push_back(static_cast<int>(sub));
  }
  return sub_indices;
}

std::string FirstClipPath(platform::Platform& platform, const std::string& path,
                          const std::string& lock_name, int sub_index, bool audio) {
  DatabaseReport report;
  DatabaseReader reader(platform, path, lock_name);
  if (!reader.Open(false, &report)) return std::string();
  JudgeLayout(&report);
  if (!RecordsReadable(report.verdict)) return std::string();
  std::string clip_path;
  // A read that fails leaves no path, which is the answer for it.
  (void)ForEachRecord(reader, &report, [&](const dbfile::RecordBytes& bytes) {
    dbfile::RecordClip clip;
    if (!dbfile::SelectClip(bytes, sub_index, audio, &clip)) return true;
    clip_path.assign(dbfile::kMaxClipPathLength, '\0');
    clip.WritePath(&clip_path[0]);
    clip_path.resize(clip.path_length());
    return false;
  });
  return clip_path;
}

}  // namespace torvane::tool

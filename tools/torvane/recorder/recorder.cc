#include "recorder/recorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "clips/stamp.h"
#include "dbfile/db_names.h"
#include "host/host.h"

namespace torvane::tool {

namespace {

using dbfile::CountRecords;
using dbfile::DBHeader;
using dbfile::DBRecord;
using dbfile::kHeaderSize;
using dbfile::kRecordSize;
using dbfile::RecordsOfFile;

// How long the lock is waited for before the tool says that it waits.
constexpr uint32_t kPatience = 2000;
// Records read at once when every record is read: one read per record
// would hold the lock for long on a big database.
constexpr int32_t kRecordsPerRead = 256;
// The first offset that the format's 32-bit offsets cannot name.
constexpr uint64_t kFormatLimit = uint64_t{1} << 32;

// The header's LatestStamp as text: up to its first zero byte.
std::string StampText(const DBHeader& header) {
  size_t length = 0;
  while (length < dbfile::kHeaderLatestStampWidth && header.latest_stamp[length] != '\0') {
    ++length;
  }
  return std::string(header.latest_stamp, length);
}

// The header's LatestStamp when it holds a stamp, else "".
std::string LatestStampOf(const DBHeader& header) {
  const std::string text = StampText(header);
  return clips::IsStampShaped(text) && text != dbfile::kEmptyTimeStamp ? text : std::string();
}

void SetLatestStamp(const std::string& stamp, DBHeader* header) {
  std::memset(header->latest_stamp, 0, sizeof(header->latest_stamp));
  std::memcpy(header->latest_stamp, stamp.data(),
              std::min(stamp.size(), sizeof(header->latest_stamp) - 1));
}

// ": " and why the latest creation of, or wait on, a database lock failed,
// as the platform found it in the lock's object; "" when it found nothing.
std::string LockProblem(platform::Platform& platform) {
  const std::string reason = platform.NamedMutexProblem();
  return reason.empty() ? std::string() : ": " + reason;
}

bool SameHeader(const DBHeader& a, const DBHeader& b) {
  uint8_t a_bytes[kHeaderSize];
  uint8_t b_bytes[kHeaderSize];
  dbfile::EncodeHeader(a, a_bytes);
  dbfile::EncodeHeader(b, b_bytes);
  return std::memcmp(a_bytes, b_bytes, kHeaderSize) == 0;
}

}  // namespace

// One hold of the database lock with the file open read/write: the header
// read and checked, and every write of the hold recorded, so that a hold
// that fails part way puts the file back as it found it.
class Recorder::Session {
 public:
  explicit Session(Recorder& recorder) : recorder_(recorder) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // A hold that was neither committed nor aborted is undone.
  ~Session() {
    if (locked_) Abort(nullptr);
  }

  // Takes the lock and opens the file, creating it first when `create`.
  // `*missing` (when not null) tells a file that does not exist; the lock
  // is then released and the answer is true.
  bool Begin(bool create, bool* missing, std::string* error) {
    if (!TakeLock(error)) return false;
    const std::string& host_path = recorder_.host_path_;
    if (create && !PathExists(host_path)) {
      if (!CreateFileIfMissing(host_path)) {
        *error = "cannot create " + host_path + ": " + LastErrorReason();
        return Abort(error);
      }
      created_ = true;
    }
    platform::Status status =
        recorder_.platform_.OpenFile(recorder_.path_, platform::OpenMode::kReadWrite, &file_);
    if (status == platform::Status::kNotFound && missing != nullptr) {
      *missing = true;
      Commit(nullptr);
      return true;
    }
    if (status != platform::Status::kOk) {
      *error = "cannot open " + host_path + ": " + PlatformErrorReason(status);
      return Abort(error);
    }
    status = file_->Length(&length_);
    if (status != platform::Status::kOk) {
      *error = "cannot measure " + host_path + ": " + PlatformErrorReason(status);
      return Abort(error);
    }
    length_at_begin_ = length_;
    if (length_ >= kFormatLimit) {
      *error = host_path + " is 4 GiB or longer, beyond the database format; not writing";
      return Abort(error);
    }
    if (length_ == 0) {
      // A new database, as the library also starts one: Written 1, the
      // records right after the header.
      header_ = DBHeader();
      header_.written = 1;
      if (!WriteHeader(error)) return Abort(error);
      length_ = kHeaderSize;
    } else if (!ReadHeader(error)) {
      return Abort(error);
    }
    return true;
  }

  uint64_t length() const { return length_; }
  DBHeader& header() { return header_; }

  // The file offset of record `index`, which lies below 4 GiB.
  uint32_t RecordOffset(int32_t index) const {
    return static_cast<uint32_t>(header_.data_offset +
                                 uint64_t{static_cast<uint32_t>(index)} * kRecordSize);
  }

  // The whole records from DataOffset on that lie below 4 GiB.
  int32_t WholeRecords() const {
    RecordsOfFile found;
    if (!CountRecords(std::min(length_, kFormatLimit), header_.data_offset, &found)) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(found.records, INT32_MAX));
  }

  // Brings RecordCount up to the whole records the file holds (a writer
  // that appended without its header), counting the live ones among them.
  bool AdoptTrailingRecords(std::string* error) {
    const int32_t whole = WholeRecords();
    if (header_.record_count >= whole) return true;
    const int32_t first = header_.record_count;
    return VisitRecords(
        first, whole - first,
        [this](int32_t, const DBRecord& record) {
          ++header_.record_count;
          if (record.status != 0) ++header_.live_count;
          return true;
        },
        error);
  }

  // Reads every whole record.
  bool Survey(RecordSurvey* survey, std::string* error) {
    *survey = RecordSurvey();
    survey->records = WholeRecords();
    if (length_ < kFormatLimit && header_.data_offset <= length_) {
      survey->trailing = static_cast<uint32_t>((length_ - header_.data_offset) % kRecordSize);
    }
    return VisitRecords(
        0, survey->records,
        [survey](int32_t, const DBRecord& record) {
          if (record.status != 0) ++survey->live;
          if (clips::IsStampShaped(record.stamp) && record.stamp > survey->newest) {
            survey->newest = record.stamp;
          }
          return true;
        },
        error);
  }

  // The place of the first live record of `sub_index` with `stamp` among
  // the RecordCount records, or -1.
  bool FindLive(const std::string& stamp, uint8_t sub_index, int32_t* index, std::string* error) {
    *index = -1;
    return VisitRecords(
        0, header_.record_count,
        [&](int32_t i, const DBRecord& record) {
          if (record.status == 0 || record.sub_index != sub_index || record.stamp != stamp) {
            return true;
          }
          *index = i;
          return false;
        },
        error);
  }

  // Marks record `index` empty when it is a live clip of `sub_index` with
  // `stamp`, then lowers LiveCount, and ends the hold: the write sequence of
  // both removals. `*found` tells whether it was such a clip.
  bool RemoveRecord(int32_t index, const std::string& stamp, uint8_t sub_index, bool* found,
                    std::string* error) {
    DBRecord record;
    const auto keep = [&record](int32_t, const DBRecord& read) {
      record = read;
      return true;
    };
    if (!VisitRecords(index, 1, keep, error)) {
      return Abort(error);
    }
    if (record.status == 0 || record.sub_index != sub_index || record.stamp != stamp) {
      return Commit(error);
    }
    const uint8_t empty = 0;
    if (!WriteAt(RecordOffset(index) + dbfile::kRecordStatusOffset, &empty, 1, error)) {
      return Abort(error);
    }
    if (header_.live_count > 0) --header_.live_count;
    if (!WriteHeader(error)) return Abort(error);
    *found = true;
    return Commit(error);
  }

  // Writes `size` bytes at `offset`, first keeping what they overwrite.
  bool WriteAt(uint32_t offset, const uint8_t* bytes, uint32_t size, std::string* error) {
    if (offset < length_at_begin_) {
      Undo undo;
      undo.offset = offset;
      undo.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, length_at_begin_ - offset)));
      std::string reason;
      if (!ReadAt(offset, undo.bytes.data(), static_cast<uint32_t>(undo.bytes.size()), &reason)) {
        *error = "cannot read " + recorder_.host_path_ + " before writing it: " + reason;
        return false;
      }
      undo_.push_back(std::move(undo));
    }
    wrote_ = true;
    platform::Status status = file_->Seek(offset);
    if (status == platform::Status::kOk) status = file_->Write(bytes, size);
    if (status != platform::Status::kOk) {
      *error = "cannot write " + recorder_.host_path_ + ": " + PlatformErrorReason(status);
      return false;
    }
    return true;
  }

  bool WriteHeader(std::string* error) {
    uint8_t bytes[kHeaderSize];
    dbfile::EncodeHeader(header_, bytes);
    return WriteAt(0, bytes, kHeaderSize, error);
  }

  // Ends the hold, keeping what was written: closes the file and releases
  // the lock. A close that fails may lose what was written, so it is
  // reported when `error` is not null.
  bool Commit(std::string* error) {
    bool ok = true;
    if (file_ != nullptr) {
      const platform::Status status = file_->Close();
      if (status != platform::Status::kOk) {
        ok = false;
        if (error != nullptr) {
          *error = "cannot close " + recorder_.host_path_ + ": " + PlatformErrorReason(status);
        }
      }
      file_.reset();
    }
    Unlock();
    return ok;
  }

  // Ends the hold after a failure, undoing its writes first: the bytes they
  // overwrote are put back and the file is cut back to the length it had
  // (removed when Begin made it). Answers false; when something cannot be
  // undone, `error` (when not null) says so as well.
  bool Abort(std::string* error) {
    std::string failure;
    if (file_ != nullptr) {
      for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
        platform::Status status = file_->Seek(undo->offset);
        if (status == platform::Status::kOk) {
          status = file_->Write(undo->bytes.data(), static_cast<uint32_t>(undo->bytes.size()));
        }
        if (status != platform::Status::kOk) {
          failure = "the bytes at offset " + std::to_string(undo->offset) +
                    " cannot be put back: " + PlatformErrorReason(status);
        }
      }
      static_cast<void>(file_->Close());  // what it loses is cut below
      file_.reset();
    }
    if (created_) {
      if (!RemoveFile(recorder_.host_path_)) {
        failure = "the file cannot be removed: " + LastErrorReason();
      }
    } else if (wrote_ && !CutFile(recorder_.host_path_, length_at_begin_)) {
      failure = "the file cannot be cut back to " + std::to_string(length_at_begin_) +
                " bytes: " + LastErrorReason();
    }
    Unlock();
    if (error != nullptr && !failure.empty()) *error += "; undoing the change failed: " + failure;
    return false;
  }

 private:
  // What a write overwrote.
  struct Undo {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
  };

  bool TakeLock(std::string* error) {
    // The recorder, or a load, may hold the lock for a while; say what the
    // tool waits for rather than hang without a word.
    bool locked = recorder_.lock_->Lock(kPatience);
    if (!locked) {
      if (!recorder_.told_waiting_) {
        std::string line = "torvane record: waiting for the database lock \"" +
                           recorder_.lock_name_ + "\", held by another program\n";
        std::fputs(line.c_str(), stderr);
        recorder_.told_waiting_ = true;
      }
      locked = recorder_.lock_->Lock(platform::kInfiniteWait);
    }
    if (!locked) {
      *error = "cannot take the database lock \"" + recorder_.lock_name_ + "\"" +
               LockProblem(recorder_.platform_);
      return false;
    }
    locked_ = true;
    return true;
  }

  void Unlock() {
    if (!locked_) return;
    recorder_.lock_->Unlock();
    locked_ = false;
  }

  // Reads exactly `size` bytes at `offset`; false with the reason when it
  // cannot.
  bool ReadAt(uint32_t offset, uint8_t* bytes, uint32_t size, std::string* reason) {
    uint32_t got = 0;
    platform::Status status = file_->Seek(offset);
    if (status == platform::Status::kOk) status = file_->Read(bytes, size, &got);
    if (status != platform::Status::kOk) {
      *reason = PlatformErrorReason(status);
      return false;
    }
    if (got != size) {
      *reason = "the file ended early";
      return false;
    }
    return true;
  }

  // Calls `visit(index, record)` for `count` records from record `first`
  // on, in file order, until it answers false. REQUIRES: the records lie
  // below 4 GiB.
  template <typename Visit>
  bool VisitRecords(int32_t first, int32_t count, Visit visit, std::string* error) {
    std::unique_ptr<dbfile::RecordBytes[]> records(new dbfile::RecordBytes[kRecordsPerRead]);
    for (int32_t done = 0; done < count;) {
      const int32_t chunk = std::min(kRecordsPerRead, count - done);
      const int32_t index = first + done;
      std::string reason;
      if (!ReadAt(RecordOffset(index), records[0], static_cast<uint32_t>(chunk) * kRecordSize,
                  &reason)) {
        *error = "cannot read record " + std::to_string(index) + " of " + recorder_.host_path_ +
                 ": " + reason;
        return false;
      }
      for (int32_t i = 0; i < chunk; ++i) {
        if (!visit(index + i, dbfile::DecodeRecord(records[i]))) {
          return true;
        }
      }
      done += chunk;
    }
    return true;
  }

  bool ReadHeader(std::string* error) {
    uint8_t bytes[kHeaderSize] = {};
    if (length_ < kHeaderSize) {
      *error = recorder_.host_path_ + " is shorter than a database header; not writing";
      return false;
    }
    std::string reason;
    if (!ReadAt(0, bytes, kHeaderSize, &reason)) {
      *error = "cannot read the header of " + recorder_.host_path_ + ": " + reason;
      return false;
    }
    header_ = dbfile::DecodeHeader(bytes);
    // Writing on top of a header that does not describe the file would bury
    // records, so such a file is left as it is.
    uint64_t records_end = uint64_t{header_.data_offset} +
                           uint64_t{static_cast<uint32_t>(header_.record_count)} * kRecordSize;
    if (header_.record_count < 0 || header_.live_count < 0 ||
        header_.live_count > header_.record_count || header_.data_offset < kHeaderSize ||
        records_end > length_) {
      *error = "the header of " + recorder_.host_path_ + " is damaged (" +
               std::to_string(header_.record_count) + " records, " +
               std::to_string(header_.live_count) + " live, data at " +
               std::to_string(header_.data_offset) + ", file of " + std::to_string(length_) +
               " bytes); not writing";
      return false;
    }
    return true;
  }

  Recorder& recorder_;
  bool locked_ = false;
  std::unique_ptr<platform::File> file_;
  uint64_t length_ = 0;
  DBHeader header_;
  // For undoing the hold's writes.
  bool created_ = false;  // Begin made the file
  uint64_t length_at_begin_ = 0;
  bool wrote_ = false;
  std::vector<Undo> undo_;
};

Recorder::Recorder(platform::Platform& platform, std::string host_path, std::string path,
                   std::string lock_name)
    : platform_(platform),
      host_path_(std::move(host_path)),
      path_(std::move(path)),
      lock_name_(std::move(lock_name)) {}

Recorder::~Recorder() = default;

bool Recorder::Open(std::string* error) {
  lock_ = dbfile::DBLock::Create(platform_, lock_name_);
  if (lock_ == nullptr) {
    *error = "cannot create the database lock \"" + lock_name_ + "\"" + LockProblem(platform_);
    return false;
  }
  return true;
}

bool Recorder::Append(const DBRecord& record, int32_t* index, std::string* error) {
  Session session(*this);
  if (!session.Begin(true, nullptr, error)) return false;
  if (!session.AdoptTrailingRecords(error)) return session.Abort(error);
  DBHeader& header = session.header();
  if (header.record_count == INT32_MAX ||
      uint64_t{session.RecordOffset(header.record_count)} + kRecordSize > UINT32_MAX) {
    *error = host_path_ + " is full";
    return session.Abort(error);
  }
  const int32_t place = header.record_count;
  uint8_t bytes[kRecordSize];
  dbfile::EncodeRecord(record, bytes);
  if (!session.WriteAt(session.RecordOffset(place), bytes, kRecordSize, error)) {
    return session.Abort(error);
  }
  ++header.record_count;
  ++header.live_count;
  header.written = 1;
  if (LatestStampOf(header) < record.stamp) SetLatestStamp(record.stamp, &header);
  if (!session.WriteHeader(error)) return session.Abort(error);
  if (index != nullptr) *index = place;
  return session.Commit(error);
}

bool Recorder::AppendPartial(const DBRecord& record, uint32_t bytes, std::string* error) {
  Session session(*this);
  if (!session.Begin(true, nullptr, error)) return false;
  if (!session.AdoptTrailingRecords(error)) return session.Abort(error);
  uint8_t encoded[kRecordSize];
  dbfile::EncodeRecord(record, encoded);
  if (!session.WriteAt(session.RecordOffset(session.header().record_count), encoded, bytes,
                       error)) {
    return session.Abort(error);
  }
  return session.Commit(error);
}

bool Recorder::Remove(const std::string& stamp, uint8_t sub_index, bool* found,
                      std::string* error) {
  *found = false;
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) return true;
  int32_t index = -1;
  if (!session.FindLive(stamp, sub_index, &index, error)) return session.Abort(error);
  if (index < 0) return session.Commit(error);
  return session.RemoveRecord(index, stamp, sub_index, found, error);
}

bool Recorder::RemoveAt(int32_t index, const std::string& stamp, uint8_t sub_index, bool* found,
                        std::string* error) {
  *found = false;
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) return true;
  if (index < 0 || index >= session.header().record_count) return session.Commit(error);
  return session.RemoveRecord(index, stamp, sub_index, found, error);
}

bool Recorder::Recover(std::string* newest, std::string* error) {
  newest->clear();
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) return true;
  RecordSurvey survey;
  if (!session.Survey(&survey, error)) return session.Abort(error);
  DBHeader& header = session.header();
  const DBHeader before = header;
  header.record_count = std::max(header.record_count, survey.records);
  // Counted again in both directions: a removal killed between its record
  // and its header leaves LiveCount one above the live records.
  header.live_count = survey.live;
  const std::string latest = LatestStampOf(header);
  if (latest < survey.newest) SetLatestStamp(survey.newest, &header);
  *newest = std::max(latest, survey.newest);
  if (!SameHeader(header, before) && !session.WriteHeader(error)) return session.Abort(error);
  return session.Commit(error);
}

}  // namespace torvane::tool

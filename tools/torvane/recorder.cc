/*
 * Appends, removes and checks fixed-size records in a database file shared with other programs
 * under a named lock. Open must succeed first, because Session::Begin uses the lock without
 * testing it. Each operation on the file then runs in a Session of its own: Begin takes the lock,
 * opens the file and loads the header, and End closes and unlocks. The header is a copy in memory
 * that reaches the file only through WriteHeader. An early return leaves the cleanup to the
 * session's destructor, while the closing End(error) also reports a failed close.
 */
#include "recorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host.h"

namespace torvane::tool {

namespace {

using dbfile::DBHeader;
using dbfile::DBRecord;
using dbfile::kHeaderSize;
using dbfile::kRecordSize;

// How long the lock is waited for before the tool says that it waits.
constexpr uint32_t kPatience = 2000;

// The header's LatestStamp as text: up to its first zero byte.
std::string StampText(const DBHeader& header) {
  size_t length = 0;
  // The width bounds the scan because a completely filled field has no zero byte to stop at.
  while (length < dbfile::kHeaderLatestStampWidth && header.latest_stamp[length] != '\0') {
    ++length;
  }
  return std::string(header.latest_stamp, length);
}

// Stamps are compared as text, which matches number order only for digits of equal width: as text
// "9" sorts after "10".
bool IsStampText(const std::string& text) {
  if (text.size() != dbfile::kRecordStampWidth) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// One hold of the database lock with the file open read/write: the header
// read and checked, the place of the next record worked out.
class Recorder::Session {
 public:
  // kWrite refuses a file whose header does not describe it; kInspect takes
  // the header as it stands and writes nothing.
  enum class Access { kWrite, kInspect };

  explicit Session(Recorder& recorder, Access access = Access::kWrite)
      : recorder_(recorder), access_(access) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Cleans up after the early returns; after an explicit End it finds nothing left to do.
  ~Session() { End(nullptr); }

  // Takes the lock and opens the file, creating it first when `create`.
  // `*missing` (when not null) tells a file that does not exist; the lock
  // is then released and the answer is true.
  bool Begin(bool create, bool* missing, std::string* error) {
    // The recorder, or a load, may hold the lock for a while; say what the
    // tool waits for rather than hang without a word.
    bool locked = recorder_.lock_->Lock(kPatience);
    if (!locked) {
      if (!recorder_.told_waiting_) {
        std::string line = "torvane record: waiting for the database lock \"" +
                           recorder_.lock_name_ + "\", held by another program\n";
        std::fputs(line.c_str(), stderr);
        // Kept in the recorder rather than the session, so a run of operations prints the message
        // once.
        recorder_.told_waiting_ = true;
      }
      locked = recorder_.lock_->Lock(platform::kInfiniteWait);
    }
    if (!locked) {
      *error = "cannot take the database lock \"" + recorder_.lock_name_ + "\"";
      return false;
    }
    // Set before the steps that can fail, since End unlocks only when this is true.
    locked_ = true;
    if (create && !CreateFileIfMissing(recorder_.host_path_)) {
      *error = "cannot create " + recorder_.host_path_;
      return Fail();
    }
    platform::Status status =
        recorder_.platform_.OpenFile(recorder_.path_, platform::OpenMode::kReadWrite, &file_);
    // With a null `missing`, a file that is not found falls through to the open error below.
    if (status == platform::Status::kNotFound && missing != nullptr) {
      *missing = true;
      End(nullptr);
      return true;
    }
    if (status != platform::Status::kOk) {
      *error = "cannot open " + recorder_.host_path_;
      return Fail();
    }
    uint64_t length = 0;
    if (file_->Length(&length) != platform::Status::kOk) {
      *error = "cannot measure " + recorder_.host_path_;
      return Fail();
    }
    length_ = static_cast<uint32_t>(length);
    // Leaves before the empty-file branch, so an inspection never gives a zero-length file a
    // header.
    if (access_ == Access::kInspect) return ReadHeader(error);
    // Applies without `create` too: Remove or LatestStamp on an existing empty file also writes
    // this first header.
    if (length_ == 0) {
      // A new database, as the library also starts one: Written 1, the
      // records right after the header.
      header_ = DBHeader();
      header_.written = 1;
      if (!WriteHeader(error)) return Fail();
      // Keeps the cached length in step with the header just written; left at 0, the subtraction
      // in AdoptTrailingRecords would wrap.
      length_ = kHeaderSize;
    } else if (!ReadHeader(error)) {
      return Fail();
    }
    return true;
  }

  // The file offset of record `index`.
  uint32_t RecordOffset(int32_t index) const {
    return header_.data_offset + static_cast<uint32_t>(index) * kRecordSize;
  }

  // Brings RecordCount up to the whole records the file holds (a writer
  // that appended without its header), counting the live ones among them.
  bool AdoptTrailingRecords(std::string* error) {
    // ReadHeader has already refused a DataOffset beyond the end, so this cannot wrap. The
    // division drops a partial tail: data worth 3.5 records gives 3, and the next Append writes
    // over the half.
    uint32_t whole = (length_ - header_.data_offset) / kRecordSize;
    while (static_cast<uint32_t>(header_.record_count) < whole) {
      DBRecord record;
      if (!ReadRecord(header_.record_count, &record, error)) return false;
      // Changes the copy in memory only; the file keeps its old counts until the caller runs
      // WriteHeader.
      ++header_.record_count;
      if (record.status != 0) ++header_.live_count;
    }
    return true;
  }

  // The length as Begin found it; records written later in the session do not move it.
  uint32_t length() const { return length_; }

  // Reads `count` whole records from record `index` on into `bytes`.
  bool ReadRecords(int32_t index, uint32_t count, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->assign(size_t{count} * kRecordSize, 0);
    uint32_t got = 0;
    // A short read counts as a failure, so the caller never decodes the zero filling as records.
    if (file_->Seek(RecordOffset(index)) != platform::Status::kOk ||
        file_->Read(bytes->data(), count * kRecordSize, &got) != platform::Status::kOk ||
        got != count * kRecordSize) {
      *error = "cannot read record " + std::to_string(index) + " of " + recorder_.host_path_;
      return false;
    }
    return true;
  }

  bool ReadRecord(int32_t index, DBRecord* record, std::string* error) {
    uint8_t bytes[kRecordSize] = {};
    uint32_t got = 0;
    if (file_->Seek(RecordOffset(index)) != platform::Status::kOk ||
        file_->Read(bytes, kRecordSize, &got) != platform::Status::kOk || got != kRecordSize) {
      *error = "cannot read record " + std::to_string(index) + " of " + recorder_.host_path_;
      return false;
    }
    *record = dbfile::DecodeRecord(bytes);
    return true;
  }

  // The offset may be the end of the file, which is how an append makes it grow.
  bool WriteAt(uint32_t offset, const uint8_t* bytes, uint32_t size, std::string* error) {
    if (file_->Seek(offset) != platform::Status::kOk ||
        file_->Write(bytes, size) != platform::Status::kOk) {
      *error = "cannot write " + recorder_.host_path_;
      return false;
    }
    return true;
  }

  bool WriteHeader(std::string* error) {
    uint8_t bytes[kHeaderSize];
    dbfile::EncodeHeader(header_, bytes);
    return WriteAt(0, bytes, kHeaderSize, error);
  }

  // Closes the file and releases the lock. A close that fails loses what was
  // written, so it is reported when `error` is not null.
  bool End(std::string* error) {
    // The file is closed before the unlock, so the next holder does not open it while this session
    // still has writes pending. The lock is released even when the close fails. Resetting both
    // members makes a second call harmless, and it returns true.
    bool ok = true;
    if (file_ != nullptr) {
      if (file_->Close() != platform::Status::kOk) {
        ok = false;
        if (error != nullptr) *error = "cannot close " + recorder_.host_path_;
      }
      file_.reset();
    }
    if (locked_) {
      recorder_.lock_->Unlock();
      locked_ = false;
    }
    return ok;
  }

  // Callers change the counts through this reference and must call WriteHeader afterwards to keep
  // the changes.
  DBHeader& header() { return header_; }

 private:
  bool Fail() {
    // Passes null so that a failed close cannot replace the error text already set by the caller.
    End(nullptr);
    return false;
  }

  bool ReadHeader(std::string* error) {
    uint8_t bytes[kHeaderSize] = {};
    uint32_t got = 0;
    // A short read is accepted here because Check compares the length with the header size before
    // it judges any field.
    if (access_ == Access::kInspect) {
      // Whatever the file holds, zero-filled beyond its end.
      if (file_->Seek(0) != platform::Status::kOk ||
          file_->Read(bytes, kHeaderSize, &got) != platform::Status::kOk) {
        *error = "cannot read " + recorder_.host_path_;
        return false;
      }
      header_ = dbfile::DecodeHeader(bytes);
      return true;
    }
    if (length_ < kHeaderSize || file_->Seek(0) != platform::Status::kOk ||
        file_->Read(bytes, kHeaderSize, &got) != platform::Status::kOk || got != kHeaderSize) {
      *error = recorder_.host_path_ + " is shorter than a database header; not writing";
      return false;
    }
    header_ = dbfile::DecodeHeader(bytes);
    // Writing on top of a header that does not describe the file would bury
    // records, so such a file is left as it is.
    uint64_t records_end = uint64_t{header_.data_offset} +
                           uint64_t{static_cast<uint32_t>(header_.record_count)} * kRecordSize;
    // The end is computed in 64 bits, since a huge RecordCount could wrap in 32 and look as if it
    // fits. A negative count turns into a large unsigned number there, but is refused by its own
    // test. An end short of the file's length is allowed: those are the trailing records that
    // AdoptTrailingRecords picks up.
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
  Access access_;
  bool locked_ = false;
  // Null until Begin opens the file and again after End.
  std::unique_ptr<platform::File> file_;
  uint32_t length_ = 0;
  DBHeader header_;
};

// Only stores its arguments; the lock is made in Open, which can report a failure.
Recorder::Recorder(platform::Platform& platform, std::string host_path, std::string path,
                   std::string lock_name)
    : platform_(platform),
      host_path_(std::move(host_path)),
      path_(std::move(path)),
      lock_name_(std::move(lock_name)) {}

Recorder::~Recorder() = default;

// Creates the lock without taking it; each Session takes and releases it. After a false return
// `lock_` is null and no other operation may be called.
bool Recorder::Open(std::string* error) {
  lock_ = dbfile::DBLock::Create(platform_, lock_name_);
  if (lock_ == nullptr) {
    *error = "cannot create the database lock \"" + lock_name_ + "\"";
    return false;
  }
  return true;
}

// Writes the record first and the header second. If the program stops in between, the record lies
// beyond RecordCount and the next Append adopts it.
bool Recorder::Append(const DBRecord& record, int32_t* index, std::string* error) {
  Session session(*this);
  // Adopting comes before the slot is chosen, or the new record would overwrite one that the
  // header does not count.
  if (!session.Begin(true, nullptr, error) || !session.AdoptTrailingRecords(error)) return false;
  DBHeader& header = session.header();
  // The offset itself fits in 32 bits, as the counted records end within the file's length. Only
  // adding one more record can pass the limit, so that sum is made in 64 bits.
  if (header.record_count == INT32_MAX ||
      uint64_t{session.RecordOffset(header.record_count)} + kRecordSize > UINT32_MAX) {
    *error = host_path_ + " is full";
    return false;
  }
  uint8_t bytes[kRecordSize];
  dbfile::EncodeRecord(record, bytes);
  if (!session.WriteAt(session.RecordOffset(header.record_count), bytes, kRecordSize, error)) {
    return false;
  }
  // The zero-based slot: with 5 records before, the index is 5 and RecordCount becomes 6. It is
  // set even if the header write below then fails.
  if (index != nullptr) *index = header.record_count;
  ++header.record_count;
  // Counts the record as live without testing its status, so the caller must pass one whose status
  // is not 0.
  ++header.live_count;
  header.written = 1;
  std::string latest = StampText(header);
  // The stamp only moves forward: a record older than LatestStamp leaves it alone. Text that is
  // not a full stamp is replaced whatever the record's stamp is.
  if (!IsStampText(latest) || latest < record.stamp) {
    // Clearing first leaves no old digits behind a shorter stamp, and copying at most one byte
    // less than the field keeps its last byte zero.
    std::memset(header.latest_stamp, 0, sizeof(header.latest_stamp));
    std::memcpy(header.latest_stamp, record.stamp.data(),
                std::min(record.stamp.size(), sizeof(header.latest_stamp) - 1));
  }
  if (!session.WriteHeader(error)) return false;
  return session.End(error);
}

// Writes the first `bytes` bytes of the encoded record and leaves the header alone, so the file
// looks as if a writer had stopped midway. `bytes` must not exceed kRecordSize, the size of the
// buffer. Counts adopted here are dropped with the session.
bool Recorder::AppendPartial(const DBRecord& record, uint32_t bytes, std::string* error) {
  Session session(*this);
  if (!session.Begin(true, nullptr, error) || !session.AdoptTrailingRecords(error)) return false;
  uint8_t encoded[kRecordSize];
  dbfile::EncodeRecord(record, encoded);
  if (!session.WriteAt(session.RecordOffset(session.header().record_count), encoded, bytes,
                       error)) {
    return false;
  }
  return session.End(error);
}

// Marks the first live match as removed by zeroing its status byte. The slot stays, so later
// indexes do not shift and RecordCount is unchanged. Of several equal records only the lowest goes
// per call. Records beyond RecordCount are not searched, and no match or no file returns true with
// `*found` false.
bool Recorder::Remove(const std::string& stamp, uint8_t sub_index, bool* found,
                      std::string* error) {
  *found = false;
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) return true;
  DBHeader& header = session.header();
  for (int32_t i = 0; i < header.record_count; ++i) {
    DBRecord record;
    if (!session.ReadRecord(i, &record, error)) return false;
    if (record.status == 0 || record.sub_index != sub_index || record.stamp != stamp) continue;
    const uint8_t empty = 0;
    if (!session.WriteAt(session.RecordOffset(i) + dbfile::kRecordStatusOffset, &empty, 1, error)) {
      return false;
    }
    // The guard keeps a LiveCount that is already too low from going negative, which ReadHeader
    // would refuse from then on.
    if (header.live_count > 0) --header.live_count;
    // If this fails, the record is already marked in the file although `*found` stays false.
    if (!session.WriteHeader(error)) return false;
    *found = true;
    return session.End(error);
  }
  return session.End(error);
}

// Like Remove but without the search. The lock is free between calls, so the record at `index`
// must still be live and carry the expected stamp and sub-index before it is touched.
bool Recorder::RemoveAt(int32_t index, const std::string& stamp, uint8_t sub_index, bool* found,
                        std::string* error) {
  *found = false;
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  // `missing` is tested first because no header was loaded then; End has nothing left to do in
  // that case and returns true.
  if (missing || index < 0 || index >= session.header().record_count) return session.End(error);
  DBRecord record;
  if (!session.ReadRecord(index, &record, error)) return false;
  if (record.status == 0 || record.sub_index != sub_index || record.stamp != stamp) {
    return session.End(error);
  }
  const uint8_t empty = 0;
  if (!session.WriteAt(session.RecordOffset(index) + dbfile::kRecordStatusOffset, &empty, 1,
                       error)) {
    return false;
  }
  DBHeader& header = session.header();
  if (header.live_count > 0) --header.live_count;
  if (!session.WriteHeader(error)) return false;
  *found = true;
  return session.End(error);
}

// Faults found in the file go into `problems` and the answer is still true; false means that the
// file could not be examined.
bool Recorder::Check(CheckResult* result, std::string* error) {
  *result = CheckResult();
  Session session(*this, Session::Access::kInspect);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) {
    result->missing = true;
    return true;
  }
  result->length = session.length();
  if (result->length == 0) return session.End(error);  // an empty database, no header yet
  const DBHeader& header = session.header();
  result->header = header;
  std::vector<std::string>& problems = result->problems;
  if (result->length < kHeaderSize) {
    problems.push_back("the file of " + std::to_string(result->length) +
                       " bytes is shorter than a header");
    return session.End(error);
  }
  if (header.data_offset < kHeaderSize) {
    problems.push_back("DataOffset " + std::to_string(header.data_offset) +
                       " lies inside the header");
  }
  // This branch skips the subtraction, which would wrap for an offset beyond the end.
  if (header.data_offset > result->length) {
    problems.push_back("DataOffset " + std::to_string(header.data_offset) +
                       " lies beyond the end of the file");
  } else {
    const uint32_t rest = result->length - header.data_offset;
    // Counted from the file's size, not from RecordCount: data worth 2.5 records gives 2 whole
    // ones, with the half left in `trailing`.
    result->records = static_cast<int32_t>(rest / kRecordSize);
    result->trailing = rest % kRecordSize;
  }
  // In chunks: one read per record would hold the lock for long on a big
  // database.
  constexpr int32_t kChunk = 256;
  std::vector<uint8_t> bytes;
  for (int32_t first = 0; first < result->records; first += kChunk) {
    // The last chunk takes what is left: 600 records are read as 256, 256 and 88.
    const uint32_t count = static_cast<uint32_t>(std::min(kChunk, result->records - first));
    if (!session.ReadRecords(first, count, &bytes, error)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const DBRecord record = dbfile::DecodeRecord(bytes.data() + size_t{i} * kRecordSize);
      if (record.status != 0) ++result->live;
      // Removed records count too, since Remove leaves LatestStamp as it was.
      if (record.stamp > result->newest) result->newest = record.stamp;
    }
  }
  // Records appended without a header update show up here, though the next Append would adopt
  // them. Leftover bytes are reported even when the counts agree.
  if (header.record_count != result->records || result->trailing != 0) {
    std::string found = std::to_string(result->records) + " whole records";
    if (result->trailing != 0) found += " and " + std::to_string(result->trailing) + " bytes more";
    problems.push_back("RecordCount is " + std::to_string(header.record_count) +
                       ", the file holds " + found);
  }
  if (header.live_count != result->live) {
    problems.push_back("LiveCount is " + std::to_string(header.live_count) + ", " +
                       std::to_string(result->live) + " records are live");
  }
  const std::string latest = StampText(header);
  // Only an older LatestStamp is a problem; a newer one passes. Empty text sorts before any stamp,
  // so a missing one is reported as well.
  if (!result->newest.empty() && latest < result->newest) {
    problems.push_back("LatestStamp " + (latest.empty() ? std::string("(none)") : latest) +
                       " is older than the record stamp " + result->newest);
  }
  return session.End(error);
}

// Takes the stamp from the header alone, so trailing records not yet counted have no say. `*stamp`
// stays empty, with a true answer, when the file is missing or the header has no usable stamp.
bool Recorder::LatestStamp(std::string* stamp, std::string* error) {
  stamp->clear();
  Session session(*this);
  bool missing = false;
  if (!session.Begin(false, &missing, error)) return false;
  if (missing) return true;
  std::string text = StampText(session.header());
  // All zeros passes the digit test but is treated as no stamp, hence the second condition.
  if (IsStampText(text) && text != "00000000000000000") *stamp = text;
  return session.End(error);
}

}  // namespace torvane::tool

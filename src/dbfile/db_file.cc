#include "dbfile/db_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace torvane::dbfile {

namespace {

using platform::Status;

void AssignPath(const RecordClip& clip, std::string* path) {
  path->resize(kMaxClipPathLength);
  clip.WritePath(path->data());
  path->resize(clip.path_length());
}

// The outputs of a reader call that found no clip; stamp and offset keep
// what they held.
NextClip NoClip(NextClip result, std::string* path, uint8_t* status) {
  path->clear();
  *status = 0;
  return result;
}

// Where the readers start: the first record place, DataOffset + i x 352,
// that lies wholly after the header. Records never start inside the
// header, so a DataOffset below 32 gives up its first place, and a file
// shorter than a header (whose DataOffset reads as zero or is cut short)
// holds no record at all.
uint32_t FirstRecordOffset(uint32_t data_offset) {
  return data_offset >= kHeaderSize ? data_offset : data_offset + kRecordSize;
}

// How far the readers read in a file of `length` bytes whose records start
// at `first_record`: to its end, or, in a file whose length does not fit
// 32 bits, to the end of its last whole record below 4 GiB, so that every
// record delivered and the offset just past it fit the 32-bit offsets.
uint32_t ReadableLength(uint64_t length, uint32_t first_record) {
  if (length <= kMaxFileLength) return static_cast<uint32_t>(length);
  const uint32_t room = static_cast<uint32_t>(kMaxFileLength) - first_record;
  return first_record + room / kRecordSize * kRecordSize;
}

}  // namespace

DBFile::DBFile(platform::Platform& platform, const ReadOnlySwitch& read_only)
    : platform_(platform), read_only_(read_only) {}

DBFile::~DBFile() {
  CloseFile();
  // A level still held would stay with this thread until it ends, and the
  // recorder would wait for it; give it back before the handle closes.
  ReleaseLock();
}

AttachResult DBFile::AttachDB(const std::string& path, uint16_t number, uint16_t audio_channel,
                              const std::string& location) {
  const bool audio = audio_channel != kVideoChannel;
  const uint16_t lock_number = audio ? audio_channel : number;
  std::unique_ptr<DBLock> lock =
      DBLock::Create(platform_, DatabaseLockName(audio, lock_number, location));
  // Without its lock the file must not be touched at all; keep nothing, so
  // that the object stays as new and every later call fails harmlessly.
  if (lock == nullptr) return AttachResult::kNoLock;

  path_ = path;
  location_ = location;
  audio_ = audio;
  number_ = lock_number;
  lock_ = std::move(lock);

  uint32_t size = 0;
  if (platform_.FileSize(path_, &size) != Status::kOk) return AttachResult::kMissing;
  if (size != 0) file_length_ = size;

  if (LockAndOpenDB()) {
    // Measured again: a header created just now for an empty file counts.
    uint64_t length = 0;
    if (file_->Length(&length) != Status::kOk) {
      // The file cannot be checked now; leave it alone.
      CloseDB();
      return AttachResult::kConsistent;
    }
    file_length_ = ReadableLength(length, read_position_);
    CloseDB();
  }

  // 32-bit arithmetic, as the recorder computes the place of its next record.
  const uint32_t expected =
      static_cast<uint32_t>(header_.record_count) * kRecordSize + header_.data_offset;
  if (file_length_ == expected) return AttachResult::kConsistent;

  // Checked again under the lock: the header copy and length are re-read.
  if (!LockAndOpenDB()) return AttachResult::kConsistent;
  // Emptied in the meantime: it has just been given a fresh header.
  if (file_length_ == 0) {
    CloseDB();
    return AttachResult::kConsistent;
  }
  // A header cut short is no header to repair: the file stays as it is.
  if (file_length_ < kHeaderSize) {
    CloseDB();
    return AttachResult::kPartialRecord;
  }
  // Records cannot start beyond the end of the file.
  RecordsOfFile found;
  if (!CountRecords(file_length_, header_.data_offset, &found) || found.trailing != 0) {
    CloseDB();
    return AttachResult::kPartialRecord;
  }
  // A file that may not be written keeps its header as it is.
  if (!writable_) {
    CloseDB();
    return AttachResult::kConsistent;
  }
  const int32_t record_count = static_cast<int32_t>(found.records);
  // A header that the second look found consistent needs no write.
  if (header_.record_count != record_count || header_.live_count > record_count) {
    header_.record_count = record_count;
    if (header_.live_count > record_count) header_.live_count = record_count;
    // A pointer that cannot be moved leaves the old header; the next check
    // repairs it.
    static_cast<void>(WriteDBHeader());
  }
  CloseDB();
  return AttachResult::kConsistent;
}

bool DBFile::LockAndOpenDB() {
  if (lock_ == nullptr) return false;  // not attached
  // One level per object: a second call before CloseDB takes no other.
  if (!locked_) {
    if (!lock_->Lock(platform::kInfiniteWait)) {
      CloseFile();
      return false;
    }
    locked_ = true;
  }

  if (file_ != nullptr) {
    Status closed = file_->Close();
    file_.reset();
    if (closed != Status::kOk) return FailOpen();
  }
  if (!OpenDatabaseFile()) return FailOpen();

  uint64_t length = 0;
  if (file_->Length(&length) != Status::kOk) return FailOpen();
  // A file whose length does not fit 32 bits is outside the format: its
  // header cannot be checked against its length, so nothing is written to
  // it, and what the readers see of it ends below 4 GiB.
  if (length > kMaxFileLength) writable_ = false;

  if (length > 0) {
    // Zero-filled first: in a file shorter than a header the missing bytes
    // read as zero rather than as what an earlier header copy held.
    uint8_t bytes[kHeaderSize] = {};
    uint32_t got = 0;
    if (file_->Read(bytes, kHeaderSize, &got) != Status::kOk) return FailOpen();
    header_ = DecodeHeader(bytes);
  } else {
    // An empty file gets the header a writer creates, never a copy read
    // from the file before it was emptied; one that may not be written has
    // it in the copy alone. The length stays 0.
    header_ = DBHeader();
    header_.written = 1;
    if (!WriteDBHeader()) return FailOpen();
  }

  read_position_ = FirstRecordOffset(header_.data_offset);
  file_length_ = ReadableLength(length, read_position_);
  // At 32 the pointer already stands there after a whole header read or
  // write; after a short read or a failed write the file is shorter than 32
  // bytes, and both readers end before they read.
  if (read_position_ != kHeaderSize && file_->Seek(read_position_) != Status::kOk) {
    return FailOpen();
  }
  return true;
}

void DBFile::CloseDB() {
  CloseFile();
  ReleaseLock();
}

bool DBFile::ReopenDBForReading() {
  CloseFile();
  // A file that cannot be opened simply stays closed.
  if (platform_.HoldFile(path_, &file_) != Status::kOk) file_.reset();
  return true;
}

bool DBFile::WriteDBHeader() {
  if (!writable_) return true;
  if (file_ == nullptr || file_->Seek(0) != Status::kOk) return false;
  uint8_t bytes[kHeaderSize];
  static_assert(sizeof(bytes) == kHeaderSize);
  EncodeHeader(header_, bytes);
  // Dropped on purpose: the file keeps its old header, which the next check
  // at attachment finds behind the file again.
  static_cast<void>(file_->Write(bytes, kHeaderSize));
  return true;
}

NextClip DBFile::SeekNextClip(std::string* stamp, std::string* path, uint32_t* offset,
                              uint8_t* status, int sub_index) {
  return ReadClip(ClipReader::kSeek, stamp, path, offset, status, sub_index);
}

NextClip DBFile::ReadNextClip(std::string* stamp, std::string* path, uint32_t* offset,
                              uint8_t* status, int sub_index) {
  return ReadClip(ClipReader::kSequential, stamp, path, offset, status, sub_index);
}

NextClip DBFile::ReadClip(ClipReader reader, std::string* stamp, std::string* path,
                          uint32_t* offset, uint8_t* status, int sub_index) {
  for (;;) {
    RecordBytes record;
    uint32_t count = 0;
    uint32_t record_offset = 0;
    switch (ReadRecordBlock(reader, &record, 1, &count, &record_offset)) {
      case RecordBlock::kRecords:
        break;
      case RecordBlock::kEnd:
        return NoClip(NextClip::kEnd, path, status);
      case RecordBlock::kFileError:
        return NoClip(NextClip::kFileError, path, status);
    }
    RecordClip clip;
    if (!SelectClip(record, sub_index, audio_, &clip)) continue;
    *status = clip.status;
    AssignPath(clip, path);
    stamp->resize(kRecordStampWidth);
    WriteDeliveredStamp(reader, clip, stamp->data());
    stamp->resize(clip.stamp.size());
    *offset = DeliveredOffset(reader, record_offset);
    return NextClip::kFound;
  }
}

RecordBlock DBFile::ReadRecordBlock(ClipReader reader, RecordBytes* records, uint32_t capacity,
                                    uint32_t* count, uint32_t* first_offset) {
  *count = 0;
  const uint64_t left = RecordsLeft(reader);
  if (left == 0) return RecordBlock::kEnd;
  if (file_ == nullptr || capacity == 0) return FailRead(Status::kIoError, read_position_);
  // In 64 bits: near 4 GiB the sums would wrap.
  const uint64_t position = read_position_;
  const uint64_t length = file_length_;
  const uint32_t read_records = static_cast<uint32_t>(std::min<uint64_t>(left, capacity));
  const size_t block_bytes = size_t{read_records} * kRecordSize;
  // Only bytes inside the measured length are asked for: the recorder
  // cannot append while the lock is held, and a partial last record is
  // completed with zeros below.
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(block_bytes, length - position));
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(records);
  uint32_t got = 0;
  const Status status = file_->ReadAt(read_position_, bytes, wanted, &got);
  // Less than the measured length holds means the file ended early (cut
  // shorter by someone who ignores the lock, a share that cut off): what
  // follows is unknown, not empty, so the pass ends as on a failed read.
  if (status != Status::kOk || got < wanted) {
    return FailRead(status, read_position_ + std::min(got, wanted));
  }
  // Only a partial last record reaches past the measured length.
  std::memset(bytes + wanted, 0, block_bytes - wanted);

  *count = read_records;
  *first_offset = read_position_;
  const uint64_t next = position + block_bytes;
  // A record starting in the last 352 offsets below 4 GiB would carry the
  // position past the top of the offset range, and a wrapped one back to
  // the start of the file; only a partial last record can reach there, so
  // the position stops at the top, which no file length exceeds.
  read_position_ = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
  return RecordBlock::kRecords;
}

uint64_t DBFile::RecordsLeft(ClipReader reader) const {
  if (read_position_ >= file_length_) return 0;
  const uint64_t rest = file_length_ - read_position_;
  return reader == ClipReader::kSeek ? (rest + kRecordSize - 1) / kRecordSize : rest / kRecordSize;
}

RecordBlock DBFile::FailRead(Status status, uint32_t offset) {
  read_failure_.early_end = status == Status::kOk;
  read_failure_.status = status;
  read_failure_.offset = offset;
  const uint32_t first_record = FirstRecordOffset(header_.data_offset);
  read_failure_.records = offset > first_record ? (offset - first_record) / kRecordSize : 0;
  return RecordBlock::kFileError;
}

void DBFile::CloseFile() {
  if (file_ == nullptr) return;
  // Dropped on purpose: the handle is gone either way, and what was read
  // before stays valid.
  static_cast<void>(file_->Close());
  file_.reset();
}

void DBFile::ReleaseLock() {
  if (!locked_) return;
  lock_->Unlock();
  locked_ = false;
}

bool DBFile::FailOpen() {
  CloseFile();
  ReleaseLock();
  return false;
}

bool DBFile::OpenDatabaseFile() {
  writable_ = !read_only_.on;
  Status opened = Status::kWriteRefused;
  if (writable_) opened = platform_.OpenFile(path_, platform::OpenMode::kReadWrite, &file_);
  // A file the process may read but not write is loaded all the same, and
  // left as it is.
  if (opened == Status::kWriteRefused) {
    writable_ = false;
    opened = platform_.OpenFile(path_, platform::OpenMode::kRead, &file_);
  }
  if (opened == Status::kOk && file_ != nullptr) return true;
  file_.reset();
  return false;
}

}  // namespace torvane::dbfile

/*
 * Lists status, stamp and sub-index of the whole records in one video database, removed ones
 * included. The database lock is held from before the open until after the close, so the length,
 * header and records read all belong to one state of the file. Once the lock is held, failures set
 * a message and fall through to the shared close and unlock at the end.
 */
#include "database_records.h"

#include <algorithm>
#include <memory>

#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "host.h"
#include "platform/platform.h"
#include "recorder.h"

namespace torvane::tool {

namespace {

// How long a reader waits for the recorder to finish an append.
constexpr uint32_t kLockPatience = 10000;
// Records read at a time.
constexpr uint32_t kRecordsPerRead = 1024;

// The switch has no default, so a compiler can warn when a new status is added; the statuses
// without words of their own share the general text.
const char* Reason(platform::Status status) {
  switch (status) {
    case platform::Status::kNotFound:
      return "No such file or directory";
    case platform::Status::kAccessDenied:
      return "Permission denied";
    case platform::Status::kSharingViolation:
      return "in use by another program";
    case platform::Status::kOk:
    case platform::Status::kIoError:
    case platform::Status::kInvalid:
      break;
  }
  return "input/output error";
}

}  // namespace

bool ReadStoredRecords(const std::string& host_path, int32_t camera,
                       std::vector<StoredRecord>* records, std::string* error) {
  records->clear();
  platform::Platform& platform = platform::Platform::Default();
  std::string lock_name = dbfile::VideoLockName(static_cast<uint16_t>(camera), kLocalLocation);
  std::unique_ptr<dbfile::DBLock> lock = dbfile::DBLock::Create(platform, lock_name);
  if (lock == nullptr || !lock->Lock(kLockPatience)) {
    *error = "cannot take the database lock \"" + lock_name + "\" to read " + host_path;
    return false;
  }
  std::unique_ptr<platform::File> file;
  bool ok = false;
  uint32_t length = 0;
  platform::Status opened =
      platform.OpenFile(WindowsForm(host_path), platform::OpenMode::kRead, &file);
  if (opened != platform::Status::kOk) {
    *error = "cannot open " + host_path + ": " + Reason(opened);
  } else if (file->Length(&length) != platform::Status::kOk) {
    *error = "cannot measure " + host_path;
  } else if (length < dbfile::kHeaderSize) {
    ok = true;
  } else {
    uint8_t header_bytes[dbfile::kHeaderSize];
    uint32_t got = 0;
    ok = file->Seek(0) == platform::Status::kOk &&
         file->Read(header_bytes, dbfile::kHeaderSize, &got) == platform::Status::kOk &&
         got == dbfile::kHeaderSize;
    uint32_t offset = dbfile::DecodeHeader(header_bytes).data_offset;
    // The comparison keeps the unsigned subtraction from wrapping when the offset lies past the
    // end, and the division drops a partial last record.
    uint32_t whole = offset < length ? (length - offset) / dbfile::kRecordSize : 0;
    std::vector<uint8_t> bytes;
    // Batches bound the buffer: 2500 records are read as 1024, 1024 and 452.
    for (uint32_t first = 0; ok && first < whole; first += kRecordsPerRead) {
      uint32_t count = std::min(kRecordsPerRead, whole - first);
      bytes.resize(size_t{count} * dbfile::kRecordSize);
      // A short read counts as a failure. The position stays below length, so 32 bits hold it.
      ok = file->Seek(offset + first * dbfile::kRecordSize) == platform::Status::kOk &&
           file->Read(bytes.data(), count * dbfile::kRecordSize, &got) == platform::Status::kOk &&
           got == count * dbfile::kRecordSize;
      for (uint32_t i = 0; ok && i < count; ++i) {
        dbfile::DBRecord record =
            dbfile::DecodeRecord(bytes.data() + size_t{i} * dbfile::kRecordSize);
        // Batches read before a failure stay in the list, which is complete only when the function
        // returns true.
        records->push_back({record.status, record.stamp, record.sub_index});
      }
    }
    if (!ok) *error = "cannot read " + host_path;
  }
  if (file != nullptr) (void)file->Close();  // read only: nothing to lose
  lock->Unlock();
  return ok;
}

}  // namespace torvane::tool

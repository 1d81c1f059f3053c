// One database file on behalf of one slot: attachment with the header check
// and repair, opening under the database lock, and the two clip readers.
#ifndef TORVANE_DBFILE_DB_FILE_H_
#define TORVANE_DBFILE_DB_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "platform/platform.h"

namespace torvane::dbfile {

// What AttachDB found.
enum class AttachResult : int {
  kConsistent = 0,     // consistent, repaired, or not reopenable or measurable for repair
  kPartialRecord = 1,  // the length does not fit whole records; file left alone
  kMissing = 2,        // no such file
  kNoLock = -1,        // the database lock could not be created; nothing attached
};

// What one call of a clip reader found.
enum class NextClip {
  kFound,      // a clip: the four outputs are set
  kEnd,        // no further clip: path emptied, status 0, stamp and offset kept
  kFileError,  // a read or seek failed: the pass must end; outputs as for kEnd
};

// audioChannel value that marks a video database.
inline constexpr uint16_t kVideoChannel = 0xFFFF;

class DBFile {
 public:
  explicit DBFile(platform::Platform& platform);
  DBFile(const DBFile&) = delete;
  DBFile& operator=(const DBFile&) = delete;
  virtual ~DBFile();  // closes the file if open and the lock handle

  // Binds the object to `path` and to its database lock, and repairs a header
  // whose record count has fallen behind the file. Called once.
  AttachResult AttachDB(const std::string& path, uint16_t number, uint16_t audio_channel,
                        const std::string& location);

  // True: lock held, file open read/write, header copy current, file pointer
  // and read position at DataOffset. False: lock not held, file closed (the
  // file could not be opened, the lock wait failed, or a header read, write
  // or seek failed).
  bool LockAndOpenDB();
  // Closes the file and releases the lock level this object took; harmless
  // without LockAndOpenDB (a level the thread holds through another object
  // of the same lock is left alone).
  void CloseDB();
  // Reopens the file read-only without the lock; always true.
  bool ReopenDBForReading();
  // Writes the header copy at offset 0 of the open file. A failed write is
  // dropped; false only when the file pointer could not be moved.
  bool WriteDBHeader();

  // The clip readers. REQUIRES: a successful LockAndOpenDB.
  // SeekNextClip: positioned reads, stops at read position >= file length
  // (a partial last record is read zero-filled), offset = start of record,
  // the stamp as stored.
  NextClip SeekNextClip(std::string* stamp, std::string* path, uint32_t* offset, uint8_t* status,
                        int sub_index);
  // ReadNextClip: sequential reads, stops when a whole record no longer fits,
  // offset = just past the record, milliseconds cut to tenths.
  NextClip ReadNextClip(std::string* stamp, std::string* path, uint32_t* offset, uint8_t* status,
                        int sub_index);

  const std::string& path() const { return path_; }
  bool audio() const { return audio_; }
  uint32_t file_length() const { return file_length_; }
  uint32_t read_position() const { return read_position_; }
  const DBHeader& header() const { return header_; }

 private:
  // Closes the file if open; a failed close is dropped.
  void CloseFile();
  // Releases the lock level taken by LockAndOpenDB, if any.
  void ReleaseLock();
  // The end of a failed LockAndOpenDB: file closed, lock released, false.
  bool FailOpen();

  platform::Platform& platform_;
  std::string path_;
  uint16_t number_ = 0;
  bool audio_ = false;
  std::string location_;
  std::unique_ptr<DBLock> lock_;
  bool locked_ = false;  // this object holds one level of lock_
  std::unique_ptr<platform::File> file_;
  uint32_t file_length_ = 0;
  uint32_t read_position_ = 0;
  DBHeader header_;
};

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_FILE_H_

// One database file on behalf of one slot: attachment with the header check
// and repair, opening under the database lock, and the read pass: the block
// reader and the two clip readers built on it.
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
  kPartialRecord = 1,  // the length does not fit a header and whole records; file left alone
  kMissing = 2,        // no such file
  kNoLock = -1,        // the database lock could not be created; nothing attached
};

// What one call of a clip reader found.
enum class NextClip {
  kFound,      // a clip: the four outputs are set
  kEnd,        // no further clip: path emptied, status 0, stamp and offset kept
  kFileError,  // a read failed, or the file ended before its measured length:
               // the pass must end (DBFile::read_failure says why); outputs as
               // for kEnd
};

// Why a read pass could not read on to the length measured at LockAndOpenDB.
struct ReadFailure {
  // True when the file ended first (cut shorter by someone who ignores the
  // lock, a share that cuts off); false when a read failed.
  bool early_end = false;
  platform::Status status = platform::Status::kOk;  // the failed read's answer
  uint32_t offset = 0;                              // the first byte that could not be read
  uint32_t records = 0;  // whole records read before it, from the first record place
};

// audioChannel value that marks a video database.
inline constexpr uint16_t kVideoChannel = 0xFFFF;

// The two clip readers, and so how a pass moves through the file, which
// records it reads and what it delivers of each clip.
enum class ClipReader {
  kSeek,        // SeekNextClip: positioned reads until read position >= file
                // length, a partial last record read zero-filled after its
                // end; delivers the record's own offset and the stamp as stored
  kSequential,  // ReadNextClip: reads on while a whole record fits; delivers
                // the offset just past the record and the stamp cut to tenths
};

// The offset `reader` delivers for the record at `record_offset`. Cannot
// wrap: a whole record ends inside the file, below 4 GiB.
inline uint32_t DeliveredOffset(ClipReader reader, uint32_t record_offset) {
  return reader == ClipReader::kSeek ? record_offset : record_offset + kRecordSize;
}

// Writes the stamp `reader` delivers for `clip` at `out`: kRecordStampWidth
// characters, the stamp (the path keeps the stored one), then zeros.
inline void WriteDeliveredStamp(ClipReader reader, const RecordClip& clip, char* out) {
  WriteStamp(clip.stamp, reader == ClipReader::kSequential, out);
}

// What one block read found.
enum class RecordBlock {
  kRecords,    // records were read
  kEnd,        // no record left for the pass
  kFileError,  // a read failed, or the file ended before its measured length:
               // the pass must end (DBFile::read_failure says why)
};

// The library-wide read-only switch, for inspection tools and evidence
// copies: while it is on, every database is opened read-only and nothing is
// written to any (no repair, no fresh header). One switch serves every
// DBFile of a library and each open looks at it, so a change counts from
// the next load on. Off unless a caller turns it on.
struct ReadOnlySwitch {
  bool on = false;
};

class DBFile {
 public:
  // `read_only` must outlive the object.
  DBFile(platform::Platform& platform, const ReadOnlySwitch& read_only);
  DBFile(platform::Platform& platform, const ReadOnlySwitch&& read_only) = delete;
  DBFile(const DBFile&) = delete;
  DBFile& operator=(const DBFile&) = delete;
  virtual ~DBFile();  // closes the file if open and the lock handle

  // Binds the object to `path` and to its database lock, and repairs a header
  // whose record count has fallen behind the file, unless the file may not
  // be written (see LockAndOpenDB). Called once.
  AttachResult AttachDB(const std::string& path, uint16_t number, uint16_t audio_channel,
                        const std::string& location);

  // True: lock held, file open, header copy current, file pointer and read
  // position at the first record place wholly after the header (DataOffset
  // in every file a writer makes). The file is open read/write, or
  // read-only while the read-only switch is on or when the file refuses
  // write access; nothing is written then, nor to a file of 4 GiB or more,
  // so an empty one keeps its 0 bytes and a fresh header copy. False: lock
  // not held, file closed (the file could not be opened, the lock wait
  // failed, or a header read, write or seek failed).
  bool LockAndOpenDB();
  // Closes the file and releases the lock level this object took; harmless
  // without LockAndOpenDB (a level the thread holds through another object
  // of the same lock is left alone).
  void CloseDB();
  // Reopens the file read-only without the lock, and holds it open until
  // the next LockAndOpenDB or the destruction (Platform::HoldFile: no
  // descriptor on POSIX); always true.
  bool ReopenDBForReading();
  // Writes the header copy at offset 0 of the open file, unless the file may
  // not be written. A failed write is dropped; false only when the file
  // pointer could not be moved.
  bool WriteDBHeader();

  // The clip readers: the next live record of `sub_index`, as ClipReader
  // kSeek and kSequential describe. REQUIRES: a successful LockAndOpenDB.
  NextClip SeekNextClip(std::string* stamp, std::string* path, uint32_t* offset, uint8_t* status,
                        int sub_index);
  NextClip ReadNextClip(std::string* stamp, std::string* path, uint32_t* offset, uint8_t* status,
                        int sub_index);

  // The block reader of the loads and of both clip readers: reads, in one
  // read call, the next records that `reader` would read one call each (the
  // same records in the same order, selected or not), at most `capacity` of
  // them, into `records`, and moves the read position past them. kRecords:
  // *count records from file offset *first_offset, a partial last record
  // zero-filled after the measured length (nothing past the file length
  // measured at LockAndOpenDB is asked for). kEnd: none left. kFileError:
  // the read failed, or delivered less than the measured length holds (the
  // file ended early); no record of the block is delivered, the read
  // position is unchanged and read_failure() says what happened. Both
  // readers read at the read position with one positioned read, which
  // moves no file pointer first.
  // REQUIRES: a successful LockAndOpenDB; room for `capacity` records at
  // `records`, capacity > 0.
  RecordBlock ReadRecordBlock(ClipReader reader, RecordBytes* records, uint32_t capacity,
                              uint32_t* count, uint32_t* first_offset);
  // The records `reader` would still read from the read position: to the
  // end of the file for kSeek, a partial last record included; the whole
  // ones for kSequential.
  uint64_t RecordsLeft(ClipReader reader) const;

  const std::string& path() const { return path_; }
  bool audio() const { return audio_; }
  uint32_t file_length() const { return file_length_; }
  uint32_t read_position() const { return read_position_; }
  const DBHeader& header() const { return header_; }
  // What ended the latest read pass early: set by a block read or clip
  // reader call that answered kFileError, and kept until the next one.
  const ReadFailure& read_failure() const { return read_failure_; }

 private:
  // Closes the file if open; a failed close is dropped.
  void CloseFile();
  // Releases the lock level taken by LockAndOpenDB, if any.
  void ReleaseLock();
  // The end of a failed LockAndOpenDB: file closed, lock released, false.
  bool FailOpen();
  // A clip reader call, as `reader` reads and delivers.
  NextClip ReadClip(ClipReader reader, std::string* stamp, std::string* path, uint32_t* offset,
                    uint8_t* status, int sub_index);
  // Records why a block read ended the pass at `offset`: `status` when the
  // read failed, an early end when it answered kOk; answers kFileError.
  RecordBlock FailRead(platform::Status status, uint32_t offset);
  // Opens the file for LockAndOpenDB, read/write or read-only, and sets
  // writable_ accordingly. False, with no file, when neither open succeeds.
  bool OpenDatabaseFile();

  platform::Platform& platform_;
  const ReadOnlySwitch& read_only_;
  std::string path_;
  uint16_t number_ = 0;
  bool audio_ = false;
  std::string location_;
  std::unique_ptr<DBLock> lock_;
  bool locked_ = false;  // this object holds one level of lock_
  std::unique_ptr<platform::File> file_;
  // How far the readers read: the file's length as last measured, cut for
  // a file of 4 GiB or more (see LockAndOpenDB).
  uint32_t file_length_ = 0;
  uint32_t read_position_ = 0;
  // The open file may be written: false while it is open read-only and for
  // a file of 4 GiB or more.
  bool writable_ = true;
  DBHeader header_;
  ReadFailure read_failure_;
};

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_FILE_H_

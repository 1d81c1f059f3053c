// One database file on behalf of one slot: attachment with the header check
// and repair, opening under the database lock, and the two clip readers.
#ifndef TORVANE_DBFILE_DB_FILE_H_
#define TORVANE_DBFILE_DB_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
  kFileError,  // a read or seek failed: the pass must end; outputs as for kEnd
};

// audioChannel value that marks a video database.
inline constexpr uint16_t kVideoChannel = 0xFFFF;

// The clip that a live record of the wanted sub-index describes, read in
// place from the record's bytes: nothing is copied or allocated, and the
// views point into the record. Both clip readers and the block pass of the
// loads build their texts from it, so all of them agree to the byte. The
// helpers are inline: a load runs them once per record.
struct RecordClip {
  uint8_t status = 0;
  // As stored: up to its zero byte, at most 17 characters. Its data() is the
  // record's whole stamp field, kRecordStampWidth bytes.
  std::string_view stamp;
  std::string_view directory;  // up to its zero byte, without trailing backslashes
  std::string_view prefix;     // "Event" for sub-index 0, else "QzDST" (kPrefixLength)
  std::string_view extension;  // ".wav" (audio), ".avi" (FileType 0) or ".m1v" (kExtensionLength)

  static constexpr size_t kPrefixLength = 5;
  static constexpr size_t kExtensionLength = 4;

  // "<directory>\<prefix><stamp><extension>".
  size_t path_length() const {
    return directory.size() + 1 + kPrefixLength + stamp.size() + kExtensionLength;
  }
  // Writes the clip path, without a NUL, at `out`, which has room for
  // kMaxClipPathLength characters: the characters past path_length() are
  // scratch. Fixed-width pieces are copied whole, so that the copies need no
  // length.
  void WritePath(char* out) const;
};

// The longest clip path: a directory that fills its field, the backslash, a
// prefix, a whole stamp and an extension.
inline constexpr size_t kMaxClipPathLength = kRecordDirectoryWidth + 1 + RecordClip::kPrefixLength +
                                             kRecordStampWidth + RecordClip::kExtensionLength;

// True, with *clip set, when the kRecordSize bytes at `record` hold a live
// record (Status not 0) of `sub_index`; false, *clip unchanged, otherwise.
inline bool SelectClip(const uint8_t* record, int sub_index, bool audio, RecordClip* clip);

// The stamp as ReadNextClip delivers it: `stamp` with its 16th and 17th
// characters set to '0' where it has them, so the milliseconds are cut to
// tenths. Writes kRecordStampWidth characters at `out`: the stamp, then
// zeros.
inline void WriteCutStamp(std::string_view stamp, char* out);

// How a pass moves through the file, and so which records it reads.
enum class PassMode {
  kSeek,        // as SeekNextClip: until read position >= file length; a
                // partial last record is read, zero-filled after its end
  kSequential,  // as ReadNextClip: whole records only
};

// What one block read found.
enum class RecordBlock {
  kRecords,    // records were read
  kEnd,        // no record left for the pass
  kFileError,  // a read or seek failed: the pass must end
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

  // The block reader of the loads: reads, in one read call, the next records
  // that the clip reader of `mode` would read one call each (the same
  // records in the same order, selected or not), at most `capacity` of them,
  // into `buffer` (room for capacity x kRecordSize bytes), and moves the
  // read position past them. kRecords: *count records from file offset
  // *first_offset, each kRecordSize bytes at buffer + i x kRecordSize,
  // zero-filled where the file ends inside them (never read past the file
  // length measured at LockAndOpenDB). kEnd: none left. kFileError: a seek
  // or read failed; read position unchanged. kSeek mode moves the file
  // pointer before each read, kSequential reads on from it.
  // REQUIRES: a successful LockAndOpenDB; capacity > 0.
  RecordBlock ReadRecordBlock(PassMode mode, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                              uint32_t* first_offset);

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
};

namespace internal {

inline constexpr std::string_view kFirstStreamPrefix = "Event";  // sub-index 0
inline constexpr std::string_view kOtherStreamPrefix = "QzDST";
inline constexpr std::string_view kAudioExtension = ".wav";
inline constexpr std::string_view kAviExtension = ".avi";  // video, FileType 0
inline constexpr std::string_view kM1vExtension = ".m1v";  // video, any other FileType
// The 16th and 17th characters of a stamp: the hundredths and thousandths
// of a second, which ReadNextClip sets to '0'.
inline constexpr size_t kCutFrom = 15;
inline constexpr size_t kCutTo = 17;

// Text of a fixed-width field: up to its first zero byte, or the whole field
// when it holds none, so it never reaches beyond the field.
inline std::string_view FieldText(const uint8_t* field, size_t width) {
  const void* zero = std::memchr(field, 0, width);
  const size_t length =
      zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : width;
  return std::string_view(reinterpret_cast<const char*>(field), length);
}

}  // namespace internal

inline void RecordClip::WritePath(char* out) const {
  static_assert(internal::kFirstStreamPrefix.size() == kPrefixLength &&
                internal::kOtherStreamPrefix.size() == kPrefixLength);
  static_assert(internal::kAudioExtension.size() == kExtensionLength &&
                internal::kAviExtension.size() == kExtensionLength &&
                internal::kM1vExtension.size() == kExtensionLength);
  if (!directory.empty()) std::memcpy(out, directory.data(), directory.size());
  out += directory.size();
  *out++ = '\\';
  std::memcpy(out, prefix.data(), kPrefixLength);
  out += kPrefixLength;
  // The whole field, then the extension over what follows the stamp's text.
  std::memcpy(out, stamp.data(), kRecordStampWidth);
  out += stamp.size();
  std::memcpy(out, extension.data(), kExtensionLength);
}

inline bool SelectClip(const uint8_t* record, int sub_index, bool audio, RecordClip* clip) {
  const uint8_t status = record[kRecordStatusOffset];
  if (status == 0 || record[kRecordSubIndexOffset] != sub_index) return false;
  clip->status = status;
  clip->stamp = internal::FieldText(record + kRecordStampOffset, kRecordStampWidth);
  std::string_view directory =
      internal::FieldText(record + kRecordDirectoryOffset, kRecordDirectoryWidth);
  while (!directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
  clip->directory = directory;
  clip->prefix = sub_index == 0 ? internal::kFirstStreamPrefix : internal::kOtherStreamPrefix;
  clip->extension = audio                                ? internal::kAudioExtension
                    : record[kRecordFileTypeOffset] == 0 ? internal::kAviExtension
                                                         : internal::kM1vExtension;
  return true;
}

inline void WriteCutStamp(std::string_view stamp, char* out) {
  std::memcpy(out, stamp.data(), kRecordStampWidth);
  if (stamp.size() < kRecordStampWidth) {
    std::memset(out + stamp.size(), 0, kRecordStampWidth - stamp.size());
  }
  for (size_t i = internal::kCutFrom; i < internal::kCutTo && i < stamp.size(); ++i) out[i] = '0';
}

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_FILE_H_

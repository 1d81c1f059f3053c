// The input of the database fuzz target: a compact description of the
// database files of one set-up, which the target expands into a memory
// platform, so that a few hundred bytes can stand for thousands of records,
// files of their own for each slot, and lengths up to and past 4 GiB.
//
// Layout, little-endian; an input that ends early reads as zeros from there:
//   u8 flags (kContention, kClipsNotAvi)
//   u8 contention steps (low 4 bits), each: u8 lock (kLocks index in the low
//      bits, bit 7: its holder ends without releasing it), u8 yields held
//   u8 streams of every clip file (low 2 bits), each: u8 type (kStreamTypes
//      index), i32 length
//   kFiles x file: u8 form (kAbsent, kRaw, kDescribed, modulo 3)
//     raw:       u16 size (below 8 KiB), the bytes
//     described: 32 header bytes, u8 header flags (kCountRecords,
//                kCountLive, kRecordsAfterHeader), u8 runs (low 3 bits),
//                each run as RecordRun in field order, u8 length form
//                (kLengthForms), u64 its value, u8 patches (low 4 bits),
//                each u32 offset and u8 byte
#ifndef TORVANE_FUZZ_DATABASE_INPUT_H_
#define TORVANE_FUZZ_DATABASE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memory_platform.h"

namespace torvane::fuzz {

// The database files of every input, in input order: the camera's video
// database and two audio databases in the database folder, and a backup
// database beside the program.
struct DatabaseFile {
  const char* path;
  int lock;  // index into kLocks
};
inline constexpr int kFiles = 4;
extern const DatabaseFile kDatabaseFiles[kFiles];
// The database lock names of those files.
inline constexpr int kLocks = 3;
extern const std::string kLockNames[kLocks];

inline constexpr char kDom[] = "R:\\db";
inline constexpr char kExecutable[] = "R:\\prog\\torvane.exe";
inline constexpr char kProgramFolder[] = "R:\\prog\\";

// Flags.
inline constexpr uint8_t kContention = 1;   // a second thread takes the locks
inline constexpr uint8_t kClipsNotAvi = 2;  // the AVI library refuses every clip file

// File forms and header flags.
enum FileForm : uint8_t { kAbsent = 0, kRaw = 1, kDescribed = 2 };
inline constexpr uint8_t kCountRecords = 1;        // RecordCount := the record places
inline constexpr uint8_t kCountLive = 2;           // LiveCount := the live records
inline constexpr uint8_t kRecordsAfterHeader = 4;  // records at 32, not at DataOffset
// Length forms: the end of the last record, that plus `value` % 352 bytes
// (a partial record), that less `value` bytes, or `value` itself (below
// 8 GiB).
enum LengthForm : uint8_t { kRecordsEnd = 0, kPartialRecord = 1, kCut = 2, kAbsolute = 3 };

// The most records one file's runs make: enough for three blocks of the
// read pass.
inline constexpr uint32_t kMaxRecords = 2304;
// A run's count field for `records` records (1 to 31, or a multiple of 256
// up to 2048).
uint8_t RunCount(uint32_t records);
// The records of a run's count field.
uint32_t RunRecords(uint8_t count);

// Records after `gap` empty places: `count` & 31 of them, or for a count of
// 0xF8 and above 256 x ((count & 7) + 1), so that most runs are short and a
// few make thousands. Record i has Status `status`,
// the stamp (first_stamp + i x step ms) as 17 digits (modulo 10^17) cut to
// `stamp_length` characters, folder kDirectories[directory % size], FileType
// `file_type`, and sub-index `sub` (bit 7: i modulo (sub & 127) + 1). Their
// clip files: from record `clips & 63` on (63: none), the next 16 records
// and the last 16 of the run have one, which is all that the loads look for
// in a run of thousands; bits 6-7 say where they lie (ClipPlace).
struct RecordRun {
  uint8_t count = 0;
  uint8_t gap = 0;
  uint8_t status = 1;
  uint8_t sub = 0;
  uint8_t stamp_length = 17;
  uint64_t first_stamp = 0;
  uint32_t step = 0;  // milliseconds
  uint8_t directory = 0;
  uint8_t file_type = 0;
  uint8_t clips = 63;
};
enum ClipPlace : uint8_t { kAtRecordPath = 0, kBesideProgram = 1, kBelowProgram = 2 };
extern const std::vector<std::string> kDirectories;

struct FileInput {
  uint8_t form = kAbsent;
  std::vector<uint8_t> raw;
  uint8_t header[32] = {};
  uint8_t header_flags = 0;
  std::vector<RecordRun> runs;
  uint8_t length_form = kRecordsEnd;
  uint64_t length_value = 0;
  struct Patch {
    uint32_t offset = 0;
    uint8_t value = 0;
  };
  std::vector<Patch> patches;
};

struct ContentionStep {
  uint8_t lock = 0;
  uint8_t yields = 0;
};
inline constexpr uint8_t kAbandon = 0x80;

struct StreamInput {
  uint8_t type = 0;  // kStreamTypes index
  int32_t length = 0;
};
extern const uint32_t kStreamTypes[4];

struct Input {
  uint8_t flags = 0;
  std::vector<ContentionStep> contention;
  std::vector<StreamInput> streams;
  FileInput files[kFiles];
};

Input ParseInput(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeInput(const Input& input);

// What expanding one file made.
struct ExpandedFile {
  bool present = false;
  uint64_t length = 0;
  uint8_t header[32] = {};  // its first 32 bytes, zero past its end
  // The records the loads would read from it: at most kMaxScanned, so that
  // the target loads it; beyond that it only attaches it.
  uint64_t scanned = 0;
};
inline constexpr uint64_t kMaxScanned = 8192;

// Writes the input's files into `platform`; `files` gets what each is.
void ExpandInput(const Input& input, MemoryPlatform* platform, ExpandedFile files[kFiles]);

// The offset of the first record the readers take: DataOffset, or the next
// place when DataOffset lies inside the header.
uint32_t FirstRecordOffset(uint32_t data_offset);
// The end of what the readers read of a file of `length` bytes: all of it
// when the format's offsets can name it, else up to the end of the last
// whole record from `first` that ends below 4 GiB.
uint64_t ReadableLength(uint64_t length, uint32_t first);

}  // namespace torvane::fuzz

#endif  // TORVANE_FUZZ_DATABASE_INPUT_H_

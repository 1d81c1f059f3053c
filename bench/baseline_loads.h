// The baselines every load is measured against, in the same run.
#ifndef TORVANE_BENCH_BASELINE_LOADS_H_
#define TORVANE_BENCH_BASELINE_LOADS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_database.h"
#include "dbfile/db_format.h"
#include "platform/platform.h"
#include "slots/text_blocks.h"

namespace torvane::bench {

// The physical floor of a load: the whole file read in blocks of
// `block_size` bytes and the Status byte of every record touched. Answers
// the sum of the Status bytes (so the compiler keeps the touch), or -1 when
// the file cannot be read.
int64_t FloorPass(platform::Platform& platform, const std::string& path, uint32_t block_size);

// The bytes of the texts of one clip of the benchmarks' databases, as the
// library's tables hold them: the name (a whole stamp) and the path (in
// kClipDirectory), each with its NUL and its place in its block.
inline constexpr size_t kStoredNameBytes = dbfile::kRecordStampWidth + 1 + slots::kTextDistanceSize;
inline constexpr size_t kStoredPathBytes =
    (sizeof(kClipDirectory) - 1) + 1 + dbfile::kClipFileNameLength + 1 + slots::kTextDistanceSize;

// The bytes P stores per clip.
constexpr size_t StoredBytesPerClip() {
  return 4 * sizeof(char*) + sizeof(uint8_t) + sizeof(uint32_t) + kStoredNameBytes +
         kStoredPathBytes;
}

// What the least loader that stores the tables stores, in memory faulted in
// before it is timed: per clip the four text pointers, the kind, the offset
// and the bytes of its texts.
struct StoredTables {
  std::vector<char*> names;
  std::vector<uint8_t> kinds;
  std::vector<char*> starts;
  std::vector<char*> ends;
  std::vector<uint32_t> offsets;
  std::vector<char*> paths;
  std::vector<char> texts;

  // Room for `clips` clips, every page written once.
  explicit StoredTables(size_t clips);
};

// The floor's read plus the least any loader that stores the tables must
// do beyond it: the file read in `block_size` blocks as FloorPass reads it,
// and for every live record of `sub_index` its pointers, kind, offset and
// as many text bytes as the tables hold (copied from the record) written
// into `tables`. Answers the clips stored, or -1 when the file cannot be
// read or holds more clips than `tables` has room for.
int64_t StoringPass(platform::Platform& platform, const std::string& path, uint32_t block_size,
                    int sub_index, StoredTables* tables);

// The six tables of the naive loader.
struct NaiveTables {
  std::vector<std::string> names;
  std::vector<uint8_t> kinds;
  std::vector<std::string> starts;
  std::vector<std::string> ends;
  std::vector<uint32_t> offsets;
  std::vector<std::string> paths;
};

// A full load written the plain way: for every record a seek and one
// zero-filled 352-byte read, as SeekNextClip moves, every field decoded into
// std::string, the path joined from strings, each table a vector of
// std::string (or of numbers) that grows by one element per clip. Empties
// `tables` first; false when the file cannot be read.
bool NaiveLoad(platform::Platform& platform, const std::string& path, int sub_index,
               NaiveTables* tables);

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_BASELINE_LOADS_H_

// The two baselines every load is measured against, in the same run.
#ifndef TORVANE_BENCH_BASELINE_LOADS_H_
#define TORVANE_BENCH_BASELINE_LOADS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torvane::bench {

// The block size of the physical floor.
inline constexpr uint32_t kFloorBlockSize = 1u << 20;

// The physical floor of a load: the whole file read in blocks of
// `block_size` bytes (kFloorBlockSize for the floor itself) and the Status
// byte of every record touched. Answers the sum of the Status bytes (so the
// compiler keeps the touch), or -1 when the file cannot be read.
int64_t FloorPass(platform::Platform& platform, const std::string& path,
                  uint32_t block_size = kFloorBlockSize);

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

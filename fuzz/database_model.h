// What the database fuzz target expects of the library, worked out from a
// file's bytes independently of the library's readers: the entries each
// load delivers and what a file may look like after the loads.
#ifndef TORVANE_FUZZ_DATABASE_MODEL_H_
#define TORVANE_FUZZ_DATABASE_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/database_input.h"
#include "fuzz/memory_platform.h"
#include "slots/slot_registry.h"

namespace torvane::fuzz {

enum class Load { kFull, kRefresh };

// One entry of a slot's six tables, but for the start and end times.
struct Entry {
  std::string name;
  uint8_t kind = 0;
  uint32_t offset = 0;
  std::string path;
  bool operator==(const Entry& other) const {
    return name == other.name && kind == other.kind && offset == other.offset && path == other.path;
  }
};

// Every clip the reader of `load` delivers from `file` for `sub`, with no
// pruning: records from the first place after the header, in file order,
// up to the end (a partial last record zero-filled for the full load, whole
// records only for the refresh; a file beyond 4 GiB only as far as its
// records end below it), live and of the sub-index, each dropped when its
// delivered stamp (cut to tenths for the refresh) repeats the one before.
std::vector<Entry> Described(const MemoryFile& file, int32_t sub, bool audio, Load load);

// The entries of a slot's tables, after checking that the six have one
// length and that every entry but the last starts and ends at its name.
std::vector<Entry> Delivered(const slots::SlotTables& tables);

// The library writes only whole headers at offset 0, never to a file of
// 4 GiB or more (MemoryPlatform checks that as it writes): a fresh header
// into an empty file, or the file's own with its record counts repaired.
// Checks `now` against the file as the input made it.
void CheckFileAfterLoads(const ExpandedFile& before, const MemoryFile& now);

}  // namespace torvane::fuzz

#endif  // TORVANE_FUZZ_DATABASE_MODEL_H_

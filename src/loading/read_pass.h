// What the full load and the refresh load share: emptying a slot's tables,
// the locked read pass that appends one entry per delivered clip, and the
// removal of leading entries.
#ifndef TORVANE_LOADING_READ_PASS_H_
#define TORVANE_LOADING_READ_PASS_H_

#include <cstdint>

#include "dbfile/db_file.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

// The clip reader a pass uses.
enum class ClipReader {
  kSeek,        // SeekNextClip: the full load
  kSequential,  // ReadNextClip: the refresh load
};

// How a read pass ended.
enum class [[nodiscard]] PassEnd {
  kComplete,     // the reader found no further clip
  kFileError,    // a read or seek failed
  kOutOfMemory,  // a table or a text could not grow
};

// LockAndOpenDB for a read pass. False when it failed, and also when it
// threw (out of memory), after CloseDB has given back what it took; the lock
// is then not held. Never throws.
bool OpenForPass(dbfile::DBFile& db_file) noexcept;

// Reads the clips of `sub_index` from `db_file` and appends one entry per
// clip to all six tables, dropping a clip whose stamp equals that of the
// clip delivered just before it. An entry goes into all six tables or into
// none, so the tables keep equal lengths however the pass ends; the clips
// read before a failure stay. Never throws.
// REQUIRES: a successful LockAndOpenDB on db_file; the six tables of equal
// length. The caller still owns the lock and must CloseDB.
PassEnd ReadClips(dbfile::DBFile& db_file, const slots::SlotTables& tables, int32_t sub_index,
                  ClipReader reader) noexcept;

// Removes the first `count` entries from each of the six tables, in table
// order. REQUIRES: every table holds at least `count` entries.
void RemoveLeadingEntries(const slots::SlotTables& tables, int32_t count) noexcept;

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_READ_PASS_H_

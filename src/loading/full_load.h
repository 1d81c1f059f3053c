// The full load: rebuilds one slot's six record tables from its database
// file in one locked pass through SeekNextClip.
#ifndef TORVANE_LOADING_FULL_LOAD_H_
#define TORVANE_LOADING_FULL_LOAD_H_

#include <cstdint>
#include <optional>

#include "dbfile/db_file.h"
#include "loading/load_context.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

// Empties the slot's tables before the file is touched, appends one entry per
// live record of `sub_index` (dropping a stamp that repeats the one
// delivered just before), releases the lock, then completes the last entry.
// A lack of memory ends the pass: the clips read so far stay, with equal
// table lengths, and nothing is post-processed. A read that fails, or a
// file that ends before the length measured under the lock, fails the
// load: the tables end empty, so that no part of the recording passes for
// all of it, and the answer says what cut the pass short. None when the
// pass read the file to its end, and when the file could not be opened
// (the tables stay empty then too).
std::optional<dbfile::ReadFailure> FullLoad(const LoadContext& context, const slots::Slot& slot,
                                            int32_t sub_index);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_FULL_LOAD_H_

// The full load: rebuilds one slot's six record tables from its database
// file in one locked pass through SeekNextClip.
#ifndef TORVANE_LOADING_FULL_LOAD_H_
#define TORVANE_LOADING_FULL_LOAD_H_

#include <cstdint>

#include "loading/load_context.h"
#include "loading/load_end.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

// Empties the slot's tables before the file is touched, appends one entry per
// live record of `sub_index` (dropping a stamp that repeats the one
// delivered just before), releases the lock, then completes the last entry.
// A file error or a lack of memory ends the pass: the clips read so far stay,
// with equal table lengths, and nothing is post-processed. Answers how the
// load ended.
LoadEnd FullLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_FULL_LOAD_H_

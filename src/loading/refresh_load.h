// The refresh load: rebuilds a slot's tables from its database file through
// ReadNextClip, only when the file opens, and drops leading clips whose files
// are gone.
#ifndef TORVANE_LOADING_REFRESH_LOAD_H_
#define TORVANE_LOADING_REFRESH_LOAD_H_

#include <cstdint>

#include "loading/load_context.h"
#include "loading/load_end.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

// Answers how the load ended, and the clips it pruned.
LoadEnd RefreshLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_REFRESH_LOAD_H_

// The refresh load: rebuilds a slot's tables from its database file through
// ReadNextClip, only when the file opens, and drops leading clips whose files
// are gone.
#ifndef TORVANE_LOADING_REFRESH_LOAD_H_
#define TORVANE_LOADING_REFRESH_LOAD_H_

#include <cstdint>

#include "loading/load_context.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

void RefreshLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_REFRESH_LOAD_H_

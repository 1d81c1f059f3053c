// The refresh load: rebuilds a slot's tables from its database file through
// ReadNextClip, only when the file opens, and drops leading clips whose files
// are gone.
#ifndef TORVANE_LOADING_REFRESH_LOAD_H_
#define TORVANE_LOADING_REFRESH_LOAD_H_

#include <cstdint>

#include "app/library_state.h"

namespace torvane::loading {

void RefreshLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_REFRESH_LOAD_H_

// The record post-processing: the start and end time of a slot's last entry
// taken from its clip file.
#ifndef TORVANE_LOADING_CLIP_TIMES_H_
#define TORVANE_LOADING_CLIP_TIMES_H_

#include <cstdint>
#include <string>

#include "app/library_state.h"

namespace torvane::loading {

// Rewrites the start and end time of `entry` (-1: none) of the slot's tables
// unless they already differ.
void CompleteClipTimes(app::LibraryState& state, int32_t slot_index, int32_t entry);

// Probes the clip at `path` (as stored) and rewrites start and end: for an
// ".avi" clip with a text stream, start = the clip time of its name and end
// = start, or start + 1 s when the text stream holds exactly one sample.
void ProbeClipTimes(app::LibraryState& state, std::string path, std::string* start,
                    std::string* end);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_CLIP_TIMES_H_

// The record post-processing: the start and end time of a slot's last entry
// taken from its clip file.
#ifndef TORVANE_LOADING_CLIP_TIMES_H_
#define TORVANE_LOADING_CLIP_TIMES_H_

#include <cstdint>
#include <string>

#include "loading/load_context.h"
#include "slots/slot_tables.h"

namespace torvane::loading {

// Rewrites the start and end time of `entry` (-1: none) of a slot's tables
// unless they already differ.
void CompleteClipTimes(const LoadContext& context, const slots::SlotTables& tables, int32_t entry);

// Probes the clip at `path` (as stored) and rewrites start and end: for an
// ".avi" clip with a text stream, start = the clip time of its name and end
// = start, or start + 1 s when the text stream holds exactly one sample.
void ProbeClipTimes(const LoadContext& context, std::string path, std::string* start,
                    std::string* end);

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_CLIP_TIMES_H_
